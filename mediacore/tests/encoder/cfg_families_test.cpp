/*
 * Exercises how ConfigParser binds configuration keys to variables, and the helpers that describe
 * accepted values. The CfgFamily tests register a key on a local variable through one of the add
 * functions, pass text to set, which tokenises it and runs the entry's parse, then compare the
 * variable and the text that print gives back. A key must be registered before set, print or
 * addNote can reach it. The plain TEST cases need no catalogue: they call the enum, codec list,
 * range, fixed point and wrapping helpers directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_config_parser.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

const CodecList kBoth = {HEVC, AVC};

// A catalogue with one key whose value is parsed and printed back.
class CfgFamily : public ::testing::Test {
  protected:
    // The catalogue is indexed by section and then by the key in lower case, hence cfg_lower on
    // the way in. An unregistered key makes at() throw std::out_of_range, so a test must call its
    // add function first.
    void set(const char* key, const std::string& value) {
        Tokens v = cfg_value_of(value);
        parser.catalogue.at(SETTINGS).at(cfg_lower(key)).parse(v);
    }
    // Renders the bound variable as it is at the time of the call, so a test may also assign the
    // variable itself and print the key without calling set.
    std::string print(const char* key) {
        return parser.catalogue.at(SETTINGS).at(cfg_lower(key)).print();
    }
    // GoogleTest builds a new fixture object for each test, so keys registered by one test do not
    // reach another. Entries stay bound to the locals of the test that registered them and are
    // only used while those locals live.
    ConfigParser parser;
};

// A value is stored when it fits the key's field; one that does not is refused and the key keeps
// its value (nothing wraps).
TEST_F(CfgFamily, ArithRefusesValuesThatDoNotFitTheField) {
    uint8_t byte = 0;
    int8_t sbyte = 0;
    uint16_t word = 0;
    int32_t i32 = 0;
    uint32_t freq = 0;
    using R = std::vector<ArithInfo<int64_t>>;
    parser.addArith(SETTINGS, "Byte", byte, "h", R{{kBoth, 0, 255}});
    parser.addArith(SETTINGS, "SByte", sbyte, "h", R{{kBoth, -6, 6}});
    // The range passed here feeds the help text and does not limit what is stored: 65535 is
    // accepted below although the range ends at 1000, and 70000 is refused because it does not fit
    // 16 bits.
    parser.addArith(SETTINGS, "Word", word, "h", R{{kBoth, 0, 1000}});
    parser.addArith(SETTINGS, "I32", i32, "h", std::vector<ArithInfo<int32_t>>{{kBoth, 0, 9}});
    parser.addArith(SETTINGS, "Freq", freq, "h", R{{kBoth, 0, 4294967295LL}});
    // The rows run in order on the same variables, so a refused row expects the value left by the
    // last accepted row of its key. Byte takes 255, refuses 300 and still prints 255. Reordering
    // rows changes the expected texts.
    const struct {
        const char* key;
        const char* value;
        const char* printed;  // after the statement
        bool refused;
    } cases[] = {
        {"Byte", "65", "65", false},
        {"Byte", "255", "255", false},
        {"Byte", "300", "255", true},
        {"Byte", "-1", "255", true},
        {"SByte", "-1", "-1", false},
        {"SByte", "200", "-1", true},
        {"SByte", "-129", "-1", true},
        {"Word", "65535", "65535", false},
        {"Word", "70000", "65535", true},
        {"I32", "2147483647", "2147483647", false},
        {"I32", "4294967295", "2147483647", true},
        {"I32", "2Gi", "2147483647", true},
        {"I32", "99999999999999999999", "2147483647", true},
        {"Freq", "4294967295", "4294967295", false},
        {"Freq", "4294967297", "4294967295", true},
        {"Freq", "0x8000000000000000/-1", "4294967295", true},
    };
    // The refused values sit just past a limit or would wrap into a plausible number: -129 is one
    // below int8_t, 2Gi is 2147483648 and one above int32_t, and 4294967297 would become 1 in 32
    // bits. The quotient of 0x8000000000000000 and -1 is refused as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        if (c.refused)
            EXPECT_THROW(set(c.key, c.value), CfgRangeError);
        else
            EXPECT_NO_THROW(set(c.key, c.value));
        EXPECT_EQ(c.printed, print(c.key));
    }
}

// A signed field whose documented range goes beyond it takes the unsigned values as their bit
// pattern (Gop.FreqRP: [0, 4294967295] into 32 signed bits).
TEST_F(CfgFamily, DocumentedRangeBeyondASignedField) {
    // 4294967295 is 0xFFFFFFFF, which reads as -1 in 32 signed bits. 4294967296 needs a 33rd bit,
    // so it is refused and the field stays at -1. Compare key I32 above, whose range is given as
    // int32_t and which refuses 4294967295.
    int32_t freq = 0;
    parser.addArith(SETTINGS, "FreqRP", freq, "h",
                    std::vector<ArithInfo<int64_t>>{{kBoth, 0, 4294967295LL}});
    set("FreqRP", "4294967295");
    EXPECT_EQ(-1, freq);
    EXPECT_THROW(set("FreqRP", "4294967296"), CfgRangeError);
    EXPECT_EQ(-1, freq);
}

TEST_F(CfgFamily, ArithKeepsTheTargetWhenTheValueFails) {
    // Starts at a nonzero value so that a target cleared by the failed evaluation would show. The
    // division by zero surfaces as a TokenError, and the expression has to be evaluated completely
    // before anything is stored.
    uint16_t word = 7;
    parser.addArith(SETTINGS, "Word", word, "h", std::vector<ArithInfo<int64_t>>{{kBoth, 0, 1000}});
    EXPECT_THROW(set("Word", "1/0"), TokenError);
    EXPECT_EQ(7, word);
}

TEST_F(CfgFamily, MultipliedByConstant) {
    // The text is in units of the constant and the field holds the product: 8 is stored as 8 *
    // 1000 = 8000 and divided again for printing.
    uint32_t rate = 0;
    parser.addArithMultipliedByConstant(SETTINGS, "BitRate", rate, 1000, "h",
                                        std::vector<ArithInfo<int64_t>>{{kBoth, 0, 240000}});
    set("BitRate", "8");
    EXPECT_EQ(8000u, rate);
    EXPECT_EQ("8", print("BitRate"));
    // Assigned directly to show that printing truncates: 8999 / 1000 gives 8, where rounding would
    // give 9. Such a value therefore does not survive a print and a new parse.
    rate = 8999;
    EXPECT_EQ("8", print("BitRate"));
    set("BitRate", "16K");
    // The suffix is applied before the constant: 16K is 16000, times 1000 is 16000000.
    EXPECT_EQ(16000000u, rate);
    EXPECT_THROW(set("BitRate", "5000000"), CfgRangeError);  // the product needs 33 bits
    EXPECT_EQ(16000000u, rate);
}

TEST_F(CfgFamily, ArithOrEnum) {
    // The targets are narrower and wider than the 32-bit -1 that the names stand for, so both the
    // narrowing and the widening of an enum value are covered.
    int16_t qp = 0;
    uint64_t sleep = 5;
    EnumTable autos;
    addEnumDescription(autos, "AUTO", -1, "automatic", kBoth);
    addEnumDescription(autos, "ALSO_AUTO", -1, "automatic too", kBoth);
    parser.addArithOrEnum(SETTINGS, "SliceQP", qp, autos, "h",
                          std::vector<ArithInfo<int32_t>>{{kBoth, 0, 51}});
    parser.addArithOrEnum(SETTINGS, "Sleep", sleep, autos, "h",
                          std::vector<ArithInfo<int64_t>>{{kBoth, 0, 100}});
    const struct {
        const char* key;
        const char* value;
        const char* printed;
    } cases[] = {
        {"SliceQP", "AUTO", "ALSO_AUTO"},  // two names share -1: the first in name order
        {"SliceQP", "-1", "ALSO_AUTO"},
        {"SliceQP", "30", "30"},
        {"Sleep", "AUTO", "ALSO_AUTO"},
        {"Sleep", "4294967295", "ALSO_AUTO"},
        {"Sleep", "7", "7"},
    };
    // A number equal to a named value prints as the name, so "-1" does not come back as typed. In
    // the 64-bit Sleep, 4294967295 also prints as the name; its low 32 bits are those of -1.
    for (const auto& c : cases) {
        set(c.key, c.value);
        EXPECT_EQ(c.printed, print(c.key)) << c.key << " = " << c.value;
    }
    set("Sleep", "AUTO");
    EXPECT_EQ(UINT64_MAX, sleep);  // a name is sign-extended into a wider target
    // A name followed by more tokens is read as an arithmetic expression.
    EXPECT_EQ(
        "arithmetic expression do not support identifiers others than 'K', 'Ki', 'M', 'Mi', "
        "'G', 'Gi' at (l:1, c:1) on token (AUTO) parsed as (Identifier)",
        cfg_error_of([&] { set("SliceQP", "AUTO + 1"); }));
    // The kinds list the string form first and the arithmetic form second, the order in which the
    // help shows them as "<string> or <arithmetic expression>".
    EXPECT_EQ((std::vector<ValueKind>{VK_STRING, VK_ARITH}),
              parser.catalogue.at(SETTINGS).at("sliceqp").kinds);
    // Names and range were registered with the same codec list, so they merge into one description
    // instead of two.
    ASSERT_EQ(1u, parser.catalogue.at(SETTINGS).at("sliceqp").descriptions.size());
    EXPECT_EQ("ALSO_AUTO, AUTO or [0, 51]",
              parser.catalogue.at(SETTINGS).at("sliceqp").descriptions[0].text);
}

TEST_F(CfgFamily, FuncFamilies) {
    // A func family takes a pair of conversions, text value to field and field to text value. They
    // have to undo each other, or a printed setting would not read back as the same value.
    uint32_t ticks = 0;
    uint16_t slice = 0;
    uint8_t level = 0;
    parser.addArithFunc<uint32_t, double>(
        SETTINGS, "CPBSize", ticks, [](double s) { return static_cast<uint32_t>(s * 90000); },
        [](uint32_t t) { return t / 90000.0; }, "h",
        std::vector<ArithInfo<double>>{{kBoth, 0, 35555.5546875}});
    set("CPBSize", "0.5");
    // 0.5 * 90000 = 45000 on the way in, and 45000 / 90000.0 = 0.5 on the way out, printed with
    // six decimals.
    EXPECT_EQ(45000u, ticks);
    EXPECT_EQ("0.500000", print("CPBSize"));
    // Floating point limits are described with two decimals, so 35555.5546875 appears as 35555.55.
    EXPECT_EQ("[0.00, 35555.55]", parser.catalogue.at(SETTINGS).at("cpbsize").descriptions[0].text);

    EnumTable off;
    addEnumDescription(off, "DISABLE", 0, "off", kBoth);
    parser.addArithFuncOrEnum<uint16_t, int32_t>(
        SETTINGS, "SliceSize", slice, [](int32_t v) { return uint16_t(v % 65536 * 95 / 100); },
        [](uint16_t v) { return int64_t(v) * 100 / 95; }, off, "h",
        std::vector<ArithInfo<int32_t>>{{kBoth, 100, 65535}});
    set("SliceSize", "1500");
    // The operators apply from left to right: 1500 % 65536 = 1500, times 95 is 142500, divided by
    // 100 is 1425. Printing reverses it as 1425 * 100 / 95 = 1500.
    EXPECT_EQ(1425, slice);
    EXPECT_EQ("1500", print("SliceSize"));
    set("SliceSize", "DISABLE");
    // The name stores its own value without passing through the conversion, and a field holding 0
    // is printed as the name and not as the number 0.
    EXPECT_EQ(0, slice);
    EXPECT_EQ("DISABLE", print("SliceSize"));

    // The small offset before the multiplication protects the truncation to an integer: a decimal
    // that has no exact binary form may lie slightly low and would otherwise lose a tenth. For 5.1
    // the product is about 51.1, which truncates to 51.
    parser.addArithFuncList<uint8_t>(
        SETTINGS, "Level", level, [](double v) { return uint8_t((v + 0.01f) * 10); },
        [](uint8_t v) { return v / 10.0; }, "h", {{{AVC}, {0.9, 1, 5.1}}, {{HEVC}, {1, 6.2}}}, 1);
    set("Level", "5.1");
    EXPECT_EQ(51, level);
    EXPECT_EQ("5.100000", print("Level"));
    // Each codec list of the registration gives its own description, in the order passed. The last
    // argument, 1, matches the single decimal shown, which turns the value 1 into "1.0".
    const auto& d = parser.catalogue.at(SETTINGS).at("level").descriptions;
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ("{0.9, 1.0, 5.1}", d[0].text);
    EXPECT_EQ("{1.0, 6.2}", d[1].text);
}

// Several names may share one value, and printing has to choose one. A name whose description
// starts with DEPRECATED yields to one that is current; if all are deprecated, the later name in
// the table is expected, so B_OLDER wins over A_OLD.
TEST_F(CfgFamily, EnumPrefersNamesNotDeprecated) {
    int32_t v = 0;
    struct Case {
        std::vector<std::pair<const char*, const char*>> names;  // all carry the value -1
        const char* printed;
    };
    const Case cases[] = {
        {{{"A_OLD", "DEPRECATED. old name"}, {"B_NEW", "new name"}}, "B_NEW"},
        {{{"A_OLD", "DEPRECATED. old name"}, {"B_OLDER", "DEPRECATED. older"}}, "B_OLDER"},
        {{{"A_OLD", "DEPRECATED. old name"}}, "A_OLD"},
        {{}, "unknown"},
    };
    for (const auto& c : cases) {
        EnumTable t;
        // A name with another value keeps the table from being empty. In the last case it is the
        // only entry, and since 5 does not match -1 the key prints "unknown".
        t["OTHER"] = {5, "", kBoth};
        for (const auto& n : c.names)
            addEnumDescription(t, n.first, -1, n.second, kBoth);
        // Registers the same key again on each pass; the new entry replaces the old one together
        // with its table.
        parser.addEnum(SETTINGS, "Mode", v, t, "h");
        v = -1;
        EXPECT_EQ(c.printed, print("Mode"));
    }
}

// The same names are bound to a bool and to an int32_t, because a number other than 0 and 1
// behaves differently: the bool collapses it to true, while the integer keeps it.
TEST_F(CfgFamily, BoolTargets) {
    bool flag = false;
    int32_t cache = 0;
    parser.addBool(SETTINGS, "Flag", flag, "h", kBoth);
    parser.addBool(SETTINGS, "CacheLevel2", cache, "h", kBoth);
    set("CacheLevel2", "TRUE");
    EXPECT_EQ(1, cache);
    // ENABLE and TRUE both stand for 1, and the first in name order is printed, so TRUE comes back
    // as ENABLE.
    EXPECT_EQ("ENABLE", print("CacheLevel2"));
    set("CacheLevel2", "0x10");
    // 0x10 is stored as 16. No name stands for 16, hence "unknown", although the number itself is
    // kept in the variable.
    EXPECT_EQ(16, cache);
    EXPECT_EQ("unknown", print("CacheLevel2"));
    set("CacheLevel2", "1400");
    EXPECT_EQ(1400, cache);
    set("Flag", "0x10");
    // In a bool target 16 becomes true, so this time the printed text is a name again.
    EXPECT_TRUE(flag);
    EXPECT_EQ("ENABLE", print("Flag"));
    set("Flag", "FALSE");
    EXPECT_EQ("DISABLE", print("Flag"));
    const auto& d = parser.catalogue.at(SETTINGS).at("flag").descriptions;
    ASSERT_EQ(1u, d.size());
    EXPECT_EQ("DISABLE, ENABLE, FALSE, TRUE", d[0].text);
}

TEST_F(CfgFamily, FlagSetsAndClearsItsBits) {
    // The word starts as binary 011 and the key owns the mask 100. TRUE gives 111, which is 7, and
    // DISABLE gives 011 again, so the neighbouring bits must survive both writes. Unlike addBool,
    // this family prints TRUE and FALSE.
    uint32_t word = 3;
    parser.addFlag(SETTINGS, "Bit", word, 4, "h", kBoth);
    set("Bit", "TRUE");
    EXPECT_EQ(7u, word);
    EXPECT_EQ("TRUE", print("Bit"));
    set("Bit", "DISABLE");
    EXPECT_EQ(3u, word);
    EXPECT_EQ("FALSE", print("Bit"));
}

TEST_F(CfgFamily, ArrayOfFour) {
    // All four elements are read from one value separated by blanks. 127 is accepted although the
    // described range ends at 51, because it fits int8_t.
    int8_t dqp[4] = {1, 2, 3, 4};
    parser.addArray(SETTINGS, "TempDQP", dqp, "h",
                    std::vector<ArithInfo<int64_t>>{{kBoth, -51, 51}});
    EXPECT_EQ("1 2 3 4", print("TempDQP"));
    set("TempDQP", "-2 0 3 127");
    EXPECT_EQ("-2 0 3 127", print("TempDQP"));
}

TEST_F(CfgFamily, PathEntry) {
    // The doubled backslashes are C++ escapes for single ones. The path comes back with forward
    // slashes.
    std::string file;
    parser.addPath(SETTINGS, "File", file, "h", kBoth);
    set("File", "C:\\in\\a.yuv");
    EXPECT_EQ("C:/in/a.yuv", print("File"));
}

TEST_F(CfgFamily, RegistrationReplacesAndNotesNeedTheKey) {
    // Two variables are bound in turn to one key spelled in different cases. Registration replaces
    // the whole entry, including its notes, so notes and references must be added after the final
    // registration of a key.
    uint8_t a = 0, b = 0;
    using R = std::vector<ArithInfo<int64_t>>;
    // No entry exists yet, so this note is dropped rather than kept for later.
    parser.addNote(SETTINGS, "Key", "lost note");
    parser.addArith(SETTINGS, "KEY", a, "first", R{{kBoth, 0, 9}});
    parser.addNote(SETTINGS, "Key", "kept note");
    parser.addArith(SETTINGS, "Key", b, "second", R{{kBoth, 0, 9}});
    parser.addNote(SETTINGS, "key", "after");
    parser.addSeeAlso(SETTINGS, "key", {GOP, "Gop.NumB"});
    const SettingEntry& e = parser.catalogue.at(SETTINGS).at("key");
    // The lookup uses the lower case form, while the entry keeps the spelling of the last
    // registration for display.
    EXPECT_EQ("Key", e.name);
    EXPECT_EQ("second", e.help);
    // Even the note added to the first entry is gone, since it belonged to the entry that was
    // replaced.
    EXPECT_EQ(std::vector<std::string>{"after"}, e.notes);
    ASSERT_EQ(1u, e.see_also.size());
    EXPECT_EQ(GOP, e.see_also[0].section);
    set("key", "5");
    // Only the variable of the last registration is written; the first stays at 0.
    EXPECT_EQ(0, a);
    EXPECT_EQ(5, b);
}

TEST_F(CfgFamily, PruningDropsWhatNoSupportedCodecUses) {
    // Lists built for VP9 or JPEG are empty here. Pruning removes such descriptions, then keys
    // left without one, then sections left without keys: Kept loses one of its two ranges, Dropped
    // goes with the RUN section, and the note for a key that was never registered leaves no GOP
    // section behind.
    uint8_t a = 0, b = 0;
    using R = std::vector<ArithInfo<int64_t>>;
    parser.addArith(SETTINGS, "Kept", a, "h",
                    R{{codec_list_of_one(AVC), 0, 9}, {codec_list_of_one(VP9), 0, 9}});
    parser.addArith(RUN, "Dropped", b, "h", R{{codec_list_of_one(JPEG), 0, 9}});
    parser.addNote(GOP, "Orphan", "note without key");
    parser.prune();
    EXPECT_EQ(1u, parser.catalogue.size());
    EXPECT_EQ(1u, parser.catalogue.at(SETTINGS).at("kept").descriptions.size());
}

// A name can be added once per codec group as long as its value stays the same. The first
// description is kept, and the codec lists are appended without removing duplicates, which is why
// AVC appears twice after the third call.
TEST(CfgEnumDescriptionMerge, SameValueMergesCodecsOtherValueThrows) {
    EnumTable t;
    addEnumDescription(t, "NAME", 3, "first", {HEVC});
    addEnumDescription(t, "NAME", 3, "second", {AVC});
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ((CodecList{HEVC, AVC}), t.at("NAME").codecs);
    EXPECT_EQ("first", t.at("NAME").description);
    addEnumDescription(t, "NAME", 3, "again", {AVC});
    EXPECT_EQ((CodecList{HEVC, AVC, AVC}), t.at("NAME").codecs);
    // A different value under an existing name raises an error, since one name cannot stand for
    // two numbers.
    EXPECT_EQ("enumDescr[key].name should be equal to name",
              cfg_error_of([&] { addEnumDescription(t, "NAME", 4, "", {HEVC}); }));
}

TEST(CfgFixedPointList, Examples) {
    // With divisor 256 and two decimals, 51 / 256 = 0.199 prints as 0.20. With no decimals the
    // same number prints as 0 and the decimal point disappears.
    const int32_t v[] = {256, 51, 0};
    EXPECT_EQ("1.00 0.20 0.00", format_fixed_point_list(v, 3, 2, 256));
    EXPECT_EQ("1 0 0", format_fixed_point_list(v, 3, 0, 256));
    // 90 / 256 = 0.352 gives 0.35 and 151 / 256 = 0.590 gives 0.59. The same text is expected for
    // LambdaFactors in the settings dump test.
    const int32_t lambda[] = {51, 90, 151, 151, 151, 151};
    EXPECT_EQ("0.20 0.35 0.59 0.59 0.59 0.59", format_fixed_point_list(lambda, 6, 2, 256));
    const int32_t neg[] = {-128, 384};
    EXPECT_EQ("-0.49 1.50", format_fixed_point_list(neg, 2, 2, 256));
}

// The list builders filter out codecs that are not supported, down to an empty list. Naming a
// codec is independent of that: number 3 still reads VP9, and an unassigned number gives "Unknown"
// instead of an error.
TEST(CfgCodecLists, ReducedToSupportedCodecs) {
    EXPECT_TRUE(codec_list_of_one(JPEG).empty());
    EXPECT_TRUE(codec_list_of_pair_3_4().empty());
    EXPECT_EQ((CodecList{HEVC}), codec_list_of_list({0, 3, 4, 2}));
    EXPECT_EQ((CodecList{HEVC, AVC}), codec_list_all());
    EXPECT_EQ((CodecList{HEVC, AVC}), codec_list_all_but_jpeg());
    EXPECT_EQ((CodecList{HEVC, AVC}), codec_list_hevc_avc_vvc());
    EXPECT_EQ("Unknown", cfg_codec_name(9));
    EXPECT_EQ("VP9", cfg_codec_name(3));
}

TEST(CfgRanges, CheckedAndDescribed) {
    // The minimum must be strictly lower, so a range of one value such as 5 to 5 is refused.
    EXPECT_EQ("min(5) must be lower than max(5)",
              cfg_error_of([] { ArithInfo<int32_t>({AVC}, 5, 5); }));
    EXPECT_EQ("min(2.500000) must be lower than max(1.000000)",
              cfg_error_of([] { ArithInfo<double>({AVC}, 2.5, 1); }));
    // The check is skipped when the codec list is empty. A range that applies to no supported
    // codec can thus be built with limits that would otherwise be refused.
    EXPECT_EQ("(no error)", cfg_error_of([] { ArithInfo<int32_t>({}, 5, 5); }));

    // The shared size tables hold one range per codec and are described in table order, AVC before
    // HEVC. Changing a limit there also changes the help texts expected in cfg_help_test.cpp.
    const auto w = describe_ranges(widthRanges);
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ((CodecList{AVC}), w[0].codecs);
    EXPECT_EQ("[80, 16384]", w[0].text);
    EXPECT_EQ((CodecList{HEVC}), w[1].codecs);
    EXPECT_EQ("[256, 16384]", w[1].text);
    const auto h = describe_ranges(heightRanges);
    ASSERT_EQ(2u, h.size());
    EXPECT_EQ("[96, 4096]", h[0].text);
    EXPECT_EQ("[128, 4096]", h[1].text);
    // Floating point limits get two decimals even when they are whole numbers, unlike the integer
    // ranges above.
    EXPECT_EQ("[0.00, 1.00]",
              describe_ranges(std::vector<ArithInfo<double>>{{{AVC}, 0, 1}})[0].text);
}

TEST(CfgRanges, EnumDescriptionsGroupByCodecList) {
    // Names are gathered by identical codec list, and the table sorts them by name whatever the
    // order of insertion: Alpha and Beta share a group, Gamma has its own. Gone has an empty codec
    // list and yields no group.
    EnumTable t;
    t["Beta"] = {1, "b", {HEVC, AVC}};
    t["Alpha"] = {0, "a", {HEVC, AVC}};
    t["Gamma"] = {2, "g", {AVC}};
    t["Gone"] = {3, "x", {}};
    const auto d = describe_enum_values(t);
    ASSERT_EQ(2u, d.size());
    EXPECT_EQ("Alpha, Beta", d[0].text);
    EXPECT_EQ(2u, d[0].values.size());
    EXPECT_EQ("Gamma", d[1].text);

    // A range joins the names whose codec list equals its own, giving "Alpha, Beta or [0, 51]".
    // The range for HEVC alone matches neither group, so it is appended after them as the third
    // item.
    const auto merged = merge_type_descriptions(
        describe_ranges(std::vector<ArithInfo<int32_t>>{{{HEVC, AVC}, 0, 51}, {{HEVC}, 1, 2}}), d);
    ASSERT_EQ(3u, merged.size());
    EXPECT_EQ("Alpha, Beta or [0, 51]", merged[0].text);
    EXPECT_EQ("[1, 2]", merged[2].text);
}

TEST(CfgHelpWrapping, LinesShorterThanSeventy) {
    // The text ends with a blank because the wrapper puts one after each word; otherwise the
    // joined lines could not equal the input.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "word" + std::to_string(i) + " ";
    const auto lines = wrap_help_text(text);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& l : lines) {
        // The limit counts the trailing blank too, so at most 68 visible characters fit on a line.
        EXPECT_LT(l.size(), 70u) << l;
        EXPECT_EQ(' ', l.back());
        joined += l;
    }
    EXPECT_EQ(text, joined);
    // 69 characters plus the blank make 70, one too many. Words are not split: the still empty
    // current line is closed first, which explains the leading empty string, and the long word
    // gets a line of its own.
    const std::string long_word(69, 'x');
    EXPECT_EQ((std::vector<std::string>{"", long_word + " ", "next "}),
              wrap_help_text(long_word + " next"));
    EXPECT_TRUE(wrap_help_text("   ").empty());
}

}  // namespace
