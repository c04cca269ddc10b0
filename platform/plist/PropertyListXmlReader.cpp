/*
 * Turns XML property-list text into a single PropertyList value. XmlPropertyList feeds the bytes
 * to expat in chunks, and static callbacks pass each start tag, text run and end tag to start,
 * text and end. start checks that an element may stand where it does, text gathers the characters
 * of the open scalar, and end completes a value and hands it to deliver, which puts it into the
 * enclosing container or result_. The first failure is kept in failure_, stops the parser and
 * becomes the returned error.
 */
#include "platform/plist/PropertyListXmlReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/plist/PropertyListFormat.h"
#include "platform/Utf8.h"

// The XML encoding, read with expat's streaming parser: the handlers build the value on an
// explicit stack of open containers, so nesting is limited while parsing and a deep
// document is refused at the first element over the limit. Entity declarations are refused
// (no internal entity is ever expanded, no external one loaded), and so is a reference to
// an entity that a DTD we do not read might declare.

namespace tessamir {

namespace {

using plist_format::notAPropertyList;

// The elements that may stand inside <plist>. plist itself is not among them, so a nested <plist>
// is refused as an unknown element.
enum class Element { dict, array, key, string, data, date, integer, real, trueValue, falseValue };

// Matches exactly, including case: <Dict> is unknown.
std::optional<Element> elementNamed(std::string_view name) {
    if (name == "dict") return Element::dict;
    if (name == "array") return Element::array;
    if (name == "key") return Element::key;
    if (name == "string") return Element::string;
    if (name == "data") return Element::data;
    if (name == "date") return Element::date;
    if (name == "integer") return Element::integer;
    if (name == "real") return Element::real;
    if (name == "true") return Element::trueValue;
    if (name == "false") return Element::falseValue;
    return std::nullopt;
}

// True for empty text too, which is how <true/> and <true></true> both pass in endLeaf.
bool allXmlSpace(std::string_view text) {
    for (const char c : text)
        if (!plist_format::isXmlSpace(c)) return false;
    return true;
}

// Reads an optional sign, an optional 0x prefix and digits, in that order, so "-0x10" gives -16.
// The sign is taken off first so that the digits can be read as an unsigned magnitude, which
// covers both the signed and the unsigned 64-bit range.
std::optional<PropertyList> parseInteger(std::string_view text) {
    text = plist_format::trimXmlSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" has only two characters and stays decimal; parsing then stops at the x and the
    // text is refused below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses text with nothing left after the sign or prefix, and a second sign as in "+-5" or
    // "0x-5".
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // The digits must use up the whole text: "12a" stops early and is refused, as is a magnitude
    // of 2^64 or more.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!negative) return PropertyList::unsignedInteger(magnitude);
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude > kMinMagnitude) return std::nullopt;
    // The magnitude 2^63 is handled apart because it does not fit in int64_t as a positive number,
    // so it cannot be cast and then negated. "-9223372036854775808" takes this branch, and one
    // further down was refused above.
    return PropertyList::integer(magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                            : -static_cast<std::int64_t>(magnitude));
}

// Folds only a, so b has to be given in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// For decimal text that from_chars found out of the double range: whether it is too large
// (rather than too small). Its decimal exponent is then at least 309 or at most -324, so the
// sign of the position of its first significant digit tells.
bool isBeyondTheLargest(std::string_view text) {
    // magnitude becomes the decimal position of the first significant digit: the count of integer
    // digits after leading zeros, or minus the count of zeros after the point. "1e400" gives 1 +
    // 400 = 401, too large; "0.001e-400" gives -2 - 400 = -402, too small.
    std::size_t i = 0;
    long long magnitude = 0;
    while (i < text.size() && text[i] == '0') ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++magnitude, ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Zeros after the point shift the position only while no significant digit has been seen;
        // in "10.01" they change nothing.
        if (magnitude == 0)
            while (i < text.size() && text[i] == '0') --magnitude, ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        // The exponent is capped at each digit so that a very long one cannot overflow long long.
        constexpr long long kFarBeyondAnyDouble = 1'000'000;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), kFarBeyondAnyDouble);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// A number too large for a double reads as infinity and one too small as zero, as the
// platform's number parsing gives them.
std::optional<double> parseReal(std::string_view text) {
    text = plist_format::trimXmlSpace(text);
    bool negative = false;
    std::string_view unsignedText = text;
    if (!unsignedText.empty() && (unsignedText.front() == '-' || unsignedText.front() == '+')) {
        negative = unsignedText.front() == '-';
        unsignedText.remove_prefix(1);
    }
    // The words are matched before from_chars runs, so that they are accepted in any case and with
    // either sign; the sign of a nan is dropped.
    if (equalsIgnoringCase(unsignedText, "nan")) return std::numeric_limits<double>::quiet_NaN();
    if (equalsIgnoringCase(unsignedText, "inf") || equalsIgnoringCase(unsignedText, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // from_chars accepts a leading minus for a double, so without this test "+-5" would read as
    // -5.
    if (unsignedText.empty() || unsignedText.front() == '-' || unsignedText.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value, std::chars_format::general);
    // Checked before the error code, because from_chars also sets end past the whole number when
    // the value is out of range: "1e400" gets through here and is settled next, "1e400x" does not.
    if (end != unsignedText.data() + unsignedText.size()) return std::nullopt;
    // from_chars leaves value unchanged when out of range, so the result is chosen here. The
    // isfinite test refuses other spellings that from_chars itself takes as non-finite, such as
    // "nan(1)".
    if (error == std::errc::result_out_of_range)
        value = isBeyondTheLargest(unsignedText) ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// The byte offset of the first unpaired surrogate when the document is UTF-16 (by its
// byte-order mark, or by a zero byte in its first character as expat detects it). expat
// would join a high surrogate with whatever unit follows, so a character would vanish.
std::optional<std::size_t> unpairedUtf16Surrogate(std::string_view bytes) {
    // Fewer than two bytes cannot hold a UTF-16 unit. The offset returned below counts from the
    // start of the input, byte-order mark included.
    if (bytes.size() < 2) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool bigEndian = false;
    std::size_t start = 0;
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
        bigEndian = true;
        start = 2;
    } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
        start = 2;
    } else if (byte(0) == 0 && byte(1) != 0) {
        bigEndian = true;
    } else if (byte(0) == 0 || byte(1) != 0) {
        // Two zero bytes, or two non-zero ones without a mark, are not taken as UTF-16. What
        // remains is a non-zero byte followed by zero, which is little-endian without a mark.
        return std::nullopt;
    }
    const auto unit = [&](std::size_t i) {
        return bigEndian ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
    };
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        const unsigned u = static_cast<unsigned>(unit(i));
        // The loop steps over the second half of each valid pair, so a low surrogate met here has
        // no high one before it.
        if (u >= 0xDC00 && u <= 0xDFFF) return i;
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a complete unit after it; at the end of the input, or with
            // one odd byte left, it is unpaired.
            if (i + 3 >= bytes.size()) return i;
            const unsigned next = static_cast<unsigned>(unit(i + 2));
            if (next < 0xDC00 || next > 0xDFFF) return i;
            // Skips the low half of the pair, with the loop adding the other two bytes: D83D DE00
            // at byte 2 moves i to 6.
            i += 2;
        }
    }
    return std::nullopt;
}

class XmlPropertyList {
public:
    // An object reads one document, as no state is reset between reads. It keeps a reference to
    // limits, which must outlive it.
    explicit XmlPropertyList(const PropertyListLimits& limits) : limits_(limits) {}

    Expected<PropertyList> read(std::string_view bytes) {
        if (const std::optional<std::size_t> at = unpairedUtf16Surrogate(bytes))
            return notAPropertyList("UTF-16 text with an unpaired surrogate at byte " + std::to_string(*at));
        // A null encoding leaves expat to detect it from the document. The unique_ptr frees the
        // parser on every return path, after which parser_ must not be used.
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                           &XML_ParserFree);
        if (!parser) return notAPropertyList("out of memory for the XML parser");
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlPropertyList::onStart, &XmlPropertyList::onEnd);
        XML_SetCharacterDataHandler(parser_, &XmlPropertyList::onText);
        XML_SetEntityDeclHandler(parser_, &XmlPropertyList::onEntityDeclaration);
        // When a DOCTYPE names an external DTD, expat does not treat an unknown entity as an error
        // but skips it; without this handler the reference would silently drop out of the text.
        XML_SetSkippedEntityHandler(parser_, &XmlPropertyList::onSkippedEntity);
        XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

        // XML_Parse takes its length as an int, so the input goes in pieces of at most 1 MiB.
        constexpr std::size_t kChunk = 1 << 20;
        // The body runs once even for empty input, so that expat gets its final call and reports
        // the missing root element. Input of 2.5 MiB takes three calls, the last of 0.5 MiB with
        // last set.
        do {
            const std::size_t length = std::min(bytes.size(), kChunk);
            const bool last = length == bytes.size();
            if (XML_Parse(parser_, bytes.data(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
                XML_STATUS_OK) {
                // A stop requested by fail also comes back as an XML_Parse error, so the recorded
                // reason goes before expat's generic one.
                if (failure_) return notAPropertyList(*failure_);
                return notAPropertyList("XML error at line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                                        XML_ErrorString(XML_GetErrorCode(parser_)));
            }
            bytes.remove_prefix(length);
        } while (!bytes.empty());
        if (failure_) return notAPropertyList(*failure_);
        if (!result_) return notAPropertyList("the document holds no value");
        return std::move(*result_);
    }

private:
    // An element that is still open. An array fills items and a dict fills entries; key holds a
    // dictionary key whose value has not been completed yet.
    struct Container {
        Element element;
        PropertyListArray items;
        std::vector<PropertyListDictionary::Entry> entries;
        std::optional<std::string> key;
    };

    // Keeps the first reason and ignores later ones. It stops the parser for good, so it may be
    // called only from handlers, while read holds the parser.
    void fail(std::string reason) {
        if (failure_) return;
        failure_ = std::move(reason);
        XML_StopParser(parser_, XML_FALSE);
    }

    static XmlPropertyList& self(void* userData) { return *static_cast<XmlPropertyList*>(userData); }

    static void XMLCALL onStart(void* userData, const XML_Char* name, const XML_Char**) { self(userData).start(name); }
    static void XMLCALL onEnd(void* userData, const XML_Char*) { self(userData).end(); }
    static void XMLCALL onText(void* userData, const XML_Char* text, int length) {
        self(userData).text(std::string_view(text, static_cast<std::size_t>(length)));
    }
    static void XMLCALL onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
        self(userData).fail("the document declares an entity");
    }
    static void XMLCALL onSkippedEntity(void* userData, const XML_Char* name, int) {
        self(userData).fail(std::string("reference to the undeclared entity ") + name);
    }

    // Charges one value and its bytes against the limits. decodedBytes_ never exceeds
    // maxDecodedBytes, so the subtraction cannot wrap, whereas adding first could: with 90 of 100
    // bytes used, 10 more pass and 11 fail.
    bool countValue(std::size_t bytes) {
        if (++objects_ > limits_.maxObjects) {
            fail("more than " + std::to_string(limits_.maxObjects) + " values");
            return false;
        }
        if (bytes > limits_.maxDecodedBytes - decodedBytes_) {
            fail("more than " + std::to_string(limits_.maxDecodedBytes) + " bytes of text and data");
            return false;
        }
        decodedBytes_ += bytes;
        return true;
    }

    void start(std::string_view name) {
        // expat may still make a callback after being stopped, such as the end of an empty
        // element, so start, text and end each do nothing once a failure is recorded.
        if (failure_) return;
        if (leaf_) return fail("element <" + std::string(name) + "> inside <" + leafName_ + ">");
        if (!inPlist_) {
            if (sawPlist_) return fail("more than one <plist> element");  // expat refuses this first
            if (name != "plist") return fail("the root element is <" + std::string(name) + ">, not <plist>");
            inPlist_ = sawPlist_ = true;
            return;
        }
        const std::optional<Element> element = elementNamed(name);
        if (!element) return fail("unknown element <" + std::string(name) + ">");
        // With no container open, this element would be the top-level value: there may be just
        // one, and it cannot be a key.
        if (containers_.empty() && (result_ || *element == Element::key)) {
            return fail(result_ ? "more than one value in <plist>" : "<key> outside a dictionary");
        }
        if (!containers_.empty()) {
            Container& parent = containers_.back();
            if (parent.element == Element::dict) {
                // A dictionary alternates strictly between key and value; parent.key tells which
                // is due. Because this is checked before the element is opened, endLeaf and
                // deliver can rely on it.
                if (*element == Element::key && parent.key) return fail("two keys in a row in <dict>");
                if (*element != Element::key && !parent.key) return fail("a value without a key in <dict>");
            } else if (*element == Element::key) {
                return fail("<key> outside a dictionary");
            }
        }
        if (*element == Element::dict || *element == Element::array) {
            if (containers_.size() + 1 > limits_.maxDepth)
                return fail("nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
            // Containers are counted when they open and scalars when they end, so a long run of
            // unclosed containers is charged at once.
            if (!countValue(0)) return;
            containers_.push_back(Container{*element, {}, {}, std::nullopt});
            return;
        }
        // Everything but a container is a leaf: its text collects until the end tag, and any
        // element inside it is refused.
        leaf_ = element;
        leafName_ = std::string(name);
        text_.clear();
    }

    // expat may deliver the text of one element in several runs, so they are appended and
    // interpreted only at the end tag. Between elements only white space is allowed.
    void text(std::string_view text) {
        if (failure_) return;
        if (!leaf_) {
            if (!allXmlSpace(text)) fail("text outside a value");
            return;
        }
        // The text of one value may not outgrow what is still allowed to be decoded.
        const std::size_t room = limits_.maxDecodedBytes - decodedBytes_;
        // Testing the run alone first keeps room - text.size() from wrapping. Raw characters are
        // measured here, so base64 counts in its encoded length; countValue later charges the
        // decoded size.
        if (text.size() > room || text_.size() > room - text.size())
            return fail("a text of more than " + std::to_string(room) + " bytes");
        text_.append(text);
    }

    // expat has already matched the end tag to its start tag, so the state alone tells what
    // closes: the leaf if one is open, else the innermost container, else <plist>.
    void end() {
        if (failure_) return;
        if (leaf_) return endLeaf();
        if (!containers_.empty()) {
            // The container is taken off the stack before it is delivered, so that deliver finds
            // its parent on top.
            Container container = std::move(containers_.back());
            containers_.pop_back();
            if (container.key) return fail("the key \"" + *container.key + "\" has no value");
            if (container.element == Element::array) return deliver(PropertyList(std::move(container.items)));
            return deliver(PropertyList(PropertyListDictionary::fromEntries(std::move(container.entries))));
        }
        // </plist>
        inPlist_ = false;
        if (!result_) fail("empty <plist>");
    }

    void endLeaf() {
        const Element element = *leaf_;
        // The leaf is closed before its text is interpreted, so later elements are again checked
        // against the enclosing container.
        leaf_.reset();
        std::string text = std::move(text_);
        text_.clear();
        switch (element) {
        case Element::key:
        case Element::string:
            if (!utf8::isValid(text)) return fail("<" + leafName_ + "> text is not valid UTF-8");
            if (!countValue(text.size())) return;
            if (element == Element::key) {
                // start lets a <key> open only directly inside a dict, so the stack is not empty
                // and its top is that dict. The key is counted as a value of its own.
                containers_.back().key = std::move(text);
                return;
            }
            return deliver(PropertyList(std::move(text)));
        case Element::data: {
            std::optional<PropertyListData> data = plist_format::decodeBase64(text);
            if (!data) return fail("<data> is not valid base64");
            if (!countValue(data->size())) return;
            return deliver(PropertyList(std::move(*data)));
        }
        case Element::date: {
            const std::optional<double> date = plist_format::parseDate(plist_format::trimXmlSpace(text));
            if (!date) return fail("<date> \"" + text + "\" is not of the form YYYY-MM-DDTHH:MM:SSZ");
            if (!countValue(0)) return;
            return deliver(PropertyList::date(*date));
        }
        case Element::integer: {
            std::optional<PropertyList> value = parseInteger(text);
            if (!value) return fail("<integer> \"" + text + "\" is not a 64-bit integer");
            if (!countValue(0)) return;
            return deliver(std::move(*value));
        }
        case Element::real: {
            const std::optional<double> value = parseReal(text);
            if (!value) return fail("<real> \"" + text + "\" is not a number");
            if (!countValue(0)) return;
            return deliver(PropertyList::real(*value));
        }
        case Element::trueValue:
        case Element::falseValue:
            if (!allXmlSpace(text)) return fail("<" + leafName_ + "> holds text");
            if (!countValue(0)) return;
            return deliver(PropertyList::boolean(element == Element::trueValue));
        // start puts these on the container stack and never in leaf_, so the cases only complete
        // the switch.
        case Element::dict:
        case Element::array: break;
        }
    }

    // Places a finished value: the outermost one becomes the result, any other goes to the
    // innermost open container.
    void deliver(PropertyList value) {
        if (containers_.empty()) {
            result_ = std::move(value);
            return;
        }
        Container& parent = containers_.back();
        if (parent.element == Element::array) {
            parent.items.push_back(std::move(value));
        } else {
            // start required a key before the value opened, so it is present. For a nested
            // container it has waited in the parent all along: in <key>a</key><dict>...</dict> the
            // entry "a" is added at </dict>.
            parent.entries.push_back({std::move(*parent.key), std::move(value)});
            // Moving out of the optional leaves it engaged, so without the reset the next <key>
            // would be refused as two in a row.
            parent.key.reset();
        }
    }

    const PropertyListLimits& limits_;
    XML_Parser parser_ = nullptr;
    std::optional<std::string> failure_;
    bool sawPlist_ = false;
    bool inPlist_ = false;
    std::vector<Container> containers_;
    // Set from a scalar's or key's start tag to its end tag; leafName_ keeps the tag name for
    // messages after this is reset.
    std::optional<Element> leaf_;
    std::string leafName_;
    std::string text_;
    std::optional<PropertyList> result_;
    std::size_t objects_ = 0;
    std::size_t decodedBytes_ = 0;
};

}  // namespace

Expected<PropertyList> parseXmlPropertyList(std::string_view bytes, const PropertyListLimits& limits) {
    return XmlPropertyList(limits).read(bytes);
}

}  // namespace tessamir
