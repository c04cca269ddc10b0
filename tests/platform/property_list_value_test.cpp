/*
 * Pins down how property list values behave in memory, with no reader or writer involved. The
 * tests cover access by kind, lookup along key paths, the order and replacement rules of
 * dictionaries, and equality. The last two guard assignment and destruction: a value may be
 * assigned from a part of itself, and copying, comparing and releasing one must not use stack in
 * proportion to its depth.
 */
#include "platform/plist/PropertyList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/platform/PropertyListTestSupport.h"

namespace tessamir {
namespace {

using testing::array;
using testing::data;
using testing::dict;

TEST(PropertyListValue, AccessorsAnswerOnlyForTheirKind) {
    const PropertyList values[] = {
        dict({{"a", "b"}}),         array({"x"}),           PropertyList("text"),
        data({1, 2}),               PropertyList::boolean(true), PropertyList::integer(-7),
        PropertyList::real(2.5),    PropertyList::date(10),
    };
    // Each accessor must answer for its own kind and stay empty for the other seven. The find
    // check relies on the one dictionary in the table holding the key a; a second dictionary
    // without it would fail.
    for (const PropertyList& v : values) {
        const PropertyList::Kind k = v.kind();
        EXPECT_EQ(v.asDictionary() != nullptr, k == PropertyList::Kind::dictionary);
        EXPECT_EQ(v.asArray() != nullptr, k == PropertyList::Kind::array);
        EXPECT_EQ(v.asString() != nullptr, k == PropertyList::Kind::string);
        EXPECT_EQ(v.asData() != nullptr, k == PropertyList::Kind::data);
        EXPECT_EQ(v.asBoolean().has_value(), k == PropertyList::Kind::boolean);
        EXPECT_EQ(v.asInteger().has_value(), k == PropertyList::Kind::integer);
        EXPECT_EQ(v.asReal().has_value(), k == PropertyList::Kind::real);
        EXPECT_EQ(v.asDate().has_value(), k == PropertyList::Kind::date);
        EXPECT_EQ(v.find("a") != nullptr, k == PropertyList::Kind::dictionary);
    }
    // These indexes follow the order of the table above, so a value added in the middle shifts
    // them.
    EXPECT_EQ(*values[2].asString(), "text");
    EXPECT_EQ(*values[5].asInteger(), -7);
    EXPECT_FALSE(values[5].asUnsignedInteger());
    EXPECT_EQ(values[7].asDate()->secondsSince2001, 10);
}

TEST(PropertyListValue, UnsignedIntegersAboveInt64MaxAreKeptExactly) {
    const PropertyList big = PropertyList::unsignedInteger(std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(big.kind(), PropertyList::Kind::integer);
    EXPECT_EQ(*big.asUnsignedInteger(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_FALSE(big.asInteger());
    // Values that fit a signed integer are one and the same value however they were made.
    EXPECT_EQ(PropertyList::unsignedInteger(42), PropertyList::integer(42));
    EXPECT_EQ(*PropertyList::integer(42).asUnsignedInteger(), 42u);
    // 2^63 and INT64_MIN share the same 64 bits, so equality has to take the sign into account.
    EXPECT_NE(PropertyList::unsignedInteger(std::uint64_t{1} << 63), PropertyList::integer(INT64_MIN));
}

TEST(PropertyListValue, FindFollowsAKeyPathThroughDictionariesOnly) {
    const PropertyList info = testing::extensionInfoPlist(1);
    const PropertyList* types = info.find({"NSExtension", "NSExtensionAttributes", "QLSupportedContentTypes"});
    ASSERT_NE(types, nullptr);
    ASSERT_TRUE(types->asArray());
    EXPECT_EQ(*(*types->asArray())[0].asString(), "net.daringfireball.markdown");
    // The key exists, but one level down under NSExtension; a path starts at the value itself and
    // is not searched for deeper.
    EXPECT_EQ(info.find({"NSExtensionAttributes"}), nullptr);
    EXPECT_EQ(info.find({"CFBundleIdentifier", "x"}), nullptr);  // a string is not a dictionary
    // An empty path gives the value itself, the same object and not a copy.
    EXPECT_EQ(info.find({}), &info);
}

TEST(PropertyListValue, DictionaryKeepsInsertionOrderAndReplacesInPlace) {
    PropertyListDictionary d;
    d.set("b", "1");
    d.set("a", "2");
    d.set("c", "3");
    d.set("a", "replaced");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.at(0).key, "b");
    EXPECT_EQ(d.at(1).key, "a");
    EXPECT_EQ(*d.at(1).value.asString(), "replaced");
    EXPECT_TRUE(d.erase("b"));
    EXPECT_FALSE(d.erase("b"));
    EXPECT_EQ(d.at(0).key, "a");
    EXPECT_FALSE(d.contains("b"));
}

TEST(PropertyListValue, RepeatedKeysKeepTheirFirstPositionAndLastValue) {
    // x is given 1, 3 and 6 and y is given 2 and 5, so the result is x = 6, y = 5, z = 4, in order
    // of first appearance.
    const PropertyListDictionary d = PropertyListDictionary::fromEntries(
        {{"x", "1"}, {"y", "2"}, {"x", "3"}, {"z", "4"}, {"y", "5"}, {"x", "6"}});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d.at(0).key, "x");
    EXPECT_EQ(*d.at(0).value.asString(), "6");
    EXPECT_EQ(d.at(1).key, "y");
    EXPECT_EQ(*d.at(1).value.asString(), "5");
    EXPECT_EQ(d.at(2).key, "z");
}

TEST(PropertyListValue, EqualityComparesKindValueAndOrder) {
    // IEEE comparison makes NaN unequal to itself, so these need a rule of their own; without it a
    // list with a NaN would differ from its own copy.
    EXPECT_EQ(PropertyList::real(std::nan("")), PropertyList::real(std::nan("")));
    EXPECT_EQ(PropertyList::date(std::nan("")), PropertyList::date(std::nan("")));
    EXPECT_NE(PropertyList::real(1), PropertyList::integer(1));
    EXPECT_NE(PropertyList::date(1), PropertyList::real(1));
    EXPECT_NE(PropertyList("abc"), data({'a', 'b', 'c'}));
    EXPECT_NE(dict({{"a", "1"}, {"b", "2"}}), dict({{"b", "2"}, {"a", "1"}}));
    EXPECT_NE(array({"1", array({})}), array({"1", dict({})}));
    EXPECT_EQ(testing::extensionInfoPlist(3), testing::extensionInfoPlist(3));
    EXPECT_NE(testing::extensionInfoPlist(3), testing::extensionInfoPlist(4));
}

TEST(PropertyListValue, AssigningADescendantToItsAncestorKeepsTheDescendant) {
    PropertyList v = array({array({array({"leaf"})})});
    // The source lives inside the value being replaced, so assignment has to take hold of it
    // before releasing the old content. The outermost array goes and [["leaf"]] remains.
    v = std::move((*v.asArray())[0]);
    EXPECT_EQ(v, array({array({"leaf"})}));
    PropertyList w = dict({{"k", array({"x"})}});
    w = *w.find("k");  // copy from inside itself
    EXPECT_EQ(w, array({"x"}));
}

// A chain nested far deeper than any reader accepts, alternating arrays and dictionaries.
PropertyList deepValue(std::size_t depth) {
    // Even rounds wrap in an array and odd ones in a dictionary, so deepValue(2) is {"k": [1]}.
    PropertyList value = PropertyList::integer(1);
    for (std::size_t i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            PropertyListArray wrapper;
            wrapper.push_back(std::move(value));
            value = PropertyList(std::move(wrapper));
        } else {
            PropertyListDictionary wrapper;
            wrapper.set("k", std::move(value));
            value = PropertyList(std::move(wrapper));
        }
    }
    return value;
}

TEST(PropertyListValue, AVeryDeepValueIsCopiedComparedAndDestroyedWithoutRecursion) {
    constexpr std::size_t kDepth = 500'000;
    PropertyList original = deepValue(kDepth);
    PropertyList copy = original;
    // The comparison sits inside EXPECT_TRUE because a failed EXPECT_EQ would try to print both
    // values.
    EXPECT_TRUE(copy == original);

    // Change the innermost value of the copy: the two now differ.
    PropertyList* node = &copy;
    while (node->isContainer())
        node = node->asArray() ? &(*node->asArray())[0] : node->asDictionary()->find("k");
    *node = PropertyList::integer(2);
    // This also fails if copy and original shared the innermost node, since both would then have
    // changed.
    EXPECT_FALSE(copy == original);

    PropertyList assigned;
    assigned = original;
    assigned = deepValue(kDepth);  // the previous deep content is released here
    // original, copy and assigned are destroyed at the end of the test.
}

}  // namespace
}  // namespace tessamir
