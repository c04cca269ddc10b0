#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessamir {

// What kind of change an undo history entry records.
enum class ChangeKind { prefer, use, byDefault, ignore, unregister, policy };

// The stored word: prefer, use, default, ignore, unregister, policy.
std::string_view changeKindWord(ChangeKind kind);
std::optional<ChangeKind> changeKindFromWord(std::string_view word);

// Who made a change, as stored: "window" or "commandLine".
inline constexpr std::string_view kMadeByWindow = "window";
inline constexpr std::string_view kMadeByCommandLine = "commandLine";

// What a change was, kept with its undo so that it can be named. Every member may be absent
// (an entry written by an older version has none of them).
struct ChangeLabel {
    std::optional<ChangeKind> kind;
    std::string subject;  // the bundle identifier, the bundle path, or the policy's name
    std::string file;     // a Prefer's diagnosed file name, when known
    std::string by;       // kMadeByWindow or kMadeByCommandLine
    std::string appName = {};  // the name of the subject's app, when the subject is an identifier in one

    friend bool operator==(const ChangeLabel&, const ChangeLabel&) = default;
};

// What a title is composed from. Texts are given as they are to be shown (escaped).
struct ChangeTitleParts {
    std::optional<ChangeKind> kind;
    std::string subject;
    std::string file;
    std::size_t states = 0;  // how many election states the entry restores
    std::string appName = {};  // the subject identifier's app, named first when known
};

// The one title of a change: "Prefer ID for notes.md", "Use ID", "Ignore ID", "Set ID to its
// default", where ID is "App (identifier)" when the app is known (appAndIdentifier), "Remove the registration of PATH", "Apply policy NAME"; an entry that does not
// say what it was: "Repair of N extension(s)".
std::string changeTitle(const ChangeTitleParts& parts);

// "Undo TITLE", or "Undo" when there is nothing to undo.
std::string undoActionText(const std::optional<std::string>& title);

// The status line after a change went through, ending with how to undo it:
// "Preferred ID for notes.md; 3 others ignored. Undo with ⌘Z."
struct ChangeDoneParts {
    ChangeTitleParts change;
    std::size_t othersIgnored = 0;  // a Prefer's peers
    std::string undoShortcut;       // as the platform names it: "⌘Z", "Ctrl+Z"
};
std::string changeDoneFeedback(const ChangeDoneParts& parts);

// How long the window shows that line.
inline constexpr int kChangeDoneFeedbackMilliseconds = 8000;

// The command line's one undo hint after a change.
inline constexpr std::string_view kRunUndoHint = "Run \"tessamir undo\" to undo it.";

// "Undid: TITLE."
std::string undidText(std::string_view title);

}  // namespace tessamir
