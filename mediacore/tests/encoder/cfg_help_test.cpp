/*
 * Checks what is printed from the key catalogue: the text help, the JSON help and the dump of
 * current settings. The help tests render into a string stream and then compare exact text, search
 * for lines, or parse the output with rapidjson and look up keys. Text and JSON are also compared
 * with a catalogue filled by cfg_populate_all, so a new key has to appear in both. The dump tests
 * print values from cfg, so anything to be shown must be set or parsed before cfg_print_settings
 * is called.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mediacore/encoder/config/cfg_config_parser.h"
#include "mediacore/encoder/config/cfg_help.h"
#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/encoder/config/cfg_populate.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

class CfgHelp : public ::testing::Test {
  protected:
    // Default values are part of the printed help, so cfg has to be filled before printing.
    void SetUp() override { SetEncoderConfigDefaults(cfg); }
    // Cuts one section out of the help, from its header to the next header, or to the end of the
    // text for the last section. An unknown section gives an empty string.
    std::string section_of(const std::string& help, const std::string& name) {
        const std::string header = "--------------------------- [" + name + "]";
        const size_t start = help.find(header);
        if (start == std::string::npos) return "";
        // The header line ends in the same run of dashes that opens it. The search starts 30
        // characters further on to get past that run, otherwise the section would end on its own
        // header line.
        const size_t end = help.find("---------------------------", start + header.size() + 30);
        return help.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    ConfigFile cfg;
    CfgParser state;
};

TEST_F(CfgHelp, GoldenTextOfAHandBuiltSection) {
    ConfigParser p;
    // The help prints the current value of the bound variable as the default, and -1 has the name
    // AUTO, hence "AUTO" in the expected text.
    int16_t qp = -1;
    std::string path;
    EnumTable autos;
    addEnumDescription(autos, "AUTO", -1, "Chosen by the encoder", {HEVC, AVC});
    p.addArithOrEnum(RATE_CONTROL, "SliceQP", qp, autos, "Quantization parameter",
                     std::vector<ArithInfo<int32_t>>{{{HEVC, AVC}, 0, 51}});
    p.addNote(RATE_CONTROL, "SliceQP", "AUTO is recommended");
    p.addSeeAlso(RATE_CONTROL, "SliceQP", {RATE_CONTROL, "RateCtrlMode"});
    // Registered last but printed first, since keys are sorted by name. At 28 characters the name
    // overruns the column where descriptions start, so its text follows after a single blank. The
    // empty path appears as a pair of quotes.
    p.addPath(RATE_CONTROL, "AVeryLongKeyNameOfTwentyFour", path, "Where it goes", {AVC});
    std::ostringstream out;
    cfg_print_help_catalogue(p.catalogue, out);
    EXPECT_EQ(
        "--------------------------- [RATE_CONTROL] ---------------------------\n"
        "\n"
        "AVeryLongKeyNameOfTwentyFour Where it goes \n"
        "                         Type(s): <string> \n"
        "                         Default value: \"\" \n"
        "                         Available value(s):\n"
        "                         <AVC>: <path> \n"
        "\n"
        "SliceQP                  Quantization parameter \n"
        "                         Type(s): <string> or <arithmetic expression> \n"
        "                         Default value: \"AUTO\" \n"
        "                         Available value(s):\n"
        "                         <HEVC, AVC>: AUTO or [0, 51] \n"
        "                         Note: AUTO is recommended \n"
        "                         See also: [RATE_CONTROL]RateCtrlMode \n"
        "\n",
        out.str());
}

TEST_F(CfgHelp, GoldenTextOfDynamicInput) {
    // The keys of this section have no "Default value" line, as the exact text shows. The size
    // limits come per codec, AVC before HEVC, from the same ranges that cfg_families_test.cpp
    // checks.
    std::ostringstream out;
    cfg_print_help(state, cfg, out);
    EXPECT_EQ(
        "--------------------------- [DYNAMIC_INPUT] ---------------------------\n"
        "\n"
        "Height                   Frame height (in pixels) \n"
        "                         Type(s): <arithmetic expression> \n"
        "                         Available value(s):\n"
        "                         <AVC>: [96, 4096] \n"
        "                         <HEVC>: [128, 4096] \n"
        "\n"
        "Width                    Frame width (in pixels) \n"
        "                         Type(s): <arithmetic expression> \n"
        "                         Available value(s):\n"
        "                         <AVC>: [80, 16384] \n"
        "                         <HEVC>: [256, 16384] \n"
        "\n"
        "YUVFile                  The YUV file name for dynamic resolution changes. \n"
        "                         Type(s): <string> \n"
        "                         Available value(s):\n"
        "                         <HEVC, AVC>: <path> \n"
        "\n",
        section_of(out.str(), "DYNAMIC_INPUT"));
}

TEST_F(CfgHelp, SectionsInNumberOrderKeysInNameOrder) {
    std::ostringstream out;
    cfg_print_help(state, cfg, out);
    const std::string help = out.str();
    // Remembers where the previous header was found; each header must lie further on than the one
    // before.
    size_t last = 0;
    bool first = true;
    for (const char* s : {"[INPUT]", "[DYNAMIC_INPUT]", "[OUTPUT]", "[GOP]", "[RATE_CONTROL]",
                          "[SETTINGS]", "[RUN]"}) {
        const size_t at = help.find(std::string("--------------------------- ") + s);
        // Stops the test on failure: npos is the largest size_t and would pass the comparison with
        // the last position.
        ASSERT_NE(std::string::npos, at) << s;
        // The first header may stand at position 0, so there is nothing to compare it with yet.
        if (!first) {
            EXPECT_GT(at, last) << s;
        }
        first = false;
        last = at;
    }
    // These two sections must not appear in the help at all.
    EXPECT_EQ(std::string::npos, help.find("[TRACE]"));
    EXPECT_EQ(std::string::npos, help.find("[GLOBAL]"));
    const std::string input = section_of(help, "INPUT");
    // The line break before and the blank after the name tie the match to a key at the start of a
    // line, so the same word inside a description does not count.
    EXPECT_LT(input.find("\nCmdFile "), input.find("\nCropHeight "));
    EXPECT_LT(input.find("\nWidth "), input.find("\nYUVFile "));
    EXPECT_NE(std::string::npos, help.find("WaveFront                DEPRECATED."));
}

TEST_F(CfgHelp, JsonParses) {
    std::ostringstream out;
    cfg_print_help_json(state, cfg, out);
    rapidjson::Document doc;
    doc.Parse(out.str().c_str());
    ASSERT_FALSE(doc.HasParseError()) << doc.GetParseError();
    ASSERT_TRUE(doc.IsArray());
    // The detailed checks run only when their key comes up. Without these flags the test would
    // also pass on an array that lacks the keys.
    bool found_slice_qp = false, found_dynamic = false;
    for (const auto& key : doc.GetArray()) {
        // Presence and type are asserted before any access, because rapidjson does not allow
        // reading an absent member or calling GetString on another type.
        for (const char* m : {"section", "name", "description", "default"})
            ASSERT_TRUE(key.HasMember(m) && key[m].IsString()) << m;
        for (const char* m : {"types", "info", "notes", "seealso"})
            ASSERT_TRUE(key.HasMember(m) && key[m].IsArray()) << m;
        const std::string section = key["section"].GetString();
        const std::string name = key["name"].GetString();
        if (section == "RATE_CONTROL" && name == "SliceQP") {
            found_slice_qp = true;
            EXPECT_STREQ("AUTO", key["default"].GetString());
            // Names and range share one codec list, so they form a single info item; the names are
            // listed once more with their own entries under "enums".
            ASSERT_EQ(1u, key["info"].Size());
            const auto& info = key["info"][0];
            EXPECT_STREQ("AUTO or [0, 51]", info["available"].GetString());
            EXPECT_STREQ("HEVC", info["codecs"][0].GetString());
            EXPECT_TRUE(info["enums"].HasMember("AUTO"));
            EXPECT_STREQ("RATE_CONTROL", key["seealso"][0]["section"].GetString());
        }
        if (section == "DYNAMIC_INPUT") {
            found_dynamic = true;
            // The JSON has a default for each key, so where the text help leaves the line out it
            // says "unknown".
            EXPECT_STREQ("unknown", key["default"].GetString());
        }
    }
    EXPECT_TRUE(found_slice_qp);
    EXPECT_TRUE(found_dynamic);
}

// Every key of the catalogue is in the text help, under its section, and in the JSON help.
TEST_F(CfgHelp, ListsEverySectionAndKey) {
    std::ostringstream text, json;
    cfg_print_help(state, cfg, text);
    cfg_print_help_json(state, cfg, json);
    rapidjson::Document doc;
    doc.Parse(json.str().c_str());
    ASSERT_FALSE(doc.HasParseError());
    // Section and name together identify a key, since names such as YUVFile or Width occur in more
    // than one section.
    std::set<std::pair<std::string, std::string>> in_json;
    for (const auto& key : doc.GetArray())
        in_json.insert({key["section"].GetString(), key["name"].GetString()});

    // A second catalogue, filled in the same way as for the help, serves as the reference list of
    // keys.
    ConfigParser p;
    cfg_populate_all(p, cfg, state);
    size_t keys = 0;
    for (const auto& section : p.catalogue) {
        const std::string name = cfg_section_name(section.first);
        const std::string block = section_of(text.str(), name);
        // An empty block means that the section header was not found; searching it for keys would
        // only repeat that failure for each key.
        ASSERT_NE("", block) << name;
        for (const auto& entry : section.second) {
            ++keys;
            const std::string& key = entry.second.name;
            EXPECT_NE(std::string::npos, block.find("\n" + key + " ")) << name << " " << key;
            EXPECT_EQ(1u, in_json.count({name, key})) << name << " " << key;
        }
    }
    // The loop shows that each key is in the JSON; equal counts show that the JSON has nothing
    // more. The size is taken from the array and not from the set, so a duplicate entry would be
    // noticed.
    EXPECT_EQ(keys, doc.GetArray().Size());
}

// The accepted values the help shows, one "codecs: text" item per description.
TEST_F(CfgHelp, AcceptedValuesPerCodec) {
    std::ostringstream json;
    cfg_print_help_json(state, cfg, json);
    rapidjson::Document doc;
    doc.Parse(json.str().c_str());
    ASSERT_FALSE(doc.HasParseError());
    // Builds one line per info item, with the codec names joined by commas and no blank. A key
    // that is not found gives an empty string, which differs from the expected texts and so fails
    // its row.
    auto shown = [&](const std::string& section, const std::string& name) {
        std::string out;
        for (const auto& key : doc.GetArray()) {
            if (section != key["section"].GetString() || name != key["name"].GetString()) continue;
            for (const auto& info : key["info"].GetArray()) {
                std::string codecs;
                for (const auto& c : info["codecs"].GetArray())
                    codecs += std::string(codecs.empty() ? "" : ",") + c.GetString();
                out += "<" + codecs + ">: " + info["available"].GetString() + "\n";
            }
        }
        return out;
    };
    // A key has several lines when its values differ by codec: GDR_VERTICAL applies to AVC alone
    // and stands apart from the other GdrMode names. Names are in character order, so the digits
    // in TwoPass come before DISABLE, and a range with the same codecs follows after "or".
    const struct {
        const char* section;
        const char* key;
        const char* shown;
    } cases[] = {
        {"GOP", "Gop.WriteAVCHeaderSVC", "<AVC>: DISABLE, ENABLE, FALSE, TRUE\n"},
        {"GOP", "Gop.GdrMode",
         "<HEVC,AVC>: DISABLE, GDR_HORIZONTAL, GDR_OFF\n<AVC>: GDR_VERTICAL\n"},
        {"GOP", "Gop.FreqIDR", "<HEVC,AVC>: DISABLE, SC_ONLY or [0, 4294967295]\n"},
        {"GOP", "Gop.TempDQP", "<HEVC,AVC>: [-51, 51]\n"},
        {"INPUT", "CropWidth", "<AVC>: [80; 4016]\n<HEVC>: [256; 3840]\n"},
        {"INPUT", "CropPosY", "<AVC>: [96, 4000]\n<HEVC>: [128, 3968]\n"},
        {"INPUT", "Width", "<AVC>: [80, 16384]\n<HEVC>: [256, 16384]\n"},
        {"RATE_CONTROL", "MaxQP", "<HEVC,AVC>: AUTO or [0, 51]\n"},
        {"RATE_CONTROL", "MaxQuality", "<HEVC,AVC>: [20.00, 50.00]\n"},
        {"RATE_CONTROL", "MaxPictureSize.I", "<HEVC,AVC>: DISABLE or [0, 4294967295]\n"},
        {"SETTINGS", "TwoPass", "<HEVC,AVC>: 1, 2, DISABLE or [0, 2]\n"},
        {"SETTINGS", "LookAhead", "<HEVC,AVC>: DISABLE or [1, 20]\n"},
        {"SETTINGS", "Tier", "<HEVC>: HIGH_TIER, MAIN_TIER\n"},
        {"SETTINGS", "VideoMode",
         "<HEVC>: INTERLACED_BOTTOM, INTERLACED_TOP\n<HEVC,AVC>: PROGRESSIVE\n"},
        {"SETTINGS", "Level",
         "<AVC>: {0.9, 1.0, 1.1, 1.2, 1.3, 2.0, 2.1, 2.2, 3.0, 3.1, 3.2, 4.0, 4.1, 4.2, 5.0, 5.1, "
         "5.2, 6.0, 6.1, 6.2}\n"
         "<HEVC>: {1.0, 2.0, 2.1, 3.0, 3.1, 4.0, 4.1, 5.0, 5.1, 5.2, 6.0, 6.1, 6.2}\n"},
        {"SETTINGS", "BitDepth", "<HEVC,AVC>: {8, 10}\n"},
        {"SETTINGS", "EntropyMode", "<AVC>: MODE_CABAC, MODE_CAVLC\n"},
        {"SETTINGS", "CabacInit", "<AVC>: [0, 2]\n<HEVC>: [0, 1]\n"},
        {"RUN", "UseBoard", "<HEVC,AVC>: DISABLE, ENABLE\n"},
        {"RUN", "MaxPicture", "<HEVC,AVC>: ALL or [1, 2147483647]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown, shown(c.section, c.key)) << c.section << " " << c.key;
}

// Notes and references that the help prints for keys whose use depends on other keys.
TEST_F(CfgHelp, NotesOfDependentKeys) {
    std::ostringstream json;
    cfg_print_help_json(state, cfg, json);
    rapidjson::Document doc;
    doc.Parse(json.str().c_str());
    ASSERT_FALSE(doc.HasParseError());
    // Collects the notes in printed order. Comparing whole vectors means that an added, dropped or
    // reordered note fails the test.
    auto notes_of = [&](const std::string& section, const std::string& name) {
        std::vector<std::string> notes;
        for (const auto& key : doc.GetArray())
            if (section == key["section"].GetString() && name == key["name"].GetString())
                for (const auto& n : key["notes"].GetArray())
                    notes.push_back(n.GetString());
        return notes;
    };
    EXPECT_EQ(std::vector<std::string>{"TwoPass, SCDFirstPass and LookAhead are exclusive modes. "
                                       "Only one of them can be enabled at the same time."},
              notes_of("SETTINGS", "LookAhead"));
    EXPECT_EQ((std::vector<std::string>{
                  "If unset or set to 0, we use [RATE_CONTROL]FrameRate's value.",
                  "When this parameter is greater than [RATE_CONTROL]FrameRate specified in the "
                  "rate control section, the encoder will drop some frames.",
                  "When this parameter is lower than [RATE_CONTROL]FrameRate specified in the rate "
                  "control section, the encoder will repeat some frames."}),
              notes_of("INPUT", "FrameRate"));
    EXPECT_EQ(std::vector<std::string>{"If unset, the [OUTPUT]Format is equals to [INPUT]Format"},
              notes_of("OUTPUT", "Format"));
}

TEST_F(CfgHelp, SettingsDump) {
    cfg.strict_mode = 1;
    std::ostringstream sink;
    // The repeated section header starts another input instead of overwriting the first, which
    // gives two inputs to print.
    cfg_parse_text(state,
                   "[DYNAMIC_INPUT]\nYUVFile = a.yuv\nWidth = 640\nHeight = 360\n"
                   "[DYNAMIC_INPUT]\nYUVFile = b.yuv\nWidth = 320\nHeight = 180\n"
                   "[SETTINGS]\nQPCtrlMode = LOAD_QP|RELATIVE_QP\n",
                   cfg, sink, false);
    std::ostringstream out;
    cfg_print_settings(state, cfg, out);
    const std::string dump = out.str();
    // Each input gets its own block, with keys in name order and not in the order in which they
    // were read.
    EXPECT_NE(std::string::npos,
              dump.find("[DYNAMIC_INPUT]\nHeight = 360\nWidth = 640\nYUVFile = a.yuv\n\n"));
    EXPECT_NE(std::string::npos,
              dump.find("[DYNAMIC_INPUT]\nHeight = 180\nWidth = 320\nYUVFile = b.yuv\n\n"));
    // The value combines two names with "|", and no single name stands for the combination, so the
    // dump shows "unknown".
    EXPECT_NE(std::string::npos, dump.find("\nQPCtrlMode = unknown\n"));
    // A key with an empty value is written behind "#", so it is not shown as an active setting.
    EXPECT_NE(std::string::npos, dump.find("\n#RecFile = \n"));
    EXPECT_NE(std::string::npos, dump.find("\n#MaxQP = \n"));
    // CfgHelp texts mark deprecated keys in upper case, which the dump does not skip.
    EXPECT_NE(std::string::npos, dump.find("\nWaveFront = FALSE\n"));
    EXPECT_EQ(std::string::npos, dump.find("[TRACE]"));
    // The keys of this section are bound to pending_input, which has to take on each input in turn
    // for printing. After the dump it must hold the last input read once more.
    EXPECT_EQ("b.yuv", state.pending_input.file_name);
}

TEST_F(CfgHelp, DumpSkipsKeysDescribedAsDeprecated) {
    ConfigParser p;
    // The deprecated key has a value and the current one is empty, so the two rules can be told
    // apart: Old is left out because its help text starts with "deprecated", and New is kept but
    // commented out.
    std::string a = "x", b = "";
    p.addPath(RUN, "Old", a, "deprecated, use New", {AVC});
    p.addPath(RUN, "New", b, "the file", {AVC});
    std::ostringstream out;
    print_section_values(RUN, p.catalogue.at(RUN), out);
    EXPECT_EQ("[RUN]\n#New = \n\n", out.str());
}

// Prints the defaults without parsing anything. A value that matches no name appears as "unknown",
// a text that does not stand for the stored value when read again.
TEST_F(CfgHelp, DumpOfChannelDefaultsNamesTheValuesThatDoNotReadBack) {
    std::ostringstream out;
    cfg_print_settings(state, cfg, out);
    const std::string dump = out.str();
    EXPECT_NE(std::string::npos, dump.find("\nScalingList = unknown\n"));
    EXPECT_NE(std::string::npos, dump.find("\nRateCtrlStats = unknown\n"));
    // The fixed point numbers are printed with two decimals, the same text that CfgFixedPointList
    // expects for 51, 90 and 151 over 256.
    EXPECT_NE(std::string::npos, dump.find("\nLambdaFactors = 0.20 0.35 0.59 0.59 0.59 0.59\n"));
    EXPECT_NE(std::string::npos, dump.find("\nGop.TempDQP = 1 2 3 4\n"));
    EXPECT_NE(std::string::npos, dump.find("\nFormat = I420\n"));
}

TEST(CfgIntrospection, NotCompiledIn) {
    // The call reports the absent feature by throwing, and the message is all that is checked.
    EXPECT_EQ("introspection is not compiled in", cfg_error_of([] { cfg_print_introspection(); }));
}

}  // namespace
