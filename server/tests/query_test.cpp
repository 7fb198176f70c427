/*
 * Checks the query-string helpers: percent decoding, splitting a query into ordered key and value
 * pairs, and the rules for names and counts. The tests built as tables print the input beside a
 * mismatch, so a new rule usually needs just another row. Tests of the length and pair bounds
 * build their input from the constants in scores, so they follow when a bound changes.
 */
#include "query.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace query_test {

using scores::isValidName;
using scores::parseCount;
using scores::percentDecode;
using scores::Query;

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"John%20Doe", "John Doe"},
        {"a+b", "a b"},  // form encoders write a blank as "+"
        {"%2B%26%3d", "+&="},
        {"J%C3%B6rg", "J\xc3\xb6rg"},
        {"%00", std::string(1, '\0')},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"abc%", std::nullopt},
        {"%zz", std::nullopt},
        {"%4g", std::nullopt},
        {"%%41", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.in), c.out) << c.in;
}

TEST(PercentDecode, StopsAtTheLimitCountedInDecodedBytes) {
    // Nine characters decode to three bytes, so a limit of 3 admits them. A fourth byte refuses
    // the whole value; it is not cut to "ABC".
    EXPECT_EQ(percentDecode("%41%42%43", 3), "ABC");
    EXPECT_EQ(percentDecode("%41%42%43%44", 3), std::nullopt);
    EXPECT_EQ(percentDecode(std::string(scores::maxValueLength + 1, 'a')), std::nullopt);
}

TEST(QueryParse, KeepsOrderDecodesAndRefusesWhatCouldMislead) {
    // "%26" turns into "&" only after the split, so it stays inside the name. The empty piece
    // between "&&" yields no pair, which leaves four.
    auto q = Query::parse("name=J%C3%B6rg%20%26%20Co&nameold=&flag&&score=12");
    ASSERT_TRUE(q);
    ASSERT_EQ(q->pairs().size(), 4u);
    EXPECT_EQ(q->get("name"), "J\xc3\xb6rg & Co");
    EXPECT_EQ(q->get("nameold"), "");
    EXPECT_EQ(q->get("flag"), "");
    EXPECT_EQ(q->get("score"), "12");
    EXPECT_EQ(q->get("hash"), std::nullopt);
    EXPECT_EQ(q->pairs()[0].first, "name");

    const char* refused[] = {
        "name=a&name=b",  // a repeated key: the signature could cover the other value
        "=x",             // an empty key
        "name=%zz",
        "a%=1",
    };
    for (const char* raw : refused) EXPECT_FALSE(Query::parse(raw)) << raw;
    EXPECT_TRUE(Query::parse(""));
}

TEST(QueryParse, BoundsLengthAndPairs) {
    std::string many;
    // The trailing "&" adds no pair, so the query holds exactly maxQueryPairs, and "last=1" is the
    // one too many.
    for (std::size_t i = 0; i < scores::maxQueryPairs; ++i) many += "k" + std::to_string(i) + "=1&";
    EXPECT_TRUE(Query::parse(many));
    EXPECT_FALSE(Query::parse(many + "last=1"));
    EXPECT_FALSE(Query::parse("k=" + std::string(scores::maxQueryLength, 'a')));
    EXPECT_FALSE(Query::parse(std::string(scores::maxKeyLength + 1, 'k') + "=1"));
}

TEST(IsValidName, TakesWhatTheKeyboardTypesUpToTwelve) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Bob", true},
        {"J.Doe_#1-x y", true},
        {"abcdefghijkl", true},    // 12
        {"abcdefghijklm", false},  // 13
        {"", false},
        {"*none", false},
        {" Bob", false},
        {"Bob ", false},
        {"J\xc3\xb6rg", false},
        {"a&b", false},
        {"tab\there", false},
        {"new\nline", false},
        {std::string("nul\0x", 5), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidName(c.name), c.valid) << c.name;
}

TEST(ParseCount, TakesPlainDecimalDigitsOnly) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> value;
    };
    // Leading zeros are fine, signs and blanks are not. Fifteen nines pass, while the next number
    // has sixteen digits and is refused.
    const Case cases[] = {
        {"0", 0},
        {"12345", 12345},
        {"007", 7},
        {"999999999999999", 999999999999999},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1000000000000000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCount(c.text), c.value) << c.text;
}

}  // namespace query_test
