/*
 * Checks CJsonObject through its public methods: how values read as text, how keys match, what an
 * unparsable text leaves behind, access to arrays and nested objects, and the printed form of a
 * built answer. Each test builds its own objects, so the order of the tests does not matter.
 */
#include "platform/cjsonobject/cjson_object.h"

#include <gtest/gtest.h>

namespace {

using neb::CJsonObject;

// One row: a document, and the text that asking it for "v" must give.
struct TextCase {
    const char* json;
    const char* expected;
};

TEST(CJsonObject, MemberValuesReadAsText) {
    const TextCase cases[] = {
        {R"({"v":"rtmp://a/b"})", "rtmp://a/b"},
        {R"({"v":1920})", "1920"},
        {R"({"v":-3})", "-3"},
        {R"({"v":1.5})", "1.500000"},
        {R"({"v":0.0000001})", "1.000000e-07"},
        {R"({"v":12345678901.5})", "1.234568e+10"},
        {R"({"v":true})", "true"},
        {R"({"v":false})", "false"},
        {R"({"v":null})", ""},
        {R"({"v":{"a":1}})", ""},
        {R"({"v":[1,2]})", ""},
        {R"({"w":1})", ""},
    };
    for (const TextCase& c : cases) {
        CJsonObject object(c.json);
        // Starts non-empty, so the rows that expect "" prove that Get overwrites the text even for
        // a missing key.
        std::string text = "unchanged";
        object.Get("v", text);
        EXPECT_EQ(text, c.expected) << c.json;
    }
}

TEST(CJsonObject, KeysMatchWithoutCaseAndTheFirstMatchCounts) {
    CJsonObject object(R"({"isPush":true,"ISPUSH":false})");
    std::string text;
    EXPECT_TRUE(object.Get("ispush", text));
    EXPECT_EQ(text, "true");
    EXPECT_FALSE(object.Get("ispushx", text));
    // The "true" of the successful look-up must not survive a failed one.
    EXPECT_EQ(text, "");
}

TEST(CJsonObject, InvalidTextGivesAnObjectWithoutMembers) {
    for (const char* bad : {"", "{", "{\"a\":", "not json"}) {
        CJsonObject object(bad);
        EXPECT_FALSE(object.Parsed()) << bad;
        std::string text;
        EXPECT_FALSE(object.Get("a", text));
        EXPECT_EQ(object.GetArraySize(), 0);
        // The object left by a failed parse is a real empty one that still prints.
        EXPECT_EQ(object.ToString(), "{}");
    }
}

TEST(CJsonObject, ArraysAndNestedObjects) {
    CJsonObject object(
        R"({"deviceData":[{"url":"rtmp://x","status":1},{"URL":"b","Status":"0"}],"n":[7,"8"]})");
    CJsonObject list;
    ASSERT_TRUE(object.Get("devicedata", list));
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(list.GetArraySize(), 2);
    CJsonObject second;
    ASSERT_TRUE(list.Get(1, second));
    std::string text;
    second.Get("url", text);
    EXPECT_EQ(text, "b");
    second.Get("status", text);
    EXPECT_EQ(text, "0");
    // Two elements make 2 the first index past the end; -1 tests the other side.
    EXPECT_FALSE(list.Get(2, second));
    EXPECT_FALSE(list.Get(-1, second));

    CJsonObject numbers;
    object.Get("n", numbers);
    numbers.Get(0, text);
    EXPECT_EQ(text, "7");
    numbers.Get(1, text);
    EXPECT_EQ(text, "8");
}

TEST(CJsonObject, StringMembersPrintCompactlyInTheOrderAdded) {
    CJsonObject object;
    EXPECT_TRUE(object.Add("code", "0"));
    EXPECT_TRUE(object.Add("deviceUuid", "ABC"));
    // The refused second "code" must leave the first value in place, which the printed text below
    // confirms.
    EXPECT_FALSE(object.Add("code", "1"));
    EXPECT_TRUE(object.Add("msg", "say \"hi\""));
    EXPECT_EQ(object.ToString(), R"({"code":"0","deviceUuid":"ABC","msg":"say \"hi\""})");
}

}  // namespace
