/*
 * Checks how configuration values become numbers, enum values, arrays, character codes and paths.
 * Where a parse function works on tokens, cfg_value_of first turns the text into tokens, and the
 * test then compares the result or the full error text from cfg_error_of. Arithmetic gets the
 * largest tables: one expression runs through signed, unsigned, 64-bit and real evaluators, with
 * an expected result for each. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

template <typename T>
T eval(const std::string& text) {
    return cfg_parse_arith<T>(cfg_value_of(text));
}

// A value that does not fit its evaluator (ArithCase columns).
constexpr int64_t kNoFit = INT64_MIN;

// Widening to 64 bits lets one column type hold both negative results and unsigned ones up to
// 4294967295. Just the range error becomes kNoFit; another exception escapes and fails the test.
template <typename T>
int64_t eval_or_no_fit(const std::string& text) {
    try {
        return static_cast<int64_t>(eval<T>(text));
    } catch (const CfgRangeError&) {
        return kNoFit;
    }
}

struct ArithCase {
    const char* text;
    int64_t i32;  // result of the 32-bit signed evaluator
    int64_t u32;  // result of the 32-bit unsigned evaluator
    int64_t i64;  // result of the 64-bit evaluator
    double real;
};

// Operators of equal rank group from the left, so 2-3-4 is (2-3)-4 = -5. Integer division cuts
// toward zero, so -7/2 is -3 where the real evaluator gives -3.5. A unit belongs to the number
// before it, which makes 2+3K 3002 and not 5000. A closing bracket ends the value, as in "3 ]".
TEST(CfgArithmetic, ValueTable) {
    const std::vector<ArithCase> cases = {
        {"1+2*3", 7, 7, 7, 7},
        {"(1+2)*3", 9, 9, 9, 9},
        {"2*(3+4)", 14, 14, 14, 14},
        {"-(2)", -2, kNoFit, -2, -2},
        {"8/2/2", 2, 2, 2, 2},
        {"2-3-4", -5, kNoFit, -5, -5},
        {"7/2", 3, 3, 3, 3.5},
        {"-7/2", -3, kNoFit, -3, -3.5},
        {"2-3+4", 3, 3, 3, 3},  // steps may leave the evaluator's range, the result may not
        {"-(-5)", 5, 5, 5, 5},
        {"+5", 5, 5, 5, 5},
        {"3K", 3000, 3000, 3000, 3000},
        {"2Ki", 2048, 2048, 2048, 2048},
        {"1M", 1000000, 1000000, 1000000, 1000000},
        {"1Mi", 1048576, 1048576, 1048576, 1048576},
        {"1G", 1000000000, 1000000000, 1000000000, 1e9},
        {"2+3K", 3002, 3002, 3002, 3002},
        {"0x10", 16, 16, 16, 16},
        {"3 ]", 3, 3, 3, 3},
        {"1+2)", 3, 3, 3, 3},  // a surplus ')' is ignored
        {"4294967295", kNoFit, 4294967295, 4294967295, 4294967295.0},
        {"2Gi", kNoFit, 2147483648, 2147483648, 2147483648.0},
        {"99999999999999999999", kNoFit, kNoFit, kNoFit, 1e20},
        {"0x8000000000000000/-1", kNoFit, kNoFit, kNoFit, -9223372036854775808.0},
        {"0x7FFFFFFFFFFFFFFF", kNoFit, kNoFit, INT64_MAX, 9223372036854775807.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.i32, eval_or_no_fit<int32_t>(c.text));
        EXPECT_EQ(c.u32, eval_or_no_fit<uint32_t>(c.text));
        EXPECT_EQ(c.i64, eval_or_no_fit<int64_t>(c.text));
        // Called without the range guard, since the real evaluator has a result for each row, even
        // 1e20.
        EXPECT_DOUBLE_EQ(c.real, eval<double>(c.text));
    }
}

TEST(CfgArithmetic, RealOperands) {
    EXPECT_DOUBLE_EQ(1500, eval<double>("1.5K"));
    EXPECT_DOUBLE_EQ(2, eval<double>("2,5"));  // a decimal comma reads only up to the comma
    EXPECT_DOUBLE_EQ(0, eval<double>("("));    // a leftover '(' reads as 0
    EXPECT_DOUBLE_EQ(29.97, eval<double>("29.97"));
}

// Integer arithmetic whose result does not fit is refused, never wrapped, and never traps (built
// with the sanitizers in CI); the limits themselves are reachable.
TEST(CfgArithmetic, OverflowIsRefusedWithoutTrap) {
    // Narrow evaluators judge the final result: -2Gi/-1 passes through a negative step and still
    // gives the unsigned evaluator 2147483648. The 64-bit steps are checked one by one, as 4Gi*4Gi
    // is 2 to the power 64 and would wrap to 0, which fits everywhere. Dividing the smallest
    // 64-bit number by -1 has no 64-bit result and traps on some processors.
    const struct {
        const char* text;
        int64_t i32, u32, i64;
    } cases[] = {
        {"-2Gi/-1", kNoFit, 2147483648, 2147483648},
        {"-2Gi*-1", kNoFit, 2147483648, 2147483648},
        {"-2Gi-1", kNoFit, kNoFit, -2147483649},
        {"-2Gi", INT32_MIN, kNoFit, -2147483648},
        {"2147483647+1", kNoFit, 2147483648, 2147483648},
        {"2Gi*2", kNoFit, kNoFit, 4294967296},
        {"4Gi-1", kNoFit, 4294967295, 4294967295},
        {"-9223372036854775807-1", kNoFit, kNoFit, INT64_MIN},
        {"(-9223372036854775807-1)/-1", kNoFit, kNoFit, kNoFit},
        {"9223372036854775807+1", kNoFit, kNoFit, kNoFit},
        {"-(-9223372036854775807-1)", kNoFit, kNoFit, kNoFit},
        {"4Gi*4Gi*1Gi*4", kNoFit, kNoFit, kNoFit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.i32, eval_or_no_fit<int32_t>(c.text));
        EXPECT_EQ(c.u32, eval_or_no_fit<uint32_t>(c.text));
        EXPECT_EQ(c.i64, eval_or_no_fit<int64_t>(c.text));
    }
    // The error names the operator whose step failed: the plus sign follows 19 digits, hence
    // column 20.
    EXPECT_EQ("arithmetic result does not fit 64 bits at (l:1, c:20) on token (+) parsed as (Plus)",
              cfg_error_of([] { eval<int64_t>("9223372036854775807+1"); }));
}

struct ErrorCase {
    const char* text;
    bool integer;  // evaluated by the 32-bit signed evaluator, else by the real one
    const char* message;
};

// A sign directly after a sign is refused, so a double negation needs the parentheses of -(-5). A
// unit must follow a number, not a closing parenthesis as in (2)K. Division by zero is an error
// for the real evaluator too, which therefore never returns infinity for 5/0.0. In "3 | 4" the
// message points at the 4 left over, not at the bar.
TEST(CfgArithmetic, ErrorTable) {
    const std::vector<ErrorCase> cases = {
        {"- -5", true,
         "bad arith expression: stack empty at (l:1, c:1) on token (-) parsed as (UnaryMinus)"},
        {"--5", true,
         "bad arith expression: stack empty at (l:1, c:1) on token (-) parsed as (UnaryMinus)"},
        {"1.5K", true, "not an integer at (l:1, c:1) on token (1.5) parsed as (Float)"},
        {"K", true,
         "arithmetic expression identifiers 'K', 'Ki', 'M', 'Mi', 'G', 'Gi' should be prefixed "
         "by a number at (l:1, c:1) on token (K) parsed as (Identifier)"},
        {"(2)K", true,
         "arithmetic expression do not support identifiers others than 'K', 'Ki', 'M', 'Mi', "
         "'G', 'Gi' at (l:1, c:4) on token (K) parsed as (Identifier)"},
        {"3X", true,
         "arithmetic expression do not support identifiers others than 'K', 'Ki', 'M', 'Mi', "
         "'G', 'Gi' at (l:1, c:2) on token (X) parsed as (Identifier)"},
        {"010", true,
         "invalid arithmetic expression at (l:1, c:1) on token (010) parsed as "
         "(Undefined)"},
        {"5/0", true, "bad arith: division by 0 at (l:1, c:2) on token (/) parsed as (Divide)"},
        {"5/0.0", false, "bad arith: division by 0 at (l:1, c:2) on token (/) parsed as (Divide)"},
        {"5/(3-3)", true, "bad arith: division by 0 at (l:1, c:2) on token (/) parsed as (Divide)"},
        {"1 2", true, "bad arith expression at (l:1, c:3) on token (2) parsed as (Integral)"},
        {"3 | 4", true, "bad arith expression at (l:1, c:5) on token (4) parsed as (Integral)"},
        {"|", true, "bad arith expression at (l:-1, c:-1) on token () parsed as (Undefined)"},
        {"(1+2", true, "bad arith expression at (l:1, c:1) on token (() parsed as (Undefined)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.integer)
            EXPECT_EQ(c.message, cfg_error_of([&] { eval<int32_t>(c.text); }));
        else
            EXPECT_EQ(c.message, cfg_error_of([&] { eval<double>(c.text); }));
    }
}

// Filled in a different order from the one the messages list: the table sorts by name, so CBR
// comes before CONST_QP.
EnumTable rc_modes() {
    EnumTable t;
    t["CONST_QP"] = {0, "", {HEVC, AVC}};
    t["CBR"] = {1, "", {HEVC, AVC}};
    t["VBR"] = {2, "", {HEVC, AVC}};
    return t;
}

// A bar combines values, here 1 and 2 into 3, and stray bars are skipped. Two names without a bar
// between them fail at the second one. No tokens at all give 0. Names are matched with their case,
// and a number is not accepted in place of a name.
TEST(CfgEnumValues, CombineAndReject) {
    const EnumTable t = rc_modes();
    EXPECT_EQ(1, cfg_parse_enum(cfg_value_of("CBR"), t));
    EXPECT_EQ(3, cfg_parse_enum(cfg_value_of("CBR|VBR"), t));
    EXPECT_EQ(2, cfg_parse_enum(cfg_value_of("| VBR |"), t));
    EXPECT_EQ(0, cfg_parse_enum(Tokens{}, t));
    const std::string list = "available values: CBR, CONST_QP, VBR, ";
    EXPECT_EQ("Failed to parse enum. Got (VBR), " + list +
                  " at (l:1, c:5) on token (VBR) parsed as (Identifier)",
              cfg_error_of([&] { cfg_parse_enum(cfg_value_of("CBR VBR"), t); }));
    EXPECT_EQ("Failed to parse enum. Got (cbr), " + list +
                  " at (l:1, c:1) on token (cbr) parsed as (Identifier)",
              cfg_error_of([&] { cfg_parse_enum(cfg_value_of("cbr"), t); }));
    EXPECT_EQ("Failed to parse enum. Got (5), " + list +
                  " at (l:1, c:1) on token (5) parsed as (Integral)",
              cfg_error_of([&] { cfg_parse_enum(cfg_value_of("5"), t); }));
}

// Numbers are kept as they are, so 2 stays 2 and is not reduced to 1. Only the first token counts
// in "7 junk", whereas the arithmetic evaluator refuses "1 2".
TEST(CfgYesNoValues, WordsAndNumbers) {
    const EnumTable words = cfg_bool_words({HEVC, AVC});
    const std::vector<std::pair<const char*, uint32_t>> good = {
        {"TRUE", 1},    {"ENABLE", 1}, {"1", 1}, {"0x1", 1},    {"FALSE", 0},
        {"DISABLE", 0}, {"0", 0},      {"2", 2}, {"7 junk", 7}, {"4294967295", 4294967295u},
    };
    for (const auto& g : good)
        EXPECT_EQ(g.second, cfg_parse_integer(cfg_value_of(g.first), words)) << g.first;
    EXPECT_NE("(no error)", cfg_error_of([&] { cfg_parse_integer(cfg_value_of("true"), words); }));
    // This is 2 to the power 32 plus 1; cut to 32 bits it would read as 1, the same as TRUE.
    EXPECT_THROW(cfg_parse_integer(cfg_value_of("4294967297"), words), CfgRangeError);
    EXPECT_EQ("not an integer at (l:1, c:1) on token (1.0) parsed as (Float)",
              cfg_error_of([&] { cfg_parse_integer(cfg_value_of("1.0"), words); }));
    EXPECT_EQ(0, words.at("DISABLE").value);
    EXPECT_EQ("Same as ENABLE", words.at("TRUE").description);
}

// Multipliers come back as text, and an empty text means that the word is no unit. Case matters: k
// and KI are not recognised.
TEST(CfgUnitWords, Multipliers) {
    const std::vector<std::pair<const char*, const char*>> units = {
        {"K", "1000"},     {"Ki", "1024"},      {"M", "1000000"},
        {"Mi", "1048576"}, {"G", "1000000000"}, {"Gi", "1073741824"},
        {"k", ""},         {"KI", ""},          {"T", ""},
    };
    for (const auto& u : units)
        EXPECT_EQ(u.second, cfg_unit_multiplier(u.first)) << u.first;
}

// Values are cut to a signed byte, so 200 becomes 200 - 256 = -56. Repeated minus signs do not
// cancel, making "- - 5" -5, and a trailing minus adds no element. Commas cannot separate
// elements, because the tokenizer reads "1," as a decimal number.
TEST(CfgByteArrays, ValuesAndErrors) {
    auto arr = [](const char* text) { return cfg_parse_byte_array(cfg_value_of(text), 4); };
    EXPECT_EQ((std::vector<int8_t>{1, -2, 3, -4}), arr("1 -2 3 -4"));
    EXPECT_EQ((std::vector<int8_t>{-56, 0, 16, -5}), arr("200 0 0x10 - - 5"));
    EXPECT_EQ((std::vector<int8_t>{1, 2, 3, 4}), arr("1 2 3 4 -"));
    EXPECT_EQ("not an integer at (l:1, c:1) on token (1,) parsed as (Float)",
              cfg_error_of([&] { arr("1, 2, 3, 4"); }));
    EXPECT_EQ(
        "Array doesn't support special character Undefined at (l:1, c:3) on token (,) "
        "parsed as (Undefined)",
        cfg_error_of([&] { arr("1 , 2"); }));
    EXPECT_EQ(
        "Array doesn't support special character Plus at (l:1, c:1) on token (+) parsed "
        "as (Plus)",
        cfg_error_of([&] { arr("+1 2 3 4"); }));
    EXPECT_EQ("Array doesn't fit expected size, require 4 elements",
              cfg_error_of([&] { arr("1 2 3"); }));
}

// Unlike the byte arrays, fractions are accepted here; hexadecimal numbers and a minus sign work
// in both.
TEST(CfgRealArrays, ValuesAndErrors) {
    EXPECT_EQ((std::vector<double>{0.2, 0.35, -0.5, 0.6, 1, 16}),
              cfg_parse_real_array(cfg_value_of("0.20 0.35 -0.5 0.60 1 0x10"), 6));
    EXPECT_EQ("Array doesn't fit expected size, require 6 elements",
              cfg_error_of([&] { cfg_parse_real_array(cfg_value_of("1 2"), 6); }));
}

TEST(CfgFourCC, NamesAndAliases) {
    // Puts the first character in the lowest byte, so I420 is 0x30323449. The uint8_t casts keep a
    // negative char from spreading ones into the higher bytes.
    auto code = [](char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
               uint32_t(uint8_t(d)) << 24;
    };
    // Names shorter than four characters leave the upper bytes zero, and longer ones are cut after
    // the fourth. Aliases are replaced as whole names, so RXMA gives XV10 instead of its own
    // letters.
    const std::vector<std::pair<const char*, uint32_t>> names = {
        {"NV12", code('N', 'V', '1', '2')},
        {"I420", 0x30323449u},
        {"FILE_MONOCHROME", code('Y', '8', '0', '0')},
        {"FILE_YUV_4_2_0", code('I', '4', '2', '0')},
        {"RXMA", code('X', 'V', '1', '0')},
        {"RX0A", code('X', 'V', '1', '5')},
        {"RX2A", code('X', 'V', '2', '0')},
        {"Y8", uint32_t('Y') | uint32_t('8') << 8},
        {"Y", uint32_t('Y')},
        {"ABC", code('A', 'B', 'C', 0)},
        {"LONGNAME", code('L', 'O', 'N', 'G')},
        {"", 0},
    };
    for (const auto& n : names)
        EXPECT_EQ(n.second, cfg_fourcc_from_name(n.first)) << n.first;
    EXPECT_EQ("NV12", cfg_fourcc_to_text(cfg_fourcc_from_name("NV12")));
    EXPECT_EQ("Y8", cfg_fourcc_to_text(cfg_fourcc_from_name("Y8")));
    EXPECT_EQ("", cfg_fourcc_to_text(0));
}

// A path is glued together from token texts, so blanks vanish and # starts a comment: "my
// file#2.yuv" leaves myfile. The colon after a drive letter survives because its token keeps the
// original character. The raw variant skips the change to forward slashes.
TEST(CfgPaths, JoinTokens) {
    EXPECT_EQ("../in/a.yuv", cfg_parse_path(cfg_value_of("../in/a.yuv")));
    EXPECT_EQ("C:/in/a.yuv", cfg_parse_path(cfg_value_of("C:\\in\\a.yuv")));
    EXPECT_EQ("C:\\in\\a.yuv", cfg_parse_path_raw(cfg_value_of("C:\\in\\a.yuv")));
    EXPECT_EQ("myfile", cfg_parse_path(cfg_value_of("my file#2.yuv")));
    std::string text = "a\\b\\c";
    cfg_path_to_slashes(text);
    EXPECT_EQ("a/b/c", text);
    EXPECT_TRUE(cfg_is_single_name(cfg_value_of("NV12")));
    EXPECT_FALSE(cfg_is_single_name(cfg_value_of("I4 20")));
    // A leading digit makes this two tokens, the number 2 and the name VUY.
    EXPECT_FALSE(cfg_is_single_name(cfg_value_of("2VUY")));
}

// Numbers are cut to their low byte, so 257 is stored as 1, while 256 would leave 0 and is refused
// just like a plain 0. Text after the requested count or directly behind the digits is ignored.
TEST(CfgSmallIntegers, RowsOfNumbers) {
    uint8_t out[8] = {};
    EXPECT_TRUE(cfg_parse_small_integers("16 257 3 4", 4, out));
    EXPECT_EQ((std::vector<uint8_t>{16, 1, 3, 4}), std::vector<uint8_t>(out, out + 4));
    EXPECT_TRUE(cfg_parse_small_integers("1 2 3 4 junk", 4, out));
    EXPECT_TRUE(cfg_parse_small_integers("7x 2 3 4", 4, out));
    EXPECT_EQ(7, out[0]);
    EXPECT_FALSE(cfg_parse_small_integers("1 2 3", 4, out));
    EXPECT_FALSE(cfg_parse_small_integers("1 0 3 4", 4, out));
    EXPECT_FALSE(cfg_parse_small_integers("1 256 3 4", 4, out));
    EXPECT_FALSE(cfg_parse_small_integers("1 x 3 4", 4, out));
    std::string too_large;
    // A number beyond the 32-bit signed range is reported through the last argument. The largest
    // one that fits, 2147483647, is accepted below.
    EXPECT_FALSE(cfg_parse_small_integers("1 99999999999 3 4", 4, out, &too_large));
    EXPECT_EQ("99999999999", too_large);
    EXPECT_TRUE(cfg_parse_small_integers("1 2147483647 3 4", 4, out, &too_large));
}

// Fractions are cut toward zero. Converting a real outside the 64-bit range to an integer is
// undefined in C++, so such values must be held at the limits, and not-a-number must give 0.
TEST(CfgRealTruncation, HeldAtTheLimits) {
    EXPECT_EQ(29970, cfg_truncate_real(29.97 * 1000));
    EXPECT_EQ(-3, cfg_truncate_real(-3.9));
    EXPECT_EQ(INT64_MAX, cfg_truncate_real(1e300));
    EXPECT_EQ(INT64_MIN, cfg_truncate_real(-1e300));
    EXPECT_EQ(0, cfg_truncate_real(0.0 / 0.0));
}

}  // namespace
