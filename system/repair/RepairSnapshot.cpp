#include "system/repair/RepairSnapshot.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/Utf8.h"

namespace tessamir {
std::optional<std::string> encodeSnapshot(const QLRepairSnapshot& snapshot) {
    // JSON has no NaN or infinity (the encoder would write null), and dump() throws on
    // text that is not UTF-8.
    if (!std::isfinite(snapshot.createdAt)) return std::nullopt;
    for (const auto& entry : snapshot.states) {
        if (!utf8::isValid(entry.first)) return std::nullopt;
    }
    for (const std::string& path : snapshot.registrations) {
        if (!utf8::isValid(path)) return std::nullopt;
    }
    for (const std::string* text :
         {&snapshot.label.subject, &snapshot.label.file, &snapshot.label.by, &snapshot.label.appName}) {
        if (!utf8::isValid(*text)) return std::nullopt;
    }
    try {
        nlohmann::json states = nlohmann::json::object();
        for (const auto& [bundleID, state] : snapshot.states) states[bundleID] = std::string(rawString(state));
        nlohmann::json object = nlohmann::json::object();
        object["createdAt"] = snapshot.createdAt;
        object["states"] = std::move(states);
        if (!snapshot.registrations.empty()) object["registrations"] = snapshot.registrations;
        const ChangeLabel& label = snapshot.label;
        if (label.kind) object["kind"] = std::string(changeKindWord(*label.kind));
        if (!label.subject.empty()) object["subject"] = label.subject;
        if (!label.file.empty()) object["file"] = label.file;
        if (!label.by.empty()) object["by"] = label.by;
        if (!label.appName.empty()) object["appName"] = label.appName;
        return object.dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QLRepairSnapshot> decodeSnapshot(std::string_view json) {
    try {
        const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;

        const auto createdAt = parsed.find("createdAt");
        const auto states = parsed.find("states");
        // A bool is not a number to the parser, and it refuses literals beyond the double range.
        if (createdAt == parsed.end() || !createdAt->is_number()) return std::nullopt;
        if (states == parsed.end() || !states->is_object()) return std::nullopt;

        QLRepairSnapshot snapshot;
        snapshot.createdAt = createdAt->get<double>();
        for (const auto& [bundleID, raw] : states->items()) {
            if (!raw.is_string()) return std::nullopt;
            const std::optional<QLRegistrationState> state =
                registrationStateFromRaw(raw.get_ref<const std::string&>());
            if (!state) return std::nullopt;
            snapshot.states.emplace(bundleID, *state);
        }
        if (const auto registrations = parsed.find("registrations"); registrations != parsed.end()) {
            if (!registrations->is_array()) return std::nullopt;
            for (const nlohmann::json& path : *registrations) {
                if (!path.is_string()) return std::nullopt;
                snapshot.registrations.push_back(path.get<std::string>());
            }
        }
        const auto text = [&](const char* name) {
            const auto found = parsed.find(name);
            return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        snapshot.label.kind = changeKindFromWord(text("kind"));
        snapshot.label.subject = text("subject");
        snapshot.label.file = text("file");
        snapshot.label.by = text("by");
        snapshot.label.appName = text("appName");
        return snapshot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QLRepairSnapshot> loadLastSnapshot(const UserDefaults& defaults) {
    const std::optional<PropertyListData> bytes = defaults.data(kLastRepairSnapshotKey);
    if (!bytes) return std::nullopt;
    return decodeSnapshot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

Expected<void> storeLastSnapshot(UserDefaults& defaults, const QLRepairSnapshot& snapshot) {
    try {
        const std::optional<std::string> json = encodeSnapshot(snapshot);
        if (!json)
            return Error{kUserDefaultsErrorDomain, 0,
                         "the snapshot cannot be written as JSON (an identifier that is not UTF-8, or a bad time)"};
        return defaults.setData(kLastRepairSnapshotKey, PropertyListData(json->begin(), json->end()));
    } catch (const std::exception& e) {
        return Error{kUserDefaultsErrorDomain, 0, std::string("couldn't save user defaults ") + defaults.file() + ": " +
                                                      e.what()};
    }
}

Expected<std::optional<QLRepairSnapshot>> readLastSnapshot(const UserDefaults& defaults) {
    const auto problem = [&](const std::string& what) {
        return Error{kUserDefaultsErrorDomain, 0, "the last repair's snapshot " + what};
    };
    try {
        if (const std::optional<PropertyList> stored = defaults.value(kLastRepairSnapshotKey)) {
            const PropertyListData* bytes = stored->asData();
            if (!bytes) return problem("in " + defaults.file() + " is not a byte string");
            std::optional<QLRepairSnapshot> snapshot =
                decodeSnapshot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            if (!snapshot) return problem("in " + defaults.file() + " is damaged: it is not the JSON form of a snapshot");
            return snapshot;
        }
        // The store reads a domain it cannot use as empty: tell that from one without the key.
        if (Expected<void> readable = defaults.readable(); !readable)
            return problem("could not be read: " + readable.error().description);
        return std::optional<QLRepairSnapshot>();
    } catch (const std::exception& e) {
        return problem(std::string("could not be read: ") + e.what());
    }
}

// Clearing never fails outward: a store that refuses the write keeps what it had.
void clearLastSnapshot(UserDefaults& defaults) {
    try {
        (void)defaults.remove(kLastRepairSnapshotKey);
    } catch (const std::exception&) {
    }
}

void clearLastSnapshot(UserDefaults& defaults, const QLRepairSnapshot& undone) {
    try {
        (void)defaults.removeIf(kLastRepairSnapshotKey, [&](const PropertyList& stored) {
            const PropertyListData* bytes = stored.asData();
            if (!bytes) return false;
            return decodeSnapshot(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())) == undone;
        });
    } catch (const std::exception&) {
    }
}

}  // namespace tessamir
