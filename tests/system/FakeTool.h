#pragma once

// What the fake tool understands. Its behaviour comes from the environment so that its
// argv stays exactly what the caller passed.

#include <cstddef>

namespace tessamir::fake_tool {

// Writes every argv element (argv[0] included) to this file as "<length>:<bytes>\n".
inline constexpr const char* kArgvFile = "FAKE_TOOL_ARGV_FILE";
// Writes this many pattern bytes to standard error, then to standard output.
inline constexpr const char* kStderrBytes = "FAKE_TOOL_STDERR_BYTES";
inline constexpr const char* kStdoutBytes = "FAKE_TOOL_STDOUT_BYTES";
// Writes this text (escapes \n, \t, \\ and \xHH) to standard output / standard error.
inline constexpr const char* kStdout = "FAKE_TOOL_STDOUT";
inline constexpr const char* kStderr = "FAKE_TOOL_STDERR";
// Writes its arguments (argv[1]...) to standard output, one per line.
inline constexpr const char* kEchoArguments = "FAKE_TOOL_ECHO_ARGUMENTS";
// Writes "SIGPIPE=<default|ignored|caught> mask=<empty|blocked>\n" to standard output.
inline constexpr const char* kReportSignals = "FAKE_TOOL_REPORT_SIGNALS";
// Writes "<target of fd 1>\n<target of fd 2>\n" to this file.
inline constexpr const char* kReportStdioFile = "FAKE_TOOL_REPORT_STDIO_FILE";
// Writes into a pipe whose reading end it has closed.
inline constexpr const char* kWriteToClosedPipe = "FAKE_TOOL_WRITE_TO_CLOSED_PIPE";
// Ignores SIGTERM and SIGINT.
inline constexpr const char* kIgnoreTerm = "FAKE_TOOL_IGNORE_TERM";
// Creates this file once its signal set-up is done.
inline constexpr const char* kReadyFile = "FAKE_TOOL_READY_FILE";
// Sleeps this many milliseconds before ending.
inline constexpr const char* kSleepMs = "FAKE_TOOL_SLEEP_MS";
// Ends by raising this signal (with its default action).
inline constexpr const char* kSignal = "FAKE_TOOL_SIGNAL";
// Exits with this status.
inline constexpr const char* kExit = "FAKE_TOOL_EXIT";

inline constexpr const char* kAllVariables[] = {
    kArgvFile, kStderrBytes, kStdoutBytes, kStdout, kStderr, kEchoArguments, kReportSignals,
    kReportStdioFile, kWriteToClosedPipe, kIgnoreTerm, kReadyFile, kSleepMs, kSignal, kExit,
};

// Byte i of a pattern stream; seeds keep standard output and standard error apart, and
// every byte value occurs.
inline char patternByte(unsigned char seed, std::size_t i) {
    return static_cast<char>(static_cast<unsigned char>(seed + i * 7 + i / 251));
}
inline constexpr unsigned char kStdoutSeed = 11;
inline constexpr unsigned char kStderrSeed = 97;

}  // namespace tessamir::fake_tool
