#include "engine/Inventory.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/text/TextTrim.h"
#include "platform/ByteSearch.h"

namespace tessamir {

std::string_view rawString(QLRegistrationState state) {
    switch (state) {
    case QLRegistrationState::enabled: return "enabled";
    case QLRegistrationState::ignored: return "ignored";
    case QLRegistrationState::unmarked: return "unmarked";
    case QLRegistrationState::superseded: return "superseded";
    }
    return "unmarked";
}

std::optional<QLRegistrationState> registrationStateFromRaw(std::string_view raw) {
    if (raw == "enabled") return QLRegistrationState::enabled;
    if (raw == "ignored") return QLRegistrationState::ignored;
    if (raw == "unmarked") return QLRegistrationState::unmarked;
    if (raw == "superseded") return QLRegistrationState::superseded;
    return std::nullopt;
}

namespace {

// The election mark in column 1. "=" is a copy superseded by another copy; "!" and "?"
// carry no election of their own, but the rest of the line is a registration all the same.
std::optional<QLRegistrationState> markState(char c) {
    switch (c) {
    case '+': return QLRegistrationState::enabled;
    case '-': return QLRegistrationState::ignored;
    case '=': return QLRegistrationState::superseded;
    case '!': case '?': return QLRegistrationState::unmarked;
    default: return std::nullopt;
    }
}

}  // namespace

namespace {

// The pieces of a registration line, still pointing into the line.
struct LineFields {
    QLRegistrationState state = QLRegistrationState::unmarked;
    std::string_view bundleID;
    std::optional<std::string_view> version;
    std::optional<std::string_view> path;
};

std::optional<LineFields> cutFields(LineFields fields, std::string_view rest);

// trimBlanksFast, past the blanks and tabs that follow a mark without a call.
std::string_view skipAsciiBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return trimBlanksFast(text.substr(i));
}

bool isFlag(char c) { return (c >= 'A' && c <= 'Z') || c == '.' || c == ' '; }

// The real tool's four flag columns: the election mark or a blank, then three columns of
// capital letters, "." or blanks (not all blank), a blank, and the identifier from
// column 6, as in "  H. com.apple.InternalFiltersXPC(2.0)".
bool hasFlagColumns(std::string_view line) {
    if (line.size() < 6) return false;
    if (line[0] != ' ' && !markState(line[0])) return false;
    if (!isFlag(line[1]) || !isFlag(line[2]) || !isFlag(line[3])) return false;
    if (line[1] == ' ' && line[2] == ' ' && line[3] == ' ') return false;
    return line[4] == ' ' && line[5] != ' ' && line[5] != '\t';
}

std::optional<LineFields> cutLine(std::string_view line) {
    LineFields fields;
    std::string_view rest;
    if (hasFlagColumns(line)) {
        if (const auto state = markState(line[0])) fields.state = *state;
        rest = skipAsciiBlanks(line.substr(5));
        return cutFields(fields, rest);
    }
    const std::string_view trimmed = trimBlanksFast(line);
    if (trimmed.empty()) return std::nullopt;

    if (const auto state = markState(trimmed.front())) {
        fields.state = *state;
        rest = skipAsciiBlanks(trimmed.substr(1));
    } else {
        if (trimmed.find('.') == std::string_view::npos || trimmed.find('(') == std::string_view::npos)
            return std::nullopt;
        rest = trimmed;
    }
    return cutFields(fields, rest);
}

// The identifier, version and path from what follows the mark.
std::optional<LineFields> cutFields(LineFields fields, std::string_view rest) {
    // Tab-separated fields; runs of tabs are one separator and pieces are trimmed. Only
    // the first and the last piece matter, and since the rest is trimmed neither is empty:
    // they lie before the first tab and after the last one.
    if (rest.empty()) return std::nullopt;
    const std::size_t firstTab = rest.find('\t');
    const std::string_view first = trimBlanksFast(rest.substr(0, firstTab));
    const std::string_view last =
        firstTab == std::string_view::npos ? first : trimBlanksFast(rest.substr(lastByteOf(rest, '\t') + 1));

    const std::size_t open = first.find('(');
    const std::size_t close = lastByteOf(first, ')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        fields.bundleID = first.substr(0, open);
        fields.version = first.substr(open + 1, close - open - 1);
    } else {
        fields.bundleID = first;
    }
    if (fields.bundleID.find('.') == std::string_view::npos) return std::nullopt;
    if (last.front() == '/') fields.path = last;
    return fields;
}

void assign(QLExtensionRecord& record, const LineFields& fields) {
    record.bundleID.assign(fields.bundleID);
    record.state = fields.state;
    if (fields.version) record.version.emplace(*fields.version);
    if (fields.path) record.path.emplace(*fields.path);
}

// How many records to make room for at once, so the inventory of a listing is allocated
// once: growing it would move every record made so far and, for a large listing, hold two
// arrays at once. One per line, but no more than one per 64 bytes of listing (a real line
// is longer), so that a listing of short or blank lines reserves no more than a fraction
// of its own size.
std::size_t recordsToReserve(std::string_view output) {
    if (output.empty()) return 0;
    std::size_t lines = 1;
    for (const char *p = output.data(), *end = p + output.size();; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p) break;
        ++lines;
    }
    return std::min(lines, output.size() / 64 + 1);
}

}  // namespace

std::vector<QLExtensionRecord> parsePluginkitOutput(std::string_view output) {
    std::vector<QLExtensionRecord> records;
    records.reserve(recordsToReserve(output));
    std::size_t pos = 0;
    while (pos <= output.size()) {
        std::size_t newline = output.find('\n', pos);
        if (newline == std::string_view::npos) newline = output.size();
        if (newline > pos) {
            if (const auto fields = cutLine(output.substr(pos, newline - pos))) assign(records.emplace_back(), *fields);
        }
        pos = newline + 1;
    }
    // Most lines of a listing are records; give back room reserved for lines that were not.
    if (records.capacity() > 2 * records.size() + 16) records.shrink_to_fit();
    return records;
}

bool hasStalePath(const QLExtensionRecord& record) {
    if (!record.path) return false;
    const std::string& path = *record.path;
    return path.find("/DerivedData/") != std::string::npos || !path.starts_with("/Applications/");
}

const QLExtensionRecord* copyInUse(const std::vector<QLExtensionRecord>& records, const QLExtensionRecord& record) {
    for (const QLExtensionRecord& other : records)
        if (other.bundleID == record.bundleID && other.state != QLRegistrationState::superseded) return &other;
    return nullptr;
}

bool belongsToMacOS(std::string_view path) {
    const auto startsWithFolded = [path](std::string_view folder) {
        if (path.size() < folder.size()) return false;
        for (std::size_t i = 0; i < folder.size(); ++i) {
            const char c = path[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != folder[i]) return false;
        }
        return true;
    };
    return startsWithFolded("/system/") || startsWithFolded("/library/apple/");
}

bool offersRemoval(const QLExtensionRecord& record) {
    return hasStalePath(record) && !belongsToMacOS(*record.path);
}

}  // namespace tessamir

std::size_t std::hash<tessamir::QLExtensionRecord>::operator()(
    const tessamir::QLExtensionRecord& r) const noexcept {
    const std::hash<std::string> hs;
    std::size_t h = hs(r.bundleID);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(r.state));
    mix(r.version ? hs(*r.version) : 0x51ed27u);
    mix(r.version.has_value());
    mix(r.path ? hs(*r.path) : 0x2f1a3bu);
    mix(r.path.has_value());
    mix(r.appName ? hs(*r.appName) : 0x6a09e6u);
    return h;
}
