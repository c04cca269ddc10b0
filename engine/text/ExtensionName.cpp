#include "engine/text/ExtensionName.h"

namespace tessamir {

std::string identifierAndApp(std::string_view bundleID, const std::optional<std::string>& appName) {
    std::string text(bundleID);
    if (appName && !appName->empty()) text += " (" + *appName + ")";
    return text;
}

std::string appAndIdentifier(std::string_view bundleID, std::string_view appName) {
    if (appName.empty()) return std::string(bundleID);
    return std::string(appName) + " (" + std::string(bundleID) + ")";
}

std::set<std::string> identifiersWithCopies(const std::vector<QLExtensionRecord>& records) {
    std::set<std::string> seen;
    std::set<std::string> copies;
    for (const QLExtensionRecord& record : records)
        if (!seen.insert(record.bundleID).second) copies.insert(record.bundleID);
    return copies;
}

std::string identifierCaption(const QLExtensionRecord& record, bool oneOfSeveralCopies) {
    std::vector<std::string_view> parts;
    if (record.appName && !record.appName->empty()) parts.push_back(record.bundleID);
    if (oneOfSeveralCopies) {
        if (record.version && !record.version->empty()) parts.push_back(*record.version);
        if (record.path) parts.push_back(*record.path);
    }
    std::string caption;
    for (const std::string_view part : parts) {
        if (!caption.empty()) caption += " · ";
        caption += part;
    }
    return caption;
}

}  // namespace tessamir
