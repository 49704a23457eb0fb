// The port settings' one rule: each setting of the table and the base, each kind of bad text,
// named in the refusal; an empty setting is unset.
#include "platform/port_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/port_table.h"

namespace {

std::vector<std::string> setting_names() {
    std::vector<std::string> names = {"PEMO_PORT_BASE"};
    for (int documented : host::kPortTable)
        names.push_back("PEMO_PORT_" + std::to_string(documented));
    return names;
}

// Leaves no port setting behind for the next test.
void unset_all() {
    for (const std::string& name : setting_names())
        unsetenv(name.c_str());
}

TEST(PortSettings, EachTextIsTakenOrRefusedByOneRule) {
    const std::string base_max = std::to_string(host::kPortBaseMax);
    const std::string above_base = std::to_string(host::kPortBaseMax + 1);
    struct Case {
        const char* text;
        long port;  // -1: refused
        long base;
    } cases[] = {
        {"1", 1, 1},
        {"20700", 20700, 20700},
        {base_max.c_str(), host::kPortBaseMax, host::kPortBaseMax},
        {above_base.c_str(), host::kPortBaseMax + 1, -1},
        {"65535", 65535, -1},
        {"65536", -1, -1},
        {"99999", -1, -1},
        {"100000", -1, -1},
        {"0", -1, -1},
        {"-1", -1, -1},
        {"+1000", -1, -1},
        {"01000", -1, -1},  // a shell reads it as octal
        {" 1000", -1, -1},
        {"1000 ", -1, -1},
        {"1000x", -1, -1},
        {"abc", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(host::port_setting_value(c.text), c.port);
        EXPECT_EQ(host::port_base_value(c.text), c.base);
    }
    EXPECT_EQ(host::port_setting_value(nullptr), -1);
    EXPECT_EQ(host::port_base_value(nullptr), -1);
}

// Every setting of the table and the base, each bad kind of text: refused with the setting's name,
// the text and the range; a good text, an empty one and none are not.
TEST(PortSettings, EveryBadSettingIsNamedWithItsText) {
    const std::string base_range = "(1-" + std::to_string(host::kPortBaseMax) + ")";
    for (const std::string& name : setting_names()) {
        const bool base = name == "PEMO_PORT_BASE";
        struct Case {
            const char* text;
            bool refused;
        } cases[] = {
            {"99999", true}, {"abc", true},    {"0", true}, {"-1", true},
            {"01000", true}, {"20700", false}, {"", false}, {nullptr, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(name + "=" + (c.text ? c.text : "(unset)"));
            unset_all();
            if (c.text) setenv(name.c_str(), c.text, 1);
            const std::vector<std::string> problems = host::port_setting_problems();
            if (!c.refused) {
                EXPECT_TRUE(problems.empty()) << problems.front();
                continue;
            }
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0], name + "=" + c.text +
                                       (base ? " is not a port base " + base_range
                                             : std::string(" is not a port (1-65535)")));
        }
    }
    unset_all();
}

// Settings that put two ports of the table on one port are refused by the names behind both
// ports; settings that keep every port apart are not.
TEST(PortSettings, TwoPortsOnOnePortAreRefusedByTheSettingsBehindBoth) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        std::vector<std::string> problems;
    } cases[] = {
        {"own setting onto the base's next port",
         {{"PEMO_PORT_BASE", "27200"}, {"PEMO_PORT_1000", "27201"}},
         {"PEMO_PORT_1000=27201 and PEMO_PORT_BASE=27200 give ports 1000 and 2000 one port "
          "(27201)"}},
        {"own setting onto a documented port that stays",
         {{"PEMO_PORT_1000", "2000"}},
         {"PEMO_PORT_1000=2000 and the documented port 2000 give ports 1000 and 2000 one port "
          "(2000)"}},
        {"two own settings alike",
         {{"PEMO_PORT_9999", "27300"}, {"PEMO_PORT_10000", "27300"}},
         {"PEMO_PORT_9999=27300 and PEMO_PORT_10000=27300 give ports 9999 and 10000 one port "
          "(27300)"}},
        {"three on one port: each pair",
         {{"PEMO_PORT_1000", "27400"}, {"PEMO_PORT_2000", "27400"}, {"PEMO_PORT_80", "27400"}},
         {"PEMO_PORT_1000=27400 and PEMO_PORT_2000=27400 give ports 1000 and 2000 one port (27400)",
          "PEMO_PORT_1000=27400 and PEMO_PORT_80=27400 give ports 1000 and 80 one port (27400)",
          "PEMO_PORT_2000=27400 and PEMO_PORT_80=27400 give ports 2000 and 80 one port (27400)"}},
        {"a base alone", {{"PEMO_PORT_BASE", "27200"}}, {}},
        {"own setting onto the base's own first port, which it takes over",
         {{"PEMO_PORT_BASE", "27200"}, {"PEMO_PORT_1000", "27200"}},
         {}},
        {"two ports swapped", {{"PEMO_PORT_1000", "2000"}, {"PEMO_PORT_2000", "1000"}}, {}},
        {"a bad setting is not placed",
         {{"PEMO_PORT_1000", "02000"}},
         {"PEMO_PORT_1000=02000 is not a port (1-65535)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unset_all();
        for (const auto& [name, text] : c.settings)
            setenv(name, text, 1);
        EXPECT_EQ(host::port_setting_problems(), c.problems);
    }
    unset_all();
}

// A setting outside the table is none of the programs': left alone.
TEST(PortSettings, APortOutsideTheTableIsNotJudged) {
    unset_all();
    setenv("PEMO_PORT_1935", "abc", 1);
    EXPECT_TRUE(host::port_setting_problems().empty());
    unsetenv("PEMO_PORT_1935");
}

}  // namespace
