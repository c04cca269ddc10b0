#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/Expected.h"
#include "platform/UserDefaults.h"
#include "system/repair/RepairSnapshot.h"

namespace tessamir {

// The user-defaults key of the entries older than the one in kLastRepairSnapshotKey: a data
// value holding a JSON array of snapshots in their JSON form, newest first.
inline constexpr const char* kRepairHistoryKey = "com.halverin.Tessamir.repairHistory";

// How many changes can be undone, the one in the slot included.
inline constexpr std::size_t kUndoHistoryLength = 20;

// The undo history as stored: the slot's snapshot first, then the older ones.
struct UndoHistory {
    std::vector<QLRepairSnapshot> entries;  // newest first
    std::size_t damaged = 0;              // entries that could not be read, left out
};

// Reads both keys; never changes them. An entry that cannot be read (the slot's included) is
// counted in `damaged`; a history value that is not a byte string holding a JSON array
// counts as one. Fails only when the domain cannot be read at all.
Expected<UndoHistory> readUndoHistory(const UserDefaults& defaults);

// Stores `newest` in the slot and moves what the slot held to the front of the older
// entries; past kUndoHistoryLength the oldest go. Damaged entries are dropped, and said once
// through routeStoreNotice. Nothing changes when the snapshot cannot be encoded or the store
// refuses the write. Callers hold the change lock (system/repair/ChangeLock.h): this is how
// any change, a policy's too, records its undo.
Expected<void> recordChange(UserDefaults& defaults, const QLRepairSnapshot& newest);

// Takes `undone` off the history while the slot still holds it (another program may have
// stored a newer one): the next older entry moves into the slot, or the slot is cleared.
// Failures are not reported; what the store refuses stays.
void takeOffHistory(UserDefaults& defaults, const QLRepairSnapshot& undone);

// "The undo history in FILE held N entr(y|ies) that could not be read; dropped."
std::string damagedHistoryNotice(const std::string& file, std::size_t damaged);

}  // namespace tessamir

namespace tessamir {

// The one title of an entry (changeTitle), its subject and file shown through `shown`.
std::string historyEntryTitle(const QLRepairSnapshot& entry,
                              const std::function<std::string(std::string_view)>& shown = {});

// What the window's status line says once the change of entry went through, ending with
// the platform's name of the undo shortcut ("⌘Z", "Ctrl+Z"): "Preferred ID for notes.md; 3
// others ignored. Undo with ⌘Z." A Prefer's others are the entry's other identifiers.
std::string changeDoneLine(const QLRepairSnapshot& entry, std::string_view undoShortcut,
                           const std::function<std::string(std::string_view)>& shown = {});

// How many states and registrations an entry restores: "3 states", "1 state, 1 registration".
std::string historyEntryRestores(const QLRepairSnapshot& entry);

// When the entry was made, in local time: "2026-12-19 18:20:05".
std::string historyEntryTime(double createdAt);

// Said by a listing without entries.
inline constexpr std::string_view kNoUndoHistory = "No changes to undo.";

}  // namespace tessamir
