#include "platform/json.h"

#include <gtest/gtest.h>

#include <string>

namespace json_test {

using platform::Json;

namespace {

// Small objects are scanned, large ones indexed: either way a key is set once, in the order it
// came first, and setting it again replaces its value in place.
TEST(Json, ObjectsKeepFirstOrderAndReplaceInPlaceAtAnySize) {
    for (int size : {3, 15, 16, 17, 1000}) {
        SCOPED_TRACE(size);
        Json o = Json::object();
        for (int i = 0; i < size; ++i) o.set("k" + std::to_string(i), i);
        for (int i = 0; i < size; i += 2) o.set("k" + std::to_string(i), -i);
        ASSERT_EQ(o.members().size(), static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(o.members()[i].first, "k" + std::to_string(i));
            const Json* v = o.find("k" + std::to_string(i));
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->asNumber(), i % 2 ? i : -i);
        }
        EXPECT_EQ(o.find("k" + std::to_string(size)), nullptr);

        Json copy = o;  // a copy finds its own members
        copy.set("k1", "x");
        EXPECT_EQ(copy.find("k1")->asString(), "x");
        EXPECT_EQ(o.find("k1")->asNumber(), 1);
        EXPECT_EQ(copy.members().size(), o.members().size());
    }
    Json small = Json::object();
    small.set("b", 1).set("a", true).set("b", "two");
    EXPECT_EQ(small.dump(), R"({"b": "two", "a": true})");
}

}  // namespace

}  // namespace json_test
