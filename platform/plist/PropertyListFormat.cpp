/*
 * Converts dates and binary data to and from their text forms, and builds the error for input that
 * is not a property list. Dates go through a count of days since 1970, with plain integer
 * arithmetic and no use of the C library's time zone functions, and are then shifted to seconds
 * since 2001. The base64 pair works on groups of four characters and three bytes. Malformed text
 * or a date out of range gives an empty optional, not an error, so the caller decides what to
 * report.
 */
#include "platform/plist/PropertyListFormat.h"

#include <cmath>

namespace tessamir::plist_format {

namespace {

// 11323 days of 86400 seconds.
constexpr std::int64_t kSecondsFrom1970To2001 = 978307200;

// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's era arithmetic).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years, where C++ would round
    // toward zero.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 2001-01-01 the year becomes 2000, the era 5 and the day of the era 306: 730485 + 306 -
    // 719468 = 11323.
    return era * 146097 + dayOfEra - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil, through the same March-based years. 11323 gives era 5, day 306 and
// shifted month 10, which is January 1 of 2001.
Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days before the division by 365; the last one keeps the
    // era's final day, 146096, in year 399 instead of 400.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; parseDate checks that before it calls.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly `digits` decimal digits at text[pos].
std::optional<unsigned> digitsAt(std::string_view text, std::size_t pos, std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // There is no length check here, so the caller must make sure that pos + digits lies
        // within the text.
        const char c = text[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// Fills the buffer from the right, which pads with zeros: 7 in 2 digits is "07". The value must
// not be negative, and at most 8 digits fit.
void appendDigits(std::string& out, std::int64_t value, int digits) {
    char buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(digits));
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// readPropertyListFile looks for this exact prefix to put the path after it, so the two texts must
// change together.
Error notAPropertyList(std::string_view reason) {
    return Error{kPropertyListErrorDomain, 0, "not a property list: " + std::string(reason)};
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimXmlSpace(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parseDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    const auto second = digitsAt(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The order matters: the month is known to be valid by the time daysInMonth uses it. A leap
    // second, written as 60, is refused.
    if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    const std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    return static_cast<double>(seconds - kSecondsFrom1970To2001);
}

std::optional<std::string> formatDate(double secondsSince2001) {
    // Year 9999 ends about 2.5e11 seconds after 2001; anything beyond 1e12 is out anyway
    // and would not fit the integer arithmetic below.
    if (!std::isfinite(secondsSince2001) || std::fabs(secondsSince2001) > 1e12) return std::nullopt;
    // Rounding down, not toward zero, keeps times before 2001 in the right second: -0.5 becomes
    // 2000-12-31T23:59:59Z.
    const std::int64_t seconds = static_cast<std::int64_t>(std::floor(secondsSince2001)) + kSecondsFrom1970To2001;
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Before 1970 the division leaves a negative remainder. -1 second gives day 0 and -1,
    // corrected to day -1 and 86399.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const Civil civil = civilFromDays(days);
    if (civil.year < 1 || civil.year > 9999) return std::nullopt;
    std::string out;
    out.reserve(20);
    appendDigits(out, civil.year, 4);
    out += '-';
    appendDigits(out, civil.month, 2);
    out += '-';
    appendDigits(out, civil.day, 2);
    out += 'T';
    appendDigits(out, secondOfDay / 3600, 2);
    out += ':';
    appendDigits(out, secondOfDay / 60 % 60, 2);
    out += ':';
    appendDigits(out, secondOfDay % 60, 2);
    out += 'Z';
    return out;
}

std::optional<PropertyListData> decodeBase64(std::string_view text) {
    PropertyListData out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    std::size_t pending = 0;  // sextets in `bits`
    std::size_t sextets = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64Value(c);
        // A character outside the alphabet, or data after a '=', ends the decoding.
        if (value < 0 || padding > 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        ++sextets;
        if (++pending == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            pending = 0;
        }
    }
    // A single leftover sextet has 6 bits, too few for a byte.
    if (pending == 1) return std::nullopt;
    // Padding may be left out, but if present it must complete the last group: "TQ" and "TQ=="
    // pass, "TQ=" doesn't.
    if (padding > 0 && (padding > 2 || (sextets + padding) % 4 != 0)) return std::nullopt;
    // Two sextets carry 12 bits, one byte and 4 spare bits; three carry 18, two bytes and 2 spare.
    // "TQ" is 19 and 16, so 1232 >> 4 = 77, the letter M.
    if (pending == 2) {
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (pending == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

std::string encodeBase64(const PropertyListData& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t bits = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kBase64Alphabet[bits >> 18];
        out += kBase64Alphabet[(bits >> 12) & 63];
        out += kBase64Alphabet[(bits >> 6) & 63];
        out += kBase64Alphabet[bits & 63];
    }
    if (const std::size_t rest = data.size() - i; rest > 0) {
        // The leftover bytes sit at the top of the 24-bit group with zeros below. One byte yields
        // two characters and "==", two yield three and "=".
        std::uint32_t bits = std::uint32_t{data[i]} << 16;
        if (rest == 2) bits |= std::uint32_t{data[i + 1]} << 8;
        out += kBase64Alphabet[bits >> 18];
        out += kBase64Alphabet[(bits >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(bits >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace tessamir::plist_format
