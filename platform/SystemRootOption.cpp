#include "platform/SystemRootOption.h"

namespace tessamir {

namespace {
constexpr std::string_view kOption = "--system-root";
}

bool isSystemRootOption(std::string_view word) {
    return word.starts_with(kOption) && (word.size() == kOption.size() || word[kOption.size()] == '=');
}

std::optional<std::string> takeSystemRootOption(const std::vector<std::string>& words, std::size_t& i,
                                                std::optional<std::string>& root) {
    std::string dir;
    if (words[i].size() == kOption.size()) {
        if (i + 1 < words.size()) dir = words[++i];
    } else {
        dir = words[i].substr(kOption.size() + 1);
    }
    if (dir.empty()) return "--system-root needs a folder";
    // Two roots would leave a reader unsure which Mac a repair changes.
    if (root) return "--system-root given twice";
    root = std::move(dir);
    return std::nullopt;
}

}  // namespace tessamir
