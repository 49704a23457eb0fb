// The evaluators on postfix sequences given directly, as a tool builds them: the same machine for
// each number type, with its errors naming the token at fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_values.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

// Outside the range of uint32_t, so it cannot be mistaken for an expected unsigned result; the
// column is int64_t to hold both.
constexpr int64_t kNoFit = -1;

// The line is fixed at 1, so a message differs only in its column, which the error tests set to
// tell tokens apart.
Token tok(int32_t kind, const std::string& text, int32_t column = 1) {
    return Token{kind, text, 1, column};
}

// Runs each sequence through all four number types. The real result differs from the integers only
// where a division leaves a remainder: 7 / 2 is 3 or 3.5.
TEST(CfgArithEval, PostfixMainPaths) {
    struct Case {
        const char* what;
        Tokens postfix;
        int32_t i32;
        int64_t u32;  // kNoFit: refused by the unsigned evaluator (nothing wraps)
        int64_t i64;
        double real;
    };
    // Operands come before their operator and the one on top of the stack is the right-hand side:
    // 2 3 - is 2 - 3 = -1. The double division checks the same for a stored result: 8 / 2 = 4,
    // then 4 / 2 = 2.
    const std::vector<Case> cases = {
        {"one number", {tok(Integral, "42")}, 42, 42, 42, 42.0},
        {"hex number", {tok(HexIntegral, "0x10")}, 16, 16, 16, 16.0},
        {"8 2 / 2 /",
         {tok(Integral, "8"), tok(Integral, "2"), tok(Divide, "/"), tok(Integral, "2"),
          tok(Divide, "/")},
         2,
         2,
         2,
         2.0},
        {"2 3 - (b - a)",
         {tok(Integral, "2"), tok(Integral, "3"), tok(Minus, "-")},
         -1,
         kNoFit,
         -1,
         -1.0},
        {"7 2 / truncates",
         {tok(Integral, "7"), tok(Integral, "2"), tok(Divide, "/")},
         3,
         3,
         3,
         3.5},
        {"5 unary minus unary plus",
         {tok(Integral, "5"), tok(UnaryMinus, "-"), tok(UnaryPlus, "+")},
         -5,
         kNoFit,
         -5,
         -5.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg_arith_eval<int32_t>(c.postfix), c.i32) << c.what;
        if (c.u32 == kNoFit) {
            // A negative result has no unsigned form, so the evaluator must throw where a plain
            // cast of -1 would yield 4294967295.
            EXPECT_THROW(cfg_arith_eval<uint32_t>(c.postfix), CfgRangeError) << c.what;
        } else {
            EXPECT_EQ(cfg_arith_eval<uint32_t>(c.postfix), static_cast<uint32_t>(c.u32)) << c.what;
        }
        EXPECT_EQ(cfg_arith_eval<int64_t>(c.postfix), c.i64) << c.what;
        EXPECT_DOUBLE_EQ(cfg_arith_eval<double>(c.postfix), c.real) << c.what;
    }
    // What cfg_arith_postfix produces evaluates the same through the template.
    EXPECT_EQ(cfg_arith_eval<int64_t>(cfg_arith_postfix(cfg_value_of("2*(3+4)"))), 14);
    // The suffix K multiplies by 1000, and with the real evaluator the fraction survives: 1.5 *
    // 1000.
    EXPECT_DOUBLE_EQ(cfg_arith_eval<double>(cfg_arith_postfix(cfg_value_of("1.5K"))), 1500.0);
}

// An error points at the token where evaluation stopped: the operator for missing operands or a
// zero divisor, the last number when too many are left. Without tokens there is no position, hence
// -1 for both line and column.
TEST(CfgArithEval, PostfixErrorsNameTheToken) {
    struct Case {
        const char* what;
        Tokens postfix;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"nothing to evaluate", {}, "bad arith expression at (l:-1, c:-1)"},
        {"operator without operands",
         {tok(Plus, "+", 3)},
         "bad arith expression: stack empty at (l:1, c:3) on token (+)"},
        {"two numbers left",
         {tok(Integral, "1"), tok(Integral, "2", 3)},
         "bad arith expression at (l:1, c:3) on token (2)"},
        {"division by zero",
         {tok(Integral, "5"), tok(Integral, "0"), tok(Divide, "/", 2)},
         "bad arith: division by 0 at (l:1, c:2) on token (/)"},
        {"real operand in an integer evaluator",
         {tok(Float, "1.5", 4)},
         "not an integer at (l:1, c:4) on token (1.5)"},
    };
    for (const Case& c : cases) {
        const std::string got = cfg_error_of([&] { cfg_arith_eval<int32_t>(c.postfix); });
        // rfind with position 0 tests for a prefix, so the error may carry more text after the
        // expected part.
        EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.what << ": " << got;
    }
    // A result beyond the evaluator's type is refused, not wrapped.
    const Tokens big = {tok(Integral, "4294967296")};
    EXPECT_THROW(cfg_arith_eval<uint32_t>(big), CfgRangeError);
    EXPECT_EQ(cfg_arith_eval<int64_t>(big), 4294967296);
}

}  // namespace
