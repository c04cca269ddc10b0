#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessamir {

class PropertyList;

// A point in time as property lists store it: seconds since 2001-01-01 00:00:00 UTC.
struct PropertyListDate {
    double secondsSince2001 = 0;

    // NaN equals NaN, so that a value read twice compares equal.
    friend bool operator==(const PropertyListDate& a, const PropertyListDate& b);
};

using PropertyListArray = std::vector<PropertyList>;
using PropertyListData = std::vector<std::uint8_t>;

// A dictionary with string keys that keeps its entries in insertion (file) order.
// Keys are unique. Lookup is a linear scan: property-list dictionaries are small, and
// the readers resolve duplicate keys of a file in O(n log n) when they build one.
class PropertyListDictionary {
public:
    struct Entry;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    PropertyListDictionary();
    PropertyListDictionary(const PropertyListDictionary& other);
    PropertyListDictionary(PropertyListDictionary&& other) noexcept;
    PropertyListDictionary& operator=(const PropertyListDictionary& other);
    PropertyListDictionary& operator=(PropertyListDictionary&& other) noexcept;
    ~PropertyListDictionary();

    const PropertyList* find(std::string_view key) const;
    PropertyList* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Replaces the value of an existing key in place, else appends the entry.
    void set(std::string key, PropertyList value);
    // Removes the key; false when it was absent.
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();
    const Entry& at(std::size_t index) const;

    // Builds a dictionary from entries in file order. A key given more than once keeps
    // its first position and takes its last value, as assigning them in turn would.
    static PropertyListDictionary fromEntries(std::vector<Entry> entries);

    // Same entries in the same order.
    friend bool operator==(const PropertyListDictionary& a, const PropertyListDictionary& b);

private:
    friend class PropertyList;
    std::vector<Entry> entries_;
};

// One value of a property list: dictionary, array, string (UTF-8), data, boolean,
// integer, real or date.
//
// Integers: property lists hold signed 64-bit integers, and binary lists can also hold
// unsigned values above INT64_MAX (encoded in 128 bits). Both are kept exactly:
// asInteger() gives the signed ones, asUnsignedInteger() the non-negative ones.
//
// Copying, comparing and destroying never recurse, so a value of any depth (one built
// in code, say) is safe to handle; the readers refuse input nested over their limit.
class PropertyList {
public:
    enum class Kind { dictionary, array, string, data, boolean, integer, real, date };

    // An empty dictionary.
    PropertyList() = default;
    PropertyList(PropertyListDictionary dictionary) : storage_(std::move(dictionary)) {}
    PropertyList(PropertyListArray array) : storage_(std::move(array)) {}
    PropertyList(std::string string) : storage_(std::move(string)) {}
    PropertyList(const char* string) : storage_(std::string(string)) {}
    PropertyList(PropertyListData data) : storage_(std::move(data)) {}
    PropertyList(PropertyListDate date) : storage_(date) {}

    static PropertyList boolean(bool value);
    static PropertyList integer(std::int64_t value);
    static PropertyList unsignedInteger(std::uint64_t value);
    static PropertyList real(double value);
    static PropertyList date(double secondsSince2001);

    PropertyList(const PropertyList& other);
    PropertyList(PropertyList&& other) noexcept = default;
    PropertyList& operator=(const PropertyList& other);
    PropertyList& operator=(PropertyList&& other) noexcept;
    ~PropertyList();

    Kind kind() const;
    bool isDictionary() const { return kind() == Kind::dictionary; }
    bool isArray() const { return kind() == Kind::array; }
    bool isString() const { return kind() == Kind::string; }
    bool isData() const { return kind() == Kind::data; }
    bool isContainer() const { return isDictionary() || isArray(); }

    // The value of the given kind, or nullptr / nothing when it is of another kind.
    const PropertyListDictionary* asDictionary() const { return std::get_if<PropertyListDictionary>(&storage_); }
    PropertyListDictionary* asDictionary() { return std::get_if<PropertyListDictionary>(&storage_); }
    const PropertyListArray* asArray() const { return std::get_if<PropertyListArray>(&storage_); }
    PropertyListArray* asArray() { return std::get_if<PropertyListArray>(&storage_); }
    const std::string* asString() const { return std::get_if<std::string>(&storage_); }
    const PropertyListData* asData() const { return std::get_if<PropertyListData>(&storage_); }
    std::optional<bool> asBoolean() const;
    // A signed integer; an unsigned one above INT64_MAX gives nothing.
    std::optional<std::int64_t> asInteger() const;
    // A non-negative integer.
    std::optional<std::uint64_t> asUnsignedInteger() const;
    std::optional<double> asReal() const;
    std::optional<PropertyListDate> asDate() const;

    // The value under key when this is a dictionary holding it, else nullptr.
    const PropertyList* find(std::string_view key) const;
    // Follows keys through nested dictionaries: find({"NSExtension", "NSExtensionAttributes"}).
    const PropertyList* find(std::initializer_list<std::string_view> keyPath) const;

    // Same kind and value; dictionaries compare their entries in order. Reals and dates
    // compare by value, with NaN equal to NaN.
    friend bool operator==(const PropertyList& a, const PropertyList& b);

private:
    struct UnsignedAboveInt64 {
        std::uint64_t value;
        friend bool operator==(const UnsignedAboveInt64&, const UnsignedAboveInt64&) = default;
    };
    struct Real {
        double value;
        friend bool operator==(const Real& a, const Real& b) {
            return a.value == b.value || (a.value != a.value && b.value != b.value);
        }
    };
    using Storage = std::variant<PropertyListDictionary, PropertyListArray, std::string, PropertyListData,
                                 bool, std::int64_t, UnsignedAboveInt64, Real, PropertyListDate>;

    explicit PropertyList(Storage storage) : storage_(std::move(storage)) {}
    // Moves every child of this container onto work and leaves the container empty.
    void moveChildrenTo(std::vector<PropertyList>& work);
    void releaseChildren() noexcept;
    static bool shallowEqual(const PropertyList& a, const PropertyList& b);

    Storage storage_;
};

struct PropertyListDictionary::Entry {
    std::string key;
    PropertyList value;

    friend bool operator==(const Entry&, const Entry&) = default;
};

inline std::size_t PropertyListDictionary::size() const { return entries_.size(); }
inline bool PropertyListDictionary::empty() const { return entries_.empty(); }
inline PropertyListDictionary::const_iterator PropertyListDictionary::begin() const { return entries_.begin(); }
inline PropertyListDictionary::const_iterator PropertyListDictionary::end() const { return entries_.end(); }
inline PropertyListDictionary::iterator PropertyListDictionary::begin() { return entries_.begin(); }
inline PropertyListDictionary::iterator PropertyListDictionary::end() { return entries_.end(); }
inline const PropertyListDictionary::Entry& PropertyListDictionary::at(std::size_t index) const {
    return entries_[index];
}

}  // namespace tessamir
