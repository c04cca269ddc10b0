#include "update/Appcast.h"

#include <expat.h>

#include <cctype>
#include <memory>
#include <type_traits>

#include "update/UpdateText.h"
#include "update/Version.h"

// Read with expat's streaming parser in namespace mode: element and attribute names arrive
// as "URI local" (no URI for unqualified names). Only the few elements of interest are
// kept; everything else is skipped. Entity declarations are refused outright, so neither an
// internal entity (an expansion bomb) nor an external one (a file or network read) is ever
// resolved, and so is a reference to an entity that an unread DTD might declare.

namespace tessamir {

namespace {

constexpr char kSeparator = ' ';
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

Error appcastError(std::string description) { return Error{kAppcastErrorDomain, 0, std::move(description)}; }

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string trimmed(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Characters of well-formed UTF-8 (expat has checked it): every byte but continuations.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// A language tag in one spelling: lower case, "-" between its parts.
std::string normalLanguage(std::string_view tag) {
    std::string normal;
    for (const char c : tag) normal += c == '_' ? '-' : lower(c);
    return normal;
}

std::string_view primaryLanguage(std::string_view normal) { return normal.substr(0, normal.find('-')); }

struct Localized {
    std::string language;  // normalised; empty: none given
    std::string text;
};

// The user's language (exactly, else by its primary part), else none given, else English,
// else the first.
const Localized* choose(const std::vector<Localized>& options, const std::string& userLanguage) {
    if (options.empty()) return nullptr;
    const std::string user = normalLanguage(userLanguage);
    if (!user.empty()) {
        for (const Localized& o : options)
            if (o.language == user) return &o;
        for (const Localized& o : options)
            if (!o.language.empty() && primaryLanguage(o.language) == primaryLanguage(user)) return &o;
    }
    for (const Localized& o : options)
        if (o.language.empty()) return &o;
    for (const Localized& o : options)
        if (primaryLanguage(o.language) == "en") return &o;
    return &options.front();
}

enum class Field {
    none,
    title,
    link,
    description,
    version,
    shortVersion,
    releaseNotes,
    minimumSystem,
    maximumSystem,
    hardware,
    channel,
};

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

// The value of an attribute, or nothing.
std::optional<std::string_view> attribute(const XML_Char** attributes, bool (*matches)(const Name&, std::string_view),
                                          std::string_view local) {
    for (std::size_t i = 0; attributes[i] && attributes[i + 1]; i += 2)
        if (matches(split(attributes[i]), local)) return std::string_view(attributes[i + 1]);
    return std::nullopt;
}

bool isXmlLang(const Name& n, std::string_view) { return n.uri == kXmlNamespace && n.local == "lang"; }

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (isXmlSpace(c) || c == ',') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

class AppcastReader {
public:
    explicit AppcastReader(const AppcastReadOptions& options) : options_(options) {}

    Expected<std::vector<AppcastItem>> read(std::string_view bytes) {
        if (bytes.size() > kAppcastMaxBytes) return appcastError(feedTooLargeText(kAppcastMaxBytes));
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
        if (!item_) return;
        if (depth_ == 4) {
            field_ = fieldNamed(name);
            text_.clear();
            language_ = normalLanguage(attribute(attributes, &isXmlLang, "").value_or(""));
            if (field_ == Field::description)
                notesFormat_ = trimmed(attribute(attributes, &isAppcast, "format").value_or(""));
            if (isPlain(name, "enclosure")) readEnclosure(attributes);
            if (isAppcast(name, "tags")) inTags_ = true;
            if (isAppcast(name, "criticalUpdate")) markCritical(attributes);
        } else if (depth_ == 5 && inTags_ && isAppcast(name, "criticalUpdate")) {
            markCritical(attributes);
        }
    }

    void end() {
        if (depth_ == 4 && item_) {
            if (field_ != Field::none) store();
            field_ = Field::none;
            inTags_ = false;
        }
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
        if (isPlain(name, "description")) return Field::description;
        if (isAppcast(name, "version")) return Field::version;
        if (isAppcast(name, "shortVersionString")) return Field::shortVersion;
        if (isAppcast(name, "releaseNotesLink")) return Field::releaseNotes;
        if (isAppcast(name, "minimumSystemVersion")) return Field::minimumSystem;
        if (isAppcast(name, "maximumSystemVersion")) return Field::maximumSystem;
        if (isAppcast(name, "hardwareRequirements")) return Field::hardware;
        if (isAppcast(name, "channel")) return Field::channel;
        return Field::none;
    }

    void markCritical(const XML_Char** attributes) {
        item_->item.critical = true;
        item_->item.criticalBelowVersion = trimmed(attribute(attributes, &isAppcast, "version").value_or(""));
    }

    // The last enclosure with an https url gives the download and its versions; one without
    // still counts as an enclosure, so the item's link is not taken instead.
    void readEnclosure(const XML_Char** attributes) {
        item_->sawEnclosure = true;
        const auto url = attribute(attributes, &isPlain, "url");
        const auto link = url ? httpsLink(*url) : std::nullopt;
        if (!link) return;
        item_->enclosureLink = *link;
        item_->enclosureVersion = trimmed(attribute(attributes, &isAppcast, "version").value_or(""));
        item_->enclosureShortVersion = trimmed(attribute(attributes, &isAppcast, "shortVersionString").value_or(""));
    }

    void store() {
        AppcastItem& item = item_->item;
        switch (field_) {
            case Field::title: item.title = trimmed(text_); break;
            case Field::link: item_->itemLink = httpsLink(text_).value_or(""); break;
            case Field::description:
                if (std::string notes = trimmed(text_); !notes.empty())
                    item_->notes.push_back({language_, std::move(notes), notesFormat_ == "plain-text"});
                break;
            case Field::version: item.version = trimmed(text_); break;
            case Field::shortVersion: item.shortVersionString = trimmed(text_); break;
            case Field::releaseNotes:
                if (const auto link = httpsLink(text_)) item_->releaseNotes.push_back({language_, *link});
                break;
            case Field::minimumSystem: item.minimumSystemVersion = trimmed(text_); break;
            case Field::maximumSystem: item.maximumSystemVersion = trimmed(text_); break;
            case Field::hardware: item.hardwareRequirements = words(text_); break;
            case Field::channel: item_->channel = trimmed(text_); break;
            case Field::none: break;
        }
    }

    bool offeredChannel(const std::string& channel) const {
        if (channel.empty()) return true;
        for (const std::string& offered : options_.channels)
            if (offered == channel) return true;
        return false;
    }

    void finishItem() {
        PendingItem pending = std::move(*item_);
        item_.reset();
        AppcastItem& item = pending.item;
        if (item.version.empty()) item.version = pending.enclosureVersion;
        if (item.shortVersionString.empty()) item.shortVersionString = pending.enclosureShortVersion;
        item.downloadLink = pending.sawEnclosure ? pending.enclosureLink : pending.itemLink;
        if (const Localized* notes = choose(pending.releaseNotes, options_.language)) item.releaseNotesLink = notes->text;
        std::vector<Localized> descriptions;
        for (const PendingNotes& n : pending.notes) descriptions.push_back({n.language, n.text});
        if (const Localized* notes = choose(descriptions, options_.language)) {
            const PendingNotes& chosen = pending.notes[static_cast<std::size_t>(notes - descriptions.data())];
            item.notes = chosen.text;
            item.notesArePlainText = chosen.plainText;
        }
        if (item.version.empty() || !offeredChannel(pending.channel)) return;
        for (const std::string* shown : {&item.version, &item.shortVersionString, &item.minimumSystemVersion,
                                         &item.maximumSystemVersion, &item.criticalBelowVersion})
            if (characters(*shown) > kAppcastMaxVersionLength) return;
        if (characters(item.title) > kAppcastMaxTitleLength) return;
        items_.push_back(std::move(item));
    }

    struct PendingNotes {
        std::string language;
        std::string text;
        bool plainText = false;
    };
    struct PendingItem {
        AppcastItem item;
        bool sawEnclosure = false;
        std::string enclosureLink;
        std::string enclosureVersion;
        std::string enclosureShortVersion;
        std::string itemLink;
        std::string channel;
        std::vector<Localized> releaseNotes;
        std::vector<PendingNotes> notes;
    };

    const AppcastReadOptions& options_;
    XML_Parser parser_ = nullptr;
    std::optional<std::string> failure_;
    std::size_t depth_ = 0;
    bool inChannel_ = false;
    bool sawChannel_ = false;
    bool inTags_ = false;
    std::size_t itemCount_ = 0;
    std::optional<PendingItem> item_;
    Field field_ = Field::none;
    std::string text_;
    std::string language_;
    std::string notesFormat_;
    std::vector<AppcastItem> items_;
};

}  // namespace

Expected<std::vector<AppcastItem>> parseAppcast(std::string_view bytes, const AppcastReadOptions& options) {
    return AppcastReader(options).read(bytes);
}

std::optional<std::string> httpsLink(std::string_view text) {
    std::string link = trimmed(text);
    constexpr std::string_view scheme = "https://";
    if (link.size() <= scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (lower(link[i]) != scheme[i]) return std::nullopt;
    for (const char c : link)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    // The authority, up to the path, query or fragment: a host and perhaps a port. User
    // information is refused: it could make the link look like another host's.
    std::string_view authority = std::string_view(link).substr(scheme.size());
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
        if (host.size() <= 2) return std::nullopt;
    } else {
        host = host.substr(0, host.find(':'));
    }
    if (host.empty()) return std::nullopt;
    std::string_view rest = authority.substr(host.size());
    if (!rest.empty()) {
        if (rest.front() != ':' || rest.size() == 1 || rest.size() > 6) return std::nullopt;
        unsigned port = 0;
        for (const char c : rest.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port < 1 || port > 65535) return std::nullopt;
    }
    return link;
}

std::optional<AppcastItem> newestItem(const std::vector<AppcastItem>& items) {
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items)
        if (!newest || compareVersions(item.version, newest->version) > 0) newest = &item;
    if (!newest) return std::nullopt;
    return *newest;
}

}  // namespace tessamir
