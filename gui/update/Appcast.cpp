#include "gui/update/Appcast.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <type_traits>

// Read with expat's streaming parser in namespace mode: element and attribute names arrive
// as "URI local" (no URI for unqualified names). Only the few elements of interest are
// kept; everything else is skipped. Entity declarations are refused outright, so neither an
// internal entity (an expansion bomb) nor an external one (a file or network read) is ever
// resolved, and so is a reference to an entity that an unread DTD might declare.

namespace tessamir {

namespace {

constexpr char kSeparator = ' ';

Error appcastError(std::string description) { return Error{kAppcastErrorDomain, 0, std::move(description)}; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// An address the window may hand to the browser: https and nothing that could split it.
std::string httpsLinkOrEmpty(std::string_view text) {
    std::string link = trimmed(text);
    constexpr std::string_view scheme = "https://";
    if (link.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(link[i]))) != scheme[i]) return {};
    for (const char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return {};
    return link;
}

std::string versionOrEmpty(std::string_view text) {
    std::string version = trimmed(text);
    return isDottedVersion(version) ? version : std::string();
}

enum class Field { none, title, link, version, shortVersion, releaseNotes };

struct Name {
    std::string_view uri;
    std::string_view local;
};

Name split(const XML_Char* raw) {
    const std::string_view name(raw);
    const std::size_t at = name.find(kSeparator);
    if (at == std::string_view::npos) return {{}, name};
    return {name.substr(0, at), name.substr(at + 1)};
}

bool isPlain(const Name& n, std::string_view local) { return n.uri.empty() && n.local == local; }
bool isAppcast(const Name& n, std::string_view local) { return n.uri == kAppcastNamespace && n.local == local; }

class AppcastReader {
public:
    Expected<std::vector<AppcastItem>> read(std::string_view bytes) {
        if (bytes.size() > kAppcastMaxBytes)
            return appcastError("the update feed is larger than " + std::to_string(kAppcastMaxBytes / 1024) + " KiB");
        const XML_Char separator[] = {kSeparator, '\0'};
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(nullptr, separator[0]), &XML_ParserFree);
        if (!parser) return appcastError("out of memory for the XML parser");
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &AppcastReader::onStart, &AppcastReader::onEnd);
        XML_SetCharacterDataHandler(parser_, &AppcastReader::onText);
        XML_SetEntityDeclHandler(parser_, &AppcastReader::onEntityDeclaration);
        XML_SetSkippedEntityHandler(parser_, &AppcastReader::onSkippedEntity);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        if (XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
            if (failure_) return appcastError(*failure_);
            return appcastError("the update feed is not well-formed XML (line " +
                                std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                                XML_ErrorString(XML_GetErrorCode(parser_)) + ")");
        }
        if (failure_) return appcastError(*failure_);
        if (!sawChannel_) return appcastError("the update feed holds no RSS channel");
        return std::move(items_);
    }

private:
    static AppcastReader& self(void* userData) { return *static_cast<AppcastReader*>(userData); }
    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
        self(userData).start(split(name), attributes);
    }
    static void XMLCALL onEnd(void* userData, const XML_Char*) { self(userData).end(); }
    static void XMLCALL onText(void* userData, const XML_Char* text, int length) {
        self(userData).text(std::string_view(text, static_cast<std::size_t>(length)));
    }
    static void XMLCALL onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int,
                                            const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        self(userData).fail("the update feed declares an entity");
    }
    static void XMLCALL onSkippedEntity(void* userData, const XML_Char* name, int) {
        self(userData).fail(std::string("the update feed refers to the undeclared entity ") + name);
    }

    void fail(std::string reason) {
        if (failure_) return;
        failure_ = std::move(reason);
        XML_StopParser(parser_, XML_FALSE);
    }

    void start(const Name& name, const XML_Char** attributes) {
        ++depth_;
        if (depth_ == 1) {
            if (!isPlain(name, "rss")) fail("the update feed is not an RSS document");
            return;
        }
        if (depth_ == 2) {
            if (isPlain(name, "channel")) {
                inChannel_ = true;
                sawChannel_ = true;
            }
            return;
        }
        if (depth_ == 3 && inChannel_ && isPlain(name, "item")) {
            if (++itemCount_ > kAppcastMaxItems) {
                fail("the update feed lists more than " + std::to_string(kAppcastMaxItems) + " items");
                return;
            }
            item_ = PendingItem{};
            return;
        }
        if (depth_ == 4 && item_) {
            field_ = fieldNamed(name);
            text_.clear();
            if (isPlain(name, "enclosure")) readEnclosure(attributes);
        }
    }

    void end() {
        if (depth_ == 4 && item_ && field_ != Field::none) store();
        if (depth_ == 4) field_ = Field::none;
        if (depth_ == 3 && item_) finishItem();
        if (depth_ == 2) inChannel_ = false;
        --depth_;
    }

    void text(std::string_view chunk) {
        if (depth_ == 4 && field_ != Field::none) text_.append(chunk);
    }

    static Field fieldNamed(const Name& name) {
        if (isPlain(name, "title")) return Field::title;
        if (isPlain(name, "link")) return Field::link;
        if (isAppcast(name, "version")) return Field::version;
        if (isAppcast(name, "shortVersionString")) return Field::shortVersion;
        if (isAppcast(name, "releaseNotesLink")) return Field::releaseNotes;
        return Field::none;
    }

    void readEnclosure(const XML_Char** attributes) {
        for (std::size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) {
            const Name name = split(attributes[i]);
            const std::string_view value(attributes[i + 1]);
            if (isPlain(name, "url")) item_->enclosureLink = httpsLinkOrEmpty(value);
            else if (isAppcast(name, "version")) item_->enclosureVersion = versionOrEmpty(value);
            else if (isAppcast(name, "shortVersionString")) item_->enclosureShortVersion = trimmed(value);
        }
    }

    void store() {
        AppcastItem& item = item_->item;
        switch (field_) {
            case Field::title: item.title = trimmed(text_); break;
            case Field::link: item.downloadLink = httpsLinkOrEmpty(text_); break;
            case Field::version: item.version = versionOrEmpty(text_); break;
            case Field::shortVersion: item.shortVersionString = trimmed(text_); break;
            case Field::releaseNotes: item.releaseNotesLink = httpsLinkOrEmpty(text_); break;
            case Field::none: break;
        }
    }

    void finishItem() {
        AppcastItem item = std::move(item_->item);
        if (item.version.empty()) item.version = item_->enclosureVersion;
        if (item.shortVersionString.empty()) item.shortVersionString = item_->enclosureShortVersion;
        if (item.downloadLink.empty()) item.downloadLink = item_->enclosureLink;
        item_.reset();
        if (!item.version.empty()) items_.push_back(std::move(item));
    }

    // The elements of an item win over the attributes of its enclosure, whatever their order.
    struct PendingItem {
        AppcastItem item;
        std::string enclosureVersion;
        std::string enclosureShortVersion;
        std::string enclosureLink;
    };

    XML_Parser parser_ = nullptr;
    std::optional<std::string> failure_;
    std::size_t depth_ = 0;
    bool inChannel_ = false;
    bool sawChannel_ = false;
    std::size_t itemCount_ = 0;
    std::optional<PendingItem> item_;
    Field field_ = Field::none;
    std::string text_;
    std::vector<AppcastItem> items_;
};

// A version part without its leading zeros ("007" is "7", "0" and "" are "").
std::string_view significant(std::string_view part) {
    while (!part.empty() && part.front() == '0') part.remove_prefix(1);
    return part;
}

std::string_view nextPart(std::string_view& rest) {
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part;
}

}  // namespace

Expected<std::vector<AppcastItem>> parseAppcast(std::string_view bytes) { return AppcastReader().read(bytes); }

bool isDottedVersion(std::string_view text) {
    if (text.empty() || text.size() > 256) return false;
    bool partHasDigit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            partHasDigit = true;
        } else if (c == '.' && partHasDigit) {
            partHasDigit = false;
        } else {
            return false;
        }
    }
    return partHasDigit;
}

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        const std::string_view x = significant(nextPart(a));
        const std::string_view y = significant(nextPart(b));
        if (x.size() != y.size()) return x.size() <=> y.size();
        if (const int c = x.compare(y); c != 0) return c <=> 0;
    }
    return std::strong_ordering::equal;
}

std::optional<AppcastItem> newestItem(const std::vector<AppcastItem>& items) {
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items)
        if (!newest || compareVersions(item.version, newest->version) > 0) newest = &item;
    if (!newest) return std::nullopt;
    return *newest;
}

}  // namespace tessamir
