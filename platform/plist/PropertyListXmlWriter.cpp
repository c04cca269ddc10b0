/*
 * Writes a PropertyList as XML text into one string. XmlWriter walks the value with its own stack
 * of open containers: begin writes a scalar at once or opens a container, and the loop in write
 * then emits the children one by one and the closing tag. scalar formats each kind of value, and
 * escaped handles the text of strings and keys. The first problem is kept in error_, which ends
 * the loop and is returned in place of the text.
 */
#include "platform/plist/PropertyListXmlWriter.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/plist/PropertyListFormat.h"
#include "platform/plist/PropertyListReader.h"
#include "platform/Utf8.h"

namespace tessamir {

namespace {

constexpr std::string_view kPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kEpilogue = "</plist>\n";
// A multiple of four, so each full line holds whole base64 groups: 76 characters carry 57 bytes.
constexpr std::size_t kBase64LineLength = 76;
// What the readers take back; deeper nesting would also make the indentation quadratic.
const std::size_t kMaxDepth = PropertyListLimits{}.maxDepth;

Error cannotWrite(const std::string& reason) {
    return Error{kPropertyListErrorDomain, 0, "cannot be written as an XML property list: " + reason};
}

// Pads to at least four hexadecimal digits: 1 becomes "U+0001". Eight digits, the prefix and the
// terminator still fit in the buffer.
std::string codePointName(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

class XmlWriter {
public:
    Expected<std::string> write(const PropertyList& root) {
        out_.append(kPrologue);
        // An open container and the index of its next child. The pointer refers into the caller's
        // value, which must stay unchanged while write runs.
        struct Frame {
            const PropertyList* container;
            std::size_t next;
        };
        std::vector<Frame> stack;
        // Opens a container (pushing it) or writes a scalar, at the given depth.
        const auto begin = [&](const PropertyList& value, std::size_t depth) {
            // Only containers count towards the depth, so a scalar inside the 512th level is still
            // written. An empty container counts too, although it is never pushed, because the XML
            // reader counts it the same way.
            if (value.isContainer() && stack.size() + 1 > kMaxDepth)
                return fail("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            indent(depth);
            if (const PropertyListArray* array = value.asArray()) {
                if (array->empty()) {
                    out_ += "<array/>\n";
                } else {
                    out_ += "<array>\n";
                    // Only the opening tag is written here; the loop below writes the children and
                    // the closing tag. Empty containers are complete already and need no frame.
                    stack.push_back({&value, 0});
                }
            } else if (const PropertyListDictionary* dictionary = value.asDictionary()) {
                if (dictionary->empty()) {
                    out_ += "<dict/>\n";
                } else {
                    out_ += "<dict>\n";
                    stack.push_back({&value, 0});
                }
            } else {
                scalar(value, depth);
            }
        };

        begin(root, 0);
        // A scalar or empty root leaves the stack empty, so the loop is skipped.
        while (!stack.empty() && !error_) {
            // The number of open containers is also the indentation of their children: those of
            // the root get one tab, and a closing tag gets one less, level with its opening tag.
            const std::size_t depth = stack.size();
            Frame& frame = stack.back();
            const PropertyList& container = *frame.container;
            if (const PropertyListArray* array = container.asArray()) {
                if (frame.next < array->size()) {
                    // next must advance before begin runs, since begin may push and reallocate the
                    // stack, which leaves frame dangling. The continue fetches the top frame
                    // afresh.
                    begin((*array)[frame.next++], depth);
                    continue;
                }
                stack.pop_back();
                indent(depth - 1);
                out_ += "</array>\n";
            } else {
                // begin pushes only arrays and dictionaries, so a container that is not an array
                // is a dictionary.
                const PropertyListDictionary& dictionary = *container.asDictionary();
                if (frame.next < dictionary.size()) {
                    // Key and value are written in one step, in the order at gives them; if the
                    // value is a container, its children follow in later rounds before the next
                    // key.
                    const PropertyListDictionary::Entry& entry = dictionary.at(frame.next++);
                    indent(depth);
                    out_ += "<key>";
                    escaped(entry.key);
                    out_ += "</key>\n";
                    begin(entry.value, depth);
                    continue;
                }
                stack.pop_back();
                indent(depth - 1);
                out_ += "</dict>\n";
            }
        }
        if (error_) return *error_;
        out_.append(kEpilogue);
        return std::move(out_);
    }

private:
    void indent(std::size_t depth) { out_.append(depth, '\t'); }

    // Records the first reason without unwinding: the current step may still append to out_, but
    // the loop then ends and write returns the error, not the partial text.
    void fail(const std::string& reason) {
        if (!error_) error_ = cannotWrite(reason);
    }

    // Text content: & < > escaped, and a carriage return as a character reference (a
    // parser would turn a literal one into a line feed).
    void escaped(std::string_view text) {
        // Checked up front for the whole text, so decodeAt below meets only complete sequences.
        if (!utf8::isValid(text)) return fail("a string is not valid UTF-8");
        std::size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                char32_t codePoint;
                const std::size_t length = utf8::decodeAt(text, i, codePoint);
                // Both are valid UTF-8 and pass the check above, yet XML 1.0 excludes them.
                if (codePoint == 0xFFFE || codePoint == 0xFFFF)
                    return fail("a string holds " + codePointName(codePoint) + ", which XML cannot carry");
                out_.append(text.substr(i, length));
                i += length;
                continue;
            }
            switch (c) {
            case '&': out_ += "&amp;"; break;
            case '<': out_ += "&lt;"; break;
            // XML forbids the sequence "]]>" in text, so > is escaped wherever it occurs.
            case '>': out_ += "&gt;"; break;
            case '\r': out_ += "&#13;"; break;
            case '\t':
            case '\n': out_ += static_cast<char>(c); break;
            default:
                // Tab, line feed and carriage return were handled above; the other characters
                // below U+0020 cannot appear in XML 1.0, not even as references.
                if (c < 0x20) return fail("a string holds " + codePointName(c) + ", which XML cannot carry");
                out_ += static_cast<char>(c);
            }
            ++i;
        }
    }

    void scalar(const PropertyList& value, std::size_t depth) {
        switch (value.kind()) {
        case PropertyList::Kind::string:
            out_ += "<string>";
            escaped(*value.asString());
            out_ += "</string>\n";
            return;
        case PropertyList::Kind::data: {
            out_ += "<data>\n";
            const std::string encoded = plist_format::encodeBase64(*value.asData());
            // The last append takes just what is left: 100 bytes encode to 136 characters, in
            // lines of 76 and 60. Empty data gives the two tags with no line between them.
            for (std::size_t i = 0; i < encoded.size(); i += kBase64LineLength) {
                indent(depth);
                out_.append(encoded, i, kBase64LineLength);
                out_ += '\n';
            }
            indent(depth);
            out_ += "</data>\n";
            return;
        }
        case PropertyList::Kind::boolean:
            out_ += *value.asBoolean() ? "<true/>\n" : "<false/>\n";
            return;
        case PropertyList::Kind::integer: {
            // The longest values, -9223372036854775808 and 18446744073709551615, take 20
            // characters.
            char buffer[24];
            const auto signedValue = value.asInteger();
            // The unsigned accessor is read only when there is no signed value.
            const auto result = signedValue ? std::to_chars(buffer, buffer + sizeof buffer, *signedValue)
                                            : std::to_chars(buffer, buffer + sizeof buffer, *value.asUnsignedInteger());
            out_ += "<integer>";
            out_.append(buffer, result.ptr);
            out_ += "</integer>\n";
            return;
        }
        case PropertyList::Kind::real: {
            const double real = *value.asReal();
            out_ += "<real>";
            if (std::isnan(real)) {
                out_ += "nan";
            } else if (std::isinf(real)) {
                // Written as words the XML reader accepts: parseReal strips the sign and matches
                // "infinity".
                out_ += real > 0 ? "+infinity" : "-infinity";
            } else {
                char buffer[32];
                // Without a precision, to_chars gives the shortest text that reads back as the
                // same double, so 0.1 is written as "0.1". The longest such text has 24
                // characters.
                const auto result = std::to_chars(buffer, buffer + sizeof buffer, real);
                out_.append(buffer, result.ptr);
            }
            out_ += "</real>\n";
            return;
        }
        case PropertyList::Kind::date: {
            const std::optional<std::string> text = plist_format::formatDate(value.asDate()->secondsSince2001);
            if (!text) return fail("a date lies outside the years 0001 to 9999");
            out_ += "<date>";
            out_ += *text;
            out_ += "</date>\n";
            return;
        }
        // begin handles containers itself and never passes them here.
        case PropertyList::Kind::dictionary:
        case PropertyList::Kind::array: return;
        }
    }

    std::string out_;
    std::optional<Error> error_;
};

}  // namespace

Expected<std::string> writeXmlPropertyList(const PropertyList& value) { return XmlWriter().write(value); }

}  // namespace tessamir
