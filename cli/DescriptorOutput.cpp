#include "cli/DescriptorOutput.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/Files.h"

namespace tessamir::cli {

bool DescriptorOutput::flushBuffer() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_, buffer_ + sizeof buffer_);
    if (error_) return false;
    if (!pending.empty() && !writeAll(fd_, pending)) {
        error_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type ch) {
    if (!flushBuffer()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int DescriptorOutput::sync() { return flushBuffer() ? 0 : -1; }

std::string outputFailureMessage(int errorNumber) {
    if (errorNumber == 0 || errorNumber == EPIPE) return {};
    return std::string("tessamir: couldn't write the output: ") + std::strerror(errorNumber) + "\n";
}

}  // namespace tessamir::cli
