#include "system/repair/RepairHistory.h"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/Clock2001.h"

#include "system/repair/StoreNotices.h"

namespace tessamir {
namespace {

std::string_view bytesOf(const PropertyListData& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

struct Older {
    std::vector<QLRepairSnapshot> entries;
    std::size_t damaged = 0;
};

Older readOlder(const UserDefaults& defaults) {
    Older older;
    const std::optional<PropertyList> stored = defaults.value(kRepairHistoryKey);
    if (!stored) return older;
    const PropertyListData* bytes = stored->asData();
    const nlohmann::json parsed =
        bytes ? nlohmann::json::parse(bytesOf(*bytes), nullptr, /*allow_exceptions=*/false) : nlohmann::json();
    if (!bytes || parsed.is_discarded() || !parsed.is_array()) {
        older.damaged = 1;
        return older;
    }
    for (const nlohmann::json& entry : parsed) {
        std::optional<QLRepairSnapshot> snapshot = entry.is_object() ? decodeSnapshot(entry.dump()) : std::nullopt;
        if (snapshot)
            older.entries.push_back(std::move(*snapshot));
        else
            ++older.damaged;
    }
    return older;
}

std::optional<QLRepairSnapshot> decodeStored(const PropertyList& value) {
    const PropertyListData* bytes = value.asData();
    return bytes ? decodeSnapshot(bytesOf(*bytes)) : std::nullopt;
}

Expected<void> writeOlder(UserDefaults& defaults, const std::vector<QLRepairSnapshot>& entries) {
    if (entries.empty()) return defaults.remove(kRepairHistoryKey);
    nlohmann::json array = nlohmann::json::array();
    for (const QLRepairSnapshot& entry : entries) {
        // Read back from the store, so every one encodes.
        if (const std::optional<std::string> json = encodeSnapshot(entry)) array.push_back(nlohmann::json::parse(*json));
    }
    const std::string text = array.dump();
    return defaults.setData(kRepairHistoryKey, PropertyListData(text.begin(), text.end()));
}

void tellDamaged(const UserDefaults& defaults, std::size_t damaged) {
    if (damaged > 0) routeStoreNotice(damagedHistoryNotice(defaults.file(), damaged));
}

}  // namespace

std::string damagedHistoryNotice(const std::string& file, std::size_t damaged) {
    return "The undo history in " + file + " held " + std::to_string(damaged) +
           (damaged == 1 ? " entry" : " entries") + " that could not be read; dropped.";
}

Expected<UndoHistory> readUndoHistory(const UserDefaults& defaults) {
    UndoHistory history;
    try {
        if (Expected<void> readable = defaults.readable(); !readable) return readable.error();
        if (const std::optional<PropertyList> slot = defaults.value(kLastRepairSnapshotKey)) {
            if (std::optional<QLRepairSnapshot> newest = decodeStored(*slot))
                history.entries.push_back(std::move(*newest));
            else
                ++history.damaged;
        }
        Older older = readOlder(defaults);
        history.damaged += older.damaged;
        for (QLRepairSnapshot& entry : older.entries) {
            // A change interrupted between its two writes leaves the slot's entry twice.
            if (!history.entries.empty() && history.entries.back() == entry) continue;
            history.entries.push_back(std::move(entry));
        }
    } catch (const std::exception& e) {
        return Error{kUserDefaultsErrorDomain, 0, std::string("couldn't read user defaults ") + defaults.file() + ": " +
                                                      e.what()};
    }
    return history;
}

Expected<void> recordChange(UserDefaults& defaults, const QLRepairSnapshot& newest) {
    if (!encodeSnapshot(newest))
        return Error{kUserDefaultsErrorDomain, 0,
                     "the snapshot cannot be written as JSON (an identifier that is not UTF-8, or a bad time)"};
    try {
        Older older = readOlder(defaults);
        const std::optional<PropertyList> slot = defaults.value(kLastRepairSnapshotKey);
        const std::optional<QLRepairSnapshot> current = slot ? decodeStored(*slot) : std::nullopt;
        const std::size_t damaged = older.damaged + (slot && !current ? 1 : 0);
        // The older entries are written first: cut off after them, the slot's entry is there
        // twice, which readers and the next change pass over.
        if (current && (older.entries.empty() || older.entries.front() != *current))
            older.entries.insert(older.entries.begin(), *current);
        if (older.entries.size() > kUndoHistoryLength - 1) older.entries.resize(kUndoHistoryLength - 1);
        if (current || damaged > 0) {
            if (Expected<void> written = writeOlder(defaults, older.entries); !written) return written;
        }
        if (Expected<void> stored = storeLastSnapshot(defaults, newest); !stored) return stored;
        tellDamaged(defaults, damaged);
        return {};
    } catch (const std::exception& e) {
        return Error{kUserDefaultsErrorDomain, 0, std::string("couldn't save user defaults ") + defaults.file() + ": " +
                                                      e.what()};
    }
}

void takeOffHistory(UserDefaults& defaults, const QLRepairSnapshot& undone) {
    try {
        const std::optional<PropertyList> slot = defaults.value(kLastRepairSnapshotKey);
        if (!slot || decodeStored(*slot) != undone) return;
        Older older = readOlder(defaults);
        while (!older.entries.empty() && older.entries.front() == undone) older.entries.erase(older.entries.begin());
        // The slot is written first: cut off after it, its new entry is still at the front
        // of the older ones too, where it is passed over.
        if (older.entries.empty()) {
            if (!defaults.removeIf(kLastRepairSnapshotKey, [&](const PropertyList& value) {
                    return decodeStored(value) == undone;
                }))
                return;
        } else if (!storeLastSnapshot(defaults, older.entries.front())) {
            return;
        } else {
            older.entries.erase(older.entries.begin());
        }
        if (older.damaged > 0 || defaults.value(kRepairHistoryKey)) {
            if (writeOlder(defaults, older.entries)) tellDamaged(defaults, older.damaged);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace tessamir

namespace tessamir {

namespace {

// The app's name as shown; none stays none, whatever `shown` makes of an empty text.
template <typename Show>
std::string shownApp(const QLRepairSnapshot& entry, const Show& show) {
    return entry.label.appName.empty() ? std::string() : show(entry.label.appName);
}

}  // namespace

std::string historyEntryTitle(const QLRepairSnapshot& entry, const std::function<std::string(std::string_view)>& shown) {
    const auto show = [&](const std::string& text) { return shown ? shown(text) : text; };
    return changeTitle({entry.label.kind, show(entry.label.subject), show(entry.label.file), entry.states.size(),
                        shownApp(entry, show)});
}

std::string changeDoneLine(const QLRepairSnapshot& entry, std::string_view undoShortcut,
                           const std::function<std::string(std::string_view)>& shown) {
    const auto show = [&](const std::string& text) { return shown ? shown(text) : text; };
    ChangeDoneParts parts;
    parts.change = {entry.label.kind, show(entry.label.subject), show(entry.label.file), entry.states.size(),
                    shownApp(entry, show)};
    if (entry.label.kind == ChangeKind::prefer)
        parts.othersIgnored = entry.states.size() - (entry.states.count(entry.label.subject) > 0 ? 1 : 0);
    parts.undoShortcut = std::string(undoShortcut);
    return changeDoneFeedback(parts);
}

std::string historyEntryRestores(const QLRepairSnapshot& entry) {
    const std::size_t states = entry.states.size();
    std::string restores = std::to_string(states) + (states == 1 ? " state" : " states");
    const std::size_t registrations = entry.registrations.size();
    if (registrations > 0)
        restores += ", " + std::to_string(registrations) + (registrations == 1 ? " registration" : " registrations");
    return restores;
}

std::string historyEntryTime(double createdAt) {
    // A stored time is outside input: one past the calendar's years is no time to convert.
    const double unixSeconds = std::floor(createdAt + kUnixTimeOf2001);
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1e15) return "?";
    const std::time_t unix = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!::localtime_r(&unix, &local)) return "?";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return "?";
    return text;
}

}  // namespace tessamir
