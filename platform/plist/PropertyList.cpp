/*
 * Implements the property list value and its ordered dictionary: building, looking up, copying,
 * comparing and releasing them. A value is one variant; its first two alternatives, dictionary and
 * array, hold further values and so form a tree. Copying, equality and destruction each walk that
 * tree with a work list on the heap instead of calling themselves, so depth costs heap memory and
 * not call stack. The dictionary keeps its keys unique through set() and fromEntries(), and its
 * entry order counts in comparisons.
 */
#include "platform/plist/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace tessamir {

namespace {

// NaN is unequal even to itself under ==, so the second test is needed for a date to equal its own
// copy. 0.0 and -0.0 count as equal.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

bool operator==(const PropertyListDate& a, const PropertyListDate& b) {
    return sameNumber(a.secondsSince2001, b.secondsSince2001);
}

// --- dictionary ---

PropertyListDictionary::PropertyListDictionary() = default;
// The special members are defined here and not in the class because Entry, which contains a
// PropertyList, is still incomplete where the header declares the dictionary.
PropertyListDictionary::PropertyListDictionary(const PropertyListDictionary& other) = default;
PropertyListDictionary::PropertyListDictionary(PropertyListDictionary&& other) noexcept = default;
PropertyListDictionary& PropertyListDictionary::operator=(const PropertyListDictionary& other) = default;
PropertyListDictionary& PropertyListDictionary::operator=(PropertyListDictionary&& other) noexcept = default;
PropertyListDictionary::~PropertyListDictionary() = default;

// The pointer leads into entries_, so a later set() or erase() on this dictionary can invalidate
// it.
const PropertyList* PropertyListDictionary::find(std::string_view key) const {
    for (const Entry& entry : entries_)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

PropertyList* PropertyListDictionary::find(std::string_view key) {
    for (Entry& entry : entries_)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

// Looking the key up first is what keeps keys unique; a bare append would leave a second entry
// that find() could not reach.
void PropertyListDictionary::set(std::string key, PropertyList value) {
    if (PropertyList* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
}

bool PropertyListDictionary::erase(std::string_view key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.key == key; });
    if (it == entries_.end()) return false;
    // Later entries move up by one, so the order of the rest is kept.
    entries_.erase(it);
    return true;
}

// Example: a=1, b=2, a=3 sorts to positions 0, 2, 1. Positions 0 and 2 form a run, so entry 0
// takes the value 3 and position 2 is dropped, which leaves a=3, b=2.
PropertyListDictionary PropertyListDictionary::fromEntries(std::vector<Entry> entries) {
    PropertyListDictionary dictionary;
    if (entries.size() > 1) {
        // Sort positions by key (stable: equal keys stay in file order) to find repeats.
        std::vector<std::size_t> order(entries.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return entries[a].key < entries[b].key;
        });
        std::vector<bool> dropped(entries.size(), false);
        bool anyDropped = false;
        // i is the start of a run of equal keys and j one past its end. Only values are moved in
        // this loop; the keys must stay intact because later comparisons still read them.
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i + 1;
            while (j < order.size() && entries[order[j]].key == entries[order[i]].key) ++j;
            if (j - i > 1) {
                // The first position keeps the last value.
                entries[order[i]].value = std::move(entries[order[j - 1]].value);
                for (std::size_t k = i + 1; k < j; ++k) dropped[order[k]] = true;
                anyDropped = true;
            }
            i = j;
        }
        // Without repeats the vector goes on unchanged and nothing is rebuilt.
        if (anyDropped) {
            std::vector<Entry> kept;
            kept.reserve(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (!dropped[i]) kept.push_back(std::move(entries[i]));
            entries = std::move(kept);
        }
    }
    dictionary.entries_ = std::move(entries);
    return dictionary;
}

bool operator==(const PropertyListDictionary& a, const PropertyListDictionary& b) {
    return a.entries_ == b.entries_;
}

// --- value ---

PropertyList PropertyList::boolean(bool value) { return PropertyList(Storage(value)); }

PropertyList PropertyList::integer(std::int64_t value) { return PropertyList(Storage(value)); }

// Values up to INT64_MAX are stored as signed, so each integer has one representation. Without
// this, unsignedInteger(5) would differ from integer(5), because shallowEqual() compares the
// variant index first. 2^63 is the smallest value that takes the unsigned alternative.
PropertyList PropertyList::unsignedInteger(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return integer(static_cast<std::int64_t>(value));
    return PropertyList(Storage(UnsignedAboveInt64{value}));
}

PropertyList PropertyList::real(double value) { return PropertyList(Storage(Real{value})); }

PropertyList PropertyList::date(double secondsSince2001) {
    return PropertyList(Storage(PropertyListDate{secondsSince2001}));
}

// The numbers are positions in the Storage variant, so reordering its alternatives means changing
// this switch, and the destructor too, which takes indexes 0 and 1 for the containers. Both
// integer alternatives report the same kind.
PropertyList::Kind PropertyList::kind() const {
    switch (storage_.index()) {
    case 0: return Kind::dictionary;
    case 1: return Kind::array;
    case 2: return Kind::string;
    case 3: return Kind::data;
    case 4: return Kind::boolean;
    case 5:
    case 6: return Kind::integer;
    case 7: return Kind::real;
    default: return Kind::date;
    }
}

std::optional<bool> PropertyList::asBoolean() const {
    if (const bool* value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyList::asInteger() const {
    if (const std::int64_t* value = std::get_if<std::int64_t>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<std::uint64_t> PropertyList::asUnsignedInteger() const {
    if (const std::int64_t* value = std::get_if<std::int64_t>(&storage_)) {
        // A cast would turn -1 into 2^64 - 1, so negative values give nothing.
        if (*value < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*value);
    }
    if (const UnsignedAboveInt64* value = std::get_if<UnsignedAboveInt64>(&storage_)) return value->value;
    return std::nullopt;
}

// No conversion takes place: an integer 1 gives nothing here, just as a real 1.0 gives nothing
// from asInteger().
std::optional<double> PropertyList::asReal() const {
    if (const Real* value = std::get_if<Real>(&storage_)) return value->value;
    return std::nullopt;
}

std::optional<PropertyListDate> PropertyList::asDate() const {
    if (const PropertyListDate* value = std::get_if<PropertyListDate>(&storage_)) return *value;
    return std::nullopt;
}

const PropertyList* PropertyList::find(std::string_view key) const {
    const PropertyListDictionary* dictionary = asDictionary();
    return dictionary ? dictionary->find(key) : nullptr;
}

// An empty path gives this value itself. A step that meets a missing key or a value that is no
// dictionary ends the search with nullptr.
const PropertyList* PropertyList::find(std::initializer_list<std::string_view> keyPath) const {
    const PropertyList* current = this;
    for (std::string_view key : keyPath) {
        current = current->find(key);
        if (!current) return nullptr;
    }
    return current;
}

// --- copying, comparing and destroying without recursion ---

void PropertyList::moveChildrenTo(std::vector<PropertyList>& work) {
    // Only containers need the work list; scalars have no depth and are destroyed by clear(). The
    // moved-from containers left behind are empty, so clearing them goes no deeper.
    if (PropertyListArray* array = asArray()) {
        for (PropertyList& child : *array)
            if (child.isContainer()) work.push_back(std::move(child));
        array->clear();
    } else if (PropertyListDictionary* dictionary = asDictionary()) {
        for (PropertyListDictionary::Entry& entry : dictionary->entries_)
            if (entry.value.isContainer()) work.push_back(std::move(entry.value));
        dictionary->entries_.clear();
    }
}

void PropertyList::releaseChildren() noexcept {
    // Children are moved onto a work list before their parent goes, so every value is
    // destroyed with empty containers and no destructor calls another one deeply.
    std::vector<PropertyList> work;
    moveChildrenTo(work);
    while (!work.empty()) {
        // The item is taken out before its children are pushed, since growing the vector would
        // invalidate a reference to its last element. When the item goes at the end of the turn,
        // its own container is already empty.
        PropertyList item = std::move(work.back());
        work.pop_back();
        item.moveChildrenTo(work);
    }
}

PropertyList::~PropertyList() {
    // Indexes 0 and 1 are the dictionary and the array; other values have no children to release.
    if (storage_.index() <= 1) releaseChildren();
}

// Starts as an empty dictionary and is then filled from the work list, each item of which pairs a
// source value with the place that receives its copy.
PropertyList::PropertyList(const PropertyList& other) {
    struct Pending {
        const PropertyList* from;
        PropertyList* to;
    };
    std::vector<Pending> work{{&other, this}};
    while (!work.empty()) {
        const Pending next = work.back();
        work.pop_back();
        if (const PropertyListArray* array = next.from->asArray()) {
            // Placeholders first: the vector is never resized again, so the pointers to
            // its elements stay valid until they are filled.
            next.to->storage_ = PropertyListArray(array->size());
            PropertyListArray& target = *next.to->asArray();
            for (std::size_t i = 0; i < array->size(); ++i) work.push_back({&(*array)[i], &target[i]});
        } else if (const PropertyListDictionary* dictionary = next.from->asDictionary()) {
            // Keys are copied at once and the values left as empty placeholders. The vector gets
            // its full size here, before pointers to its elements are taken.
            PropertyListDictionary copy;
            copy.entries_.resize(dictionary->entries_.size());
            for (std::size_t i = 0; i < copy.entries_.size(); ++i)
                copy.entries_[i].key = dictionary->entries_[i].key;
            next.to->storage_ = std::move(copy);
            // The pointers are taken from the dictionary in its final place, after the move into
            // storage_.
            auto& targetEntries = next.to->asDictionary()->entries_;
            for (std::size_t i = 0; i < targetEntries.size(); ++i)
                work.push_back({&dictionary->entries_[i].value, &targetEntries[i].value});
        } else {
            // Only scalars get here. Copying a container's storage this way would call this
            // constructor for its children and so recurse.
            next.to->storage_ = next.from->storage_;
        }
    }
}

PropertyList& PropertyList::operator=(const PropertyList& other) {
    // The full copy exists before the old content is touched, so other may be a part of this
    // value, and a copy that throws leaves this value unchanged.
    if (this != &other) *this = PropertyList(other);
    return *this;
}

PropertyList& PropertyList::operator=(PropertyList&& other) noexcept {
    if (this != &other) {
        // The old content is released after other has been taken, and iteratively, even
        // when other lives inside it.
        PropertyList old(std::move(*this));
        // Moving an array or dictionary hands over its buffer, so a child of the old value keeps
        // its address inside old and other is still valid here. In v = std::move(*v.find("x")) the
        // child is taken first and the rest goes with old.
        storage_ = std::move(other.storage_);
    }
    return *this;
}

// Compares all but the values inside a container: kind, array length, and dictionary keys in
// order. The children are left to operator==.
bool PropertyList::shallowEqual(const PropertyList& a, const PropertyList& b) {
    if (a.storage_.index() != b.storage_.index()) return false;
    if (const PropertyListArray* array = a.asArray()) return array->size() == b.asArray()->size();
    if (const PropertyListDictionary* dictionary = a.asDictionary()) {
        const auto& left = dictionary->entries_;
        const auto& right = b.asDictionary()->entries_;
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i].key != right[i].key) return false;
        return true;
    }
    // Containers have returned above, so the variant comparison sees scalars only and cannot
    // recurse.
    return a.storage_ == b.storage_;
}

bool operator==(const PropertyList& a, const PropertyList& b) {
    std::vector<std::pair<const PropertyList*, const PropertyList*>> work{{&a, &b}};
    while (!work.empty()) {
        const auto [left, right] = work.back();
        work.pop_back();
        // This must come before the children are paired: it establishes equal kinds and sizes,
        // without which the dereferences and indexes below would be invalid.
        if (!PropertyList::shallowEqual(*left, *right)) return false;
        if (const PropertyListArray* array = left->asArray()) {
            const PropertyListArray& other = *right->asArray();
            for (std::size_t i = 0; i < array->size(); ++i) work.emplace_back(&(*array)[i], &other[i]);
        } else if (const PropertyListDictionary* dictionary = left->asDictionary()) {
            const PropertyListDictionary& other = *right->asDictionary();
            for (std::size_t i = 0; i < other.size(); ++i)
                work.emplace_back(&dictionary->at(i).value, &other.at(i).value);
        }
    }
    return true;
}

}  // namespace tessamir
