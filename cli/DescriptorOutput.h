#pragma once

#include <streambuf>
#include <string>

namespace tessamir::cli {

// A buffered output stream buffer over a descriptor that keeps the reason of the first
// failed write, so the program can say why its output is incomplete (a full disk, a closed
// pipe) instead of failing without a word. After a failure it writes nothing more.
class DescriptorOutput final : public std::streambuf {
public:
    explicit DescriptorOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~DescriptorOutput() override { flushBuffer(); }
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The errno of the first failed write; 0 while every write succeeded.
    int error() const { return error_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool flushBuffer();

    int fd_;
    int error_ = 0;
    char buffer_[1 << 16];
};

// "tessamir: couldn't write the output: REASON", or nothing for a reader that went away
// (EPIPE: a pager or `head` that has read enough) and for no error.
std::string outputFailureMessage(int errorNumber);

}  // namespace tessamir::cli
