#include "update/Version.h"

namespace tessamir {

namespace {

enum class RunKind { digits, letters, other };

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

RunKind kindOf(char c) {
    if (isDigit(c)) return RunKind::digits;
    if (isLetter(c)) return RunKind::letters;
    return RunKind::other;
}

struct Run {
    RunKind kind;
    std::string_view text;
};

// Takes the next run off the front of rest; rest must not be empty.
Run nextRun(std::string_view& rest) {
    const RunKind kind = kindOf(rest.front());
    std::size_t length = 1;
    while (length < rest.size() && kindOf(rest[length]) == kind) ++length;
    const Run run{kind, rest.substr(0, length)};
    rest.remove_prefix(length);
    return run;
}

// A run of digits without its leading zeros ("007" is "7", "000" is "").
std::string_view significant(std::string_view digits) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compareRuns(const Run& a, const Run& b) {
    if (a.kind == b.kind) {
        if (a.kind == RunKind::digits) return compareNumbers(a.text, b.text);
        if (a.kind == RunKind::letters) return a.text.compare(b.text) <=> 0;
        return std::strong_ordering::equal;
    }
    if (a.kind == RunKind::letters) return std::strong_ordering::less;
    if (b.kind == RunKind::letters) return std::strong_ordering::greater;
    return a.kind == RunKind::digits ? std::strong_ordering::greater : std::strong_ordering::less;
}

// How the rest of a version compares with nothing: separators and zeros count for nothing,
// a letter run makes it older (a pre-release), any other number newer.
std::strong_ordering compareWithEnd(std::string_view rest) {
    while (!rest.empty()) {
        const Run run = nextRun(rest);
        if (run.kind == RunKind::letters) return std::strong_ordering::less;
        if (run.kind == RunKind::digits && !significant(run.text).empty()) return std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

}  // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        const Run x = nextRun(a);
        const Run y = nextRun(b);
        if (const auto order = compareRuns(x, y); order != 0) return order;
    }
    if (a.empty()) return 0 <=> compareWithEnd(b);
    return compareWithEnd(a);
}

}  // namespace tessamir
