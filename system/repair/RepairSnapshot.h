#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Inventory.h"
#include "engine/text/ChangeTitle.h"
#include "platform/Clock2001.h"
#include "platform/UserDefaults.h"

namespace tessamir {

// The user-defaults key of the one stored snapshot.
inline constexpr const char* kLastRepairSnapshotKey = "com.halverin.Tessamir.lastRepairSnapshot";

// The election states a repair was about to change, kept so that it can be undone.
struct QLRepairSnapshot {
    double createdAt = 0;  // seconds since 2001-01-01 00:00:00 UTC
    std::map<std::string, QLRegistrationState> states;
    // Bundle paths whose registration the repair removed, in the order removed; undo adds
    // them back before it restores the states.
    std::vector<std::string> registrations{};  // braces: {createdAt, states} initialises without a warning
    // What the change was, for its title; older readers ignore these members.
    ChangeLabel label{};

    // The same undo: the label only names it, and an older version drops it.
    friend bool operator==(const QLRepairSnapshot& a, const QLRepairSnapshot& b) {
        return a.createdAt == b.createdAt && a.states == b.states && a.registrations == b.registrations;
    }
};

// The compact JSON form {"createdAt":SECONDS,"states":{"ID":"enabled",...}}, with
// "registrations":["PATH",...] only when the repair removed some (so a snapshot without them
// is written exactly as before), and the label's members "kind", "subject", "file", "by" and
// "appName" only when set. Nothing when it cannot be encoded: a bundle identifier or
// path that is not valid UTF-8, or a createdAt that JSON cannot hold (NaN, infinity).
std::optional<std::string> encodeSnapshot(const QLRepairSnapshot& snapshot);

// Reads the JSON form: members in any order, unknown members ignored; nothing when the
// text is not JSON, "createdAt" is missing or not a number, "states" is missing or not an
// object, a state is not "enabled", "ignored" or "unmarked", or "registrations" is present
// and not an array of texts. A label member that is not a text, or a kind not known, is
// left out. A member given twice takes its last value.
std::optional<QLRepairSnapshot> decodeSnapshot(std::string_view json);

// The stored snapshot; nothing when none is stored or the stored value is not a byte
// string holding the JSON form. The stored value is never changed by reading it.
std::optional<QLRepairSnapshot> loadLastSnapshot(const UserDefaults& defaults);

// loadLastSnapshot that tells "nothing stored" (no snapshot, no file, an empty file) from a
// snapshot that is there but cannot be read: a defaults file that cannot be read or holds
// no dictionary, or a stored value that is not a byte string holding the JSON form. The
// error (domain kUserDefaultsErrorDomain) says which, naming the file. Reads only.
Expected<std::optional<QLRepairSnapshot>> readLastSnapshot(const UserDefaults& defaults);

// Replaces the stored snapshot. When the snapshot cannot be encoded (an error of domain
// kUserDefaultsErrorDomain) or the store refuses the write (the store's own error), nothing
// is stored and the previous one stays.
Expected<void> storeLastSnapshot(UserDefaults& defaults, const QLRepairSnapshot& snapshot);

// Removes the stored snapshot, if any; a failure is not reported.
void clearLastSnapshot(UserDefaults& defaults);

// Removes the stored snapshot only while it is still `undone`: a newer one that another
// process stored meanwhile (the CLI and the application at once) stays, and can be undone.
void clearLastSnapshot(UserDefaults& defaults, const QLRepairSnapshot& undone);

}  // namespace tessamir
