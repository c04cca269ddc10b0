/*
 * Loads a property list from memory or from a file and hands the bytes to the binary or the XML
 * parser according to how they begin. readPropertyListFile opens and checks the file, reads it
 * whole within the size limit, and passes the result to parsePropertyList. System failures carry
 * the errno value as their code, while errors built by notAPropertyList carry 0, so callers can
 * tell an unreadable file from bad contents.
 */
#include "platform/plist/PropertyListReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/plist/PropertyListBinaryReader.h"
#include "platform/plist/PropertyListFormat.h"
#include "platform/plist/PropertyListXmlReader.h"
#include "platform/UniqueFd.h"

namespace tessamir {

namespace {

constexpr std::string_view kBinaryMagic = "bplist00";

Error readError(const std::string& path, int code, std::string_view reason) {
    return Error{kPropertyListErrorDomain, code, "couldn't read property list " + path + ": " + std::string(reason)};
}

Error readError(const std::string& path, int code) { return readError(path, code, std::strerror(code)); }

Error tooLarge(const std::string& path, const PropertyListLimits& limits) {
    return plist_format::notAPropertyList(path + ": the file is larger than " + std::to_string(limits.maxInputBytes) +
                                          " bytes");
}

}  // namespace

Expected<PropertyList> parsePropertyList(std::string_view bytes, const PropertyListLimits& limits) {
    if (bytes.size() > limits.maxInputBytes)
        return plist_format::notAPropertyList("input of " + std::to_string(bytes.size()) + " bytes is larger than " +
                                              std::to_string(limits.maxInputBytes) + " bytes");
    // substr shortens itself to what is there, so input of fewer than 8 bytes merely compares
    // unequal. Other "bplist" versions are refused below instead of reaching the XML parser, which
    // takes everything else, empty input included.
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) return parseBinaryPropertyList(bytes, limits);
    if (bytes.substr(0, 6) == "bplist")
        return plist_format::notAPropertyList("unsupported binary format \"" + std::string(bytes.substr(0, 8)) + "\"");
    return parseXmlPropertyList(bytes, limits);
}

Expected<PropertyList> readPropertyListFile(const std::string& path, const PropertyListLimits& limits) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat refuses it next.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return readError(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return readError(path, errno);
    if (S_ISDIR(info.st_mode)) return readError(path, EISDIR);
    if (!S_ISREG(info.st_mode)) return readError(path, EINVAL, "not a regular file");
    // Refuses a file already known to be too big before any memory is set aside for it.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > limits.maxInputBytes)
        return tooLarge(path, limits);

    // The size can change under us (or be reported as 0, as /proc does): read until the
    // end, but never more than one byte past the limit.
    std::string bytes;
    // The spare byte lets a file of unchanged size reach its end without growing the buffer: 100
    // bytes are read into 101, and the next read returns 0.
    bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, limits.maxInputBytes + 1));
    std::size_t used = 0;
    for (;;) {
        // A full buffer doesn't mean the end of the file. If it already has the one byte past the
        // limit, the file is too large; otherwise it grows, from 1 to 4098 bytes for a file
        // reported as empty.
        if (used == bytes.size()) {
            if (bytes.size() > limits.maxInputBytes) return tooLarge(path, limits);
            bytes.resize(std::min(bytes.size() * 2 + 4096, limits.maxInputBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
            if (errno == EINTR) continue;
            return readError(path, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limits.maxInputBytes) return tooLarge(path, limits);
    // Cuts off the unused tail, whose zero bytes the parser would otherwise take as contents.
    bytes.resize(used);

    Expected<PropertyList> value = parsePropertyList(bytes, limits);
    if (!value) {
        static constexpr std::string_view kPrefix = "not a property list: ";
        Error error = value.error();
        std::string_view reason = error.description;
        // Without this the prefix would appear twice, as notAPropertyList adds it again in front
        // of the path.
        if (reason.substr(0, kPrefix.size()) == kPrefix) reason.remove_prefix(kPrefix.size());
        return plist_format::notAPropertyList(path + ": " + std::string(reason));
    }
    return value;
}

}  // namespace tessamir
