#include "engine/text/ChangeTitle.h"

#include <array>
#include <utility>

#include "engine/text/ExtensionName.h"

namespace tessamir {
namespace {

constexpr std::array<std::pair<ChangeKind, std::string_view>, 6> kKindWords{{
    {ChangeKind::prefer, "prefer"},
    {ChangeKind::use, "use"},
    {ChangeKind::byDefault, "default"},
    {ChangeKind::ignore, "ignore"},
    {ChangeKind::unregister, "unregister"},
    {ChangeKind::policy, "policy"},
}};

std::string s(std::string_view text) { return std::string(text); }

}  // namespace

std::string_view changeKindWord(ChangeKind kind) {
    for (const auto& [known, word] : kKindWords)
        if (known == kind) return word;
    return {};
}

std::optional<ChangeKind> changeKindFromWord(std::string_view word) {
    for (const auto& [kind, known] : kKindWords)
        if (known == word) return kind;
    return std::nullopt;
}

std::string changeTitle(const ChangeTitleParts& parts) {
    if (!parts.kind || (parts.subject.empty() && parts.kind != ChangeKind::policy))
        return "Repair of " + std::to_string(parts.states) + " extension(s)";
    const std::string extension = appAndIdentifier(parts.subject, parts.appName);
    switch (*parts.kind) {
        case ChangeKind::prefer:
            return "Prefer " + extension + (parts.file.empty() ? std::string() : " for " + parts.file);
        case ChangeKind::use: return "Use " + extension;
        case ChangeKind::byDefault: return "Set " + extension + " to its default";
        case ChangeKind::ignore: return "Ignore " + extension;
        case ChangeKind::unregister: return "Remove the registration of " + parts.subject;
        case ChangeKind::policy: return "Apply policy " + parts.subject;
    }
    return "Repair of " + std::to_string(parts.states) + " extension(s)";
}

std::string undoActionText(const std::optional<std::string>& title) {
    return title ? "Undo " + *title : std::string("Undo");
}

std::string changeDoneFeedback(const ChangeDoneParts& parts) {
    const ChangeTitleParts& change = parts.change;
    std::string done;
    const std::string extension = appAndIdentifier(change.subject, change.appName);
    if (!change.kind || change.subject.empty()) {
        done = "Changed the election of " + std::to_string(change.states) + " extension(s)";
    } else {
        switch (*change.kind) {
            case ChangeKind::prefer:
                done = "Preferred " + extension + (change.file.empty() ? std::string() : " for " + change.file);
                if (parts.othersIgnored == 1) done += "; 1 other ignored";
                if (parts.othersIgnored > 1) done += "; " + std::to_string(parts.othersIgnored) + " others ignored";
                break;
            case ChangeKind::use: done = "Using " + extension; break;
            case ChangeKind::byDefault: done = "Set " + extension + " to its default"; break;
            case ChangeKind::ignore: done = "Ignored " + extension; break;
            case ChangeKind::unregister: done = "Removed the registration of " + change.subject; break;
            case ChangeKind::policy: done = "Applied policy " + change.subject; break;
        }
    }
    done += '.';
    if (!parts.undoShortcut.empty()) done += " Undo with " + parts.undoShortcut + '.';
    return done;
}

std::string undidText(std::string_view title) { return "Undid: " + s(title) + "."; }

}  // namespace tessamir
