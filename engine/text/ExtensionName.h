#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Inventory.h"

namespace tessamir {

// An extension as the command line names it, its identifier first for scripts:
// "com.quoteunquoteapps.highland2.qlplugin (Highland 2)"; the identifier alone without an app.
std::string identifierAndApp(std::string_view bundleID, const std::optional<std::string>& appName);
inline std::string identifierAndApp(const QLExtensionRecord& record) {
    return identifierAndApp(record.bundleID, record.appName);
}

// An extension as a title names it, the app first for people:
// "Highland 2 (com.quoteunquoteapps.highland2.qlplugin)"; the identifier alone without an app.
std::string appAndIdentifier(std::string_view bundleID, std::string_view appName);

// The identifiers that more than one of records carries: copies a screen tells apart.
std::set<std::string> identifiersWithCopies(const std::vector<QLExtensionRecord>& records);

// What a screen shows under an extension's first line, which is its app's name when it has
// one, else its identifier: the identifier when the first line is the app's name, and for one
// of several copies of an identifier its version and path, joined with " · ". Empty when
// the first line says all.
std::string identifierCaption(const QLExtensionRecord& record, bool oneOfSeveralCopies);

}  // namespace tessamir
