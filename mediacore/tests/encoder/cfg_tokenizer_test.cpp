/*
 * Checks how cfg_next_token cuts configuration text into tokens, and the position texts and error
 * messages built around them. Each call moves the tokenizer on by one token, so the tests read in
 * a loop, either a fixed number of tokens or until EndOfFile. The parameterised cases compare
 * kind, text and position with tracing off. The trace tests capture standard output, which has to
 * start before the first token is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_tokenizer.h"

namespace {

// Lines and columns count from 1, so a line of 0 is free to mean that the position of this token
// is not checked.
struct Expected {
    int32_t kind;
    std::string text;
    int32_t line;
    int32_t column;
};

// Reads exactly count tokens and does not stop at the end of the text, so a case can ask for
// several EndOfFile tokens in a row. Anything after the last listed token goes unchecked.
std::vector<Token> tokenize(const std::string& text, size_t count) {
    cfg_tokenizer tz(text, false);
    std::vector<Token> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(cfg_next_token(tz));
    return out;
}

struct TokenCase {
    const char* name;
    std::string input;
    std::vector<Expected> tokens;
};

// Built from a count and a character because a string made from the literal "\0" would stop at the
// NUL and be empty.
const std::string kNul(1, '\0');

class CfgTokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CfgTokenizerCases, YieldsKindsTextsAndPositions) {
    const TokenCase& c = GetParam();
    const auto got = tokenize(c.input, c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); ++i) {
        SCOPED_TRACE("token " + std::to_string(i));
        EXPECT_EQ(c.tokens[i].kind, got[i].kind) << cfg_token_kind_name(got[i].kind);
        EXPECT_EQ(c.tokens[i].text, got[i].text);
        if (c.tokens[i].line) {
            EXPECT_EQ(c.tokens[i].line, got[i].line);
            EXPECT_EQ(c.tokens[i].column, got[i].column);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    CfgTexts, CfgTokenizerCases,
    ::testing::Values(
        TokenCase{"statement",
                  "Width=1920\n",
                  {{Identifier, "Width", 1, 1},
                   {Equal, "=", 1, 6},
                   {Integral, "1920", 1, 7},
                   {EndOfLine, "\n", 1, 11},
                   {EndOfFile, kNul, 2, 1},
                   {EndOfFile, kNul, 2, 2},
                   {EndOfFile, kNul, 2, 3}}},
        TokenCase{"comment keeps its newline",
                  "  # note\nX",
                  {{EndOfLine, "\n", 1, 9}, {Identifier, "X", 2, 1}}},
        TokenCase{"carriage returns vanish",
                  "A\r\nB\rC",
                  {{Identifier, "A", 1, 1},
                   {EndOfLine, "\n", 1, 3},
                   {Identifier, "B", 2, 1},
                   {Identifier, "C", 2, 3}}},
        TokenCase{"hex",
                  "0x1F 0X 0xg",
                  {{HexIntegral, "0x1F", 1, 1},
                   {HexIntegral, "0X", 1, 6},
                   {HexIntegral, "0x", 1, 9},
                   {Identifier, "g", 1, 11}}},
        TokenCase{"leading zeros",
                  "007 01.5 0 0.5 0,5",
                  {{Undefined, "007", 0, 0},
                   {Float, "01.5", 0, 0},
                   {Integral, "0", 0, 0},
                   {Float, "0.5", 0, 0},
                   {Float, "0,5", 0, 0}}},
        TokenCase{"separators",
                  "2,5 3. 1.2.3 a.b.c",
                  {{Float, "2,5", 0, 0},
                   {Float, "3.", 0, 0},
                   {Float, "1.2", 0, 0},
                   {Undefined, ".", 0, 0},
                   {Integral, "3", 0, 0},
                   {Identifier, "a.b.c", 0, 0}}},
        TokenCase{"colon is an equal sign",
                  "Key: 5",
                  {{Identifier, "Key", 1, 1}, {Equal, ":", 1, 4}, {Integral, "5", 1, 6}}},
        TokenCase{"odd characters",
                  "_x \xC3\xA9",
                  {{Undefined, "_", 1, 1},
                   {Identifier, "x", 1, 2},
                   {Undefined, "\xC3", 1, 4},
                   {Undefined, "\xA9", 1, 5}}},
        TokenCase{"operators and brackets",
                  "[(=+-*/|)]",
                  {{OpenBracket, "[", 1, 1},
                   {OpenParenthesis, "(", 1, 2},
                   {Equal, "=", 1, 3},
                   {Plus, "+", 1, 4},
                   {Minus, "-", 1, 5},
                   {Multiply, "*", 1, 6},
                   {Divide, "/", 1, 7},
                   {Or, "|", 1, 8},
                   {CloseParenthesis, ")", 1, 9},
                   {CloseBracket, "]", 1, 10}}},
        TokenCase{"numbers with units and exponents",
                  "3K 2e5",
                  {{Integral, "3", 1, 1},
                   {Identifier, "K", 1, 2},
                   {Integral, "2", 1, 4},
                   {Identifier, "e5", 1, 5}}},
        TokenCase{"NUL inside the text is a token of its own",
                  std::string("A\0B", 3),
                  {{Identifier, "A", 1, 1},
                   {Undefined, kNul, 1, 2},
                   {Identifier, "B", 1, 3},
                   {EndOfFile, kNul, 1, 4}}},
        TokenCase{"no final newline", "A", {{Identifier, "A", 1, 1}, {EndOfFile, kNul, 1, 2}}}),
    [](const ::testing::TestParamInfo<TokenCase>& info) {
        std::string n = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
        // two cases must not differ in punctuation alone. The cast matters because isalnum is
        // undefined for negative char values.
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// Uses raw numbers on purpose of the comparison: renumbering the token kinds breaks this table.
// Numbers without a name of their own, among them 4, 5 and values outside the range, print as
// Undefined.
TEST(CfgTokenKindName, PrintsTheTableNames) {
    const std::vector<std::pair<int32_t, const char*>> names = {
        {0, "Undefined"},  {1, "Identifier"},  {2, "OpenBracket"}, {3, "CloseBracket"},
        {4, "Undefined"},  {5, "Undefined"},   {6, "Equal"},       {7, "EndOfLine"},
        {8, "EndOfFile"},  {9, "HexIntegral"}, {10, "Integral"},   {11, "Float"},
        {12, "Plus"},      {13, "Minus"},      {14, "UnaryMinus"}, {15, "UnaryPlus"},
        {16, "Divide"},    {17, "Multiply"},   {18, "Or"},         {19, "Undefined"},
        {-1, "Undefined"},
    };
    for (const auto& n : names)
        EXPECT_EQ(n.second, cfg_token_kind_name(n.first)) << n.first;
}

TEST(CfgTokenTexts, PositionAndEscaping) {
    EXPECT_EQ("(l:3, c:12)", cfg_token_position_text(3, 12));
    EXPECT_EQ("(l:-1, c:-1)", cfg_token_position_text(-1, -1));
    EXPECT_EQ("a\\nb\\rc", cfg_escape_token_text("a\nb\rc"));
    EXPECT_EQ(kNul, cfg_escape_token_text(kNul));
}

// The message is the given text, then position, escaped token text and kind. A third argument adds
// the closest match at the end.
TEST(CfgTokenErrorMessage, NamesTokenPositionAndKind) {
    Token eol{EndOfLine, "\n", 1, 8};
    EXPECT_STREQ(
        "expected value after equal sign at (l:1, c:8) on token (\\n) parsed as (EndOfLine)",
        TokenError(eol, "expected value after equal sign").what());
    EXPECT_STREQ("x at (l:1, c:8) on token (\\n) parsed as (EndOfLine)",
                 TokenError(eol, std::string("x")).what());
    Token key{Identifier, "numb", 2, 1};
    EXPECT_STREQ(
        "unknown identifier at (l:2, c:1) on token (numb) parsed as (Identifier), closest match "
        "is (gop.numb)",
        TokenError(key, "unknown identifier", "gop.numb").what());
    // The end-of-text token holds a NUL, so the message read as C text stops there.
    Token eof{EndOfFile, kNul, 1, 6};
    EXPECT_STREQ("m at (l:1, c:6) on token (", TokenError(eof, "m").what());
}

TEST(CfgTokenizerTrace, WarnsOnceAboutTheColon) {
    testing::internal::CaptureStdout();
    cfg_tokenizer tz("Key: 5", true);
    // Ends because the tokenizer returns EndOfFile once the text is used up.
    while (cfg_next_token(tz).kind != EndOfFile) {
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning = "WARNING: implicitly converting : to =\n";
    const size_t first = out.find(warning);
    ASSERT_NE(std::string::npos, first);
    // Searching again from one character past the first hit proves that the warning is not
    // repeated.
    EXPECT_EQ(std::string::npos, out.find(warning, first + 1));
    EXPECT_NE(std::string::npos,
              out.find("(l:1, c:1) token type: Identifier, token data: (Key)\n"));
}

TEST(CfgTokenizerTrace, TokenAfterCarriageReturnsIsTracedOncePerReturn) {
    testing::internal::CaptureStdout();
    cfg_tokenizer tz("\r\rX", true);
    EXPECT_EQ("X", cfg_next_token(tz).text);
    const std::string line = "(l:1, c:3) token type: Identifier, token data: (X)\n";
    // Two carriage returns give three equal lines: one for each return and one for the token
    // itself. All show column 3, where X stands.
    EXPECT_EQ(line + line + line, testing::internal::GetCapturedStdout());
}

// A long run of carriage returns is read without nesting calls.
TEST(CfgTokenizer, LongRunOfCarriageReturns) {
    // Long enough that one nested call per carriage return would be likely to exhaust the stack.
    // Each return takes a column, which puts X at 500001.
    cfg_tokenizer tz(std::string(500000, '\r') + "X", false);
    const Token t = cfg_next_token(tz);
    EXPECT_EQ(Identifier, t.kind);
    EXPECT_EQ(500001, t.column);
}

TEST(CfgTokenizerTrace, SilentWithoutTheFlag) {
    testing::internal::CaptureStdout();
    cfg_tokenizer tz("Key: 5", false);
    while (cfg_next_token(tz).kind != EndOfFile) {
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
