#include "engine/Inventory.h"

#include <functional>

#include "engine/TextTrim.h"

namespace tessamir {

std::string_view rawString(QLRegistrationState state) {
    switch (state) {
    case QLRegistrationState::enabled: return "enabled";
    case QLRegistrationState::ignored: return "ignored";
    case QLRegistrationState::unmarked: return "unmarked";
    }
    return "unmarked";
}

std::optional<QLRegistrationState> registrationStateFromRaw(std::string_view raw) {
    if (raw == "enabled") return QLRegistrationState::enabled;
    if (raw == "ignored") return QLRegistrationState::ignored;
    if (raw == "unmarked") return QLRegistrationState::unmarked;
    return std::nullopt;
}

namespace {

// The election mark in column 1. "=" (a copy superseded by another), "!" and "?" carry
// no election of their own, but the rest of the line is a registration all the same.
std::optional<QLRegistrationState> markState(char c) {
    switch (c) {
    case '+': return QLRegistrationState::enabled;
    case '-': return QLRegistrationState::ignored;
    case '=': case '!': case '?': return QLRegistrationState::unmarked;
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<QLExtensionRecord> parsePluginkitLine(std::string_view line) {
    const std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty()) return std::nullopt;

    QLExtensionRecord record;
    std::string_view rest;
    if (const auto state = markState(trimmed.front())) {
        record.state = *state;
        rest = trimBlanks(trimmed.substr(1));
    } else {
        if (trimmed.find('.') == std::string_view::npos || trimmed.find('(') == std::string_view::npos)
            return std::nullopt;
        record.state = QLRegistrationState::unmarked;
        rest = trimmed;
    }

    // Tab-separated fields; runs of tabs are one separator. Only the first and the last
    // field matter.
    std::string_view first, last;
    bool any = false;
    for (std::size_t pos = 0; pos <= rest.size();) {
        std::size_t tab = rest.find('\t', pos);
        if (tab == std::string_view::npos) tab = rest.size();
        if (tab > pos) {
            const std::string_view piece = trimBlanks(rest.substr(pos, tab - pos));
            if (!any) first = piece;
            last = piece;
            any = true;
        }
        pos = tab + 1;
    }
    if (!any) return std::nullopt;

    const std::size_t open = first.find('(');
    const std::size_t close = first.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        record.bundleID = std::string(first.substr(0, open));
        record.version = std::string(first.substr(open + 1, close - open - 1));
    } else {
        record.bundleID = std::string(first);
    }
    if (record.bundleID.find('.') == std::string::npos) return std::nullopt;

    if (!last.empty() && last.front() == '/') record.path = std::string(last);
    return record;
}

std::vector<QLExtensionRecord> parsePluginkitOutput(std::string_view output) {
    std::vector<QLExtensionRecord> records;
    std::size_t pos = 0;
    while (pos <= output.size()) {
        std::size_t newline = output.find('\n', pos);
        if (newline == std::string_view::npos) newline = output.size();
        if (newline > pos) {
            if (auto record = parsePluginkitLine(output.substr(pos, newline - pos)))
                records.push_back(std::move(*record));
        }
        pos = newline + 1;
    }
    return records;
}

bool hasStalePath(const QLExtensionRecord& record) {
    if (!record.path) return false;
    const std::string& path = *record.path;
    return path.find("/DerivedData/") != std::string::npos || !path.starts_with("/Applications/");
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
    return h;
}
