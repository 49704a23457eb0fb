/*
 * Turns the tokens of a setting's value into paths, enum bits, numbers, arrays and FourCCs.
 * Arithmetic takes two steps: cfg_arith_postfix reorders the tokens by precedence and expands unit
 * words, then evaluate runs the result on a stack, using the integer or real operations given as
 * its template argument. Integer steps are done in 64 bits and only the final result is narrowed
 * to the requested type. A refused token is reported as TokenError, a number that does not fit as
 * CfgRangeError, and an array of the wrong length as a plain std::runtime_error.
 */
#include "mediacore/encoder/config/cfg_values.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

bool is_number(int32_t kind) {
    return kind == HexIntegral || kind == Integral || kind == Float;
}
// Relies on the order of TokenKind: Plus, Minus, UnaryMinus, UnaryPlus, Divide and Multiply are
// consecutive, and Or lies just after them. A kind inserted in that range would count as an
// operator.
bool is_operator(int32_t kind) {
    return kind >= Plus && kind <= Multiply;
}

// Higher binds tighter. Plus and Minus fall to the default 0; an open parenthesis would too, but
// the loops that pop operators stop at it before comparing.
int precedence(int32_t kind) {
    switch (kind) {
        case Multiply:
        case Divide:
            return 5;
        case UnaryMinus:
        case UnaryPlus:
            return 7;
        default:
            return 0;
    }
}

// Integer text read as 64 bits; text beyond them is refused.
int64_t read_integer_text(const Token& t) {
    if (t.kind != HexIntegral && t.kind != Integral) throw TokenError(t, "not an integer");
    // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    // A number token never includes a sign, so the result is not negative. 9223372036854775808 is
    // therefore refused even after a minus, though -9223372036854775807 - 1 can still reach the
    // lowest value.
    const int64_t v = std::strtoll(t.text.c_str(), nullptr, t.kind == HexIntegral ? 16 : 10);
    if (errno == ERANGE) throw CfgRangeError(t, "integer does not fit 64 bits");
    return v;
}

// Integer arithmetic in 64 bits; a step whose result does not fit is refused (the evaluators
// then hold the result to their own type).
struct IntegerArith {
    using Value = int64_t;
    static int64_t read(const Token& t) { return read_integer_text(t); }
    static bool add(int64_t b, int64_t a, int64_t& r) { return !__builtin_add_overflow(b, a, &r); }
    static bool sub(int64_t b, int64_t a, int64_t& r) { return !__builtin_sub_overflow(b, a, &r); }
    static bool mul(int64_t b, int64_t a, int64_t& r) { return !__builtin_mul_overflow(b, a, &r); }
    static bool neg(int64_t a, int64_t& r) { return !__builtin_sub_overflow(int64_t{0}, a, &r); }
    static bool is_zero(int64_t a) { return a == 0; }
    static bool div(int64_t b, int64_t a, int64_t& r) {
        // The one quotient that overflows: 2 to the power 63 has no int64_t form. It must be
        // caught before dividing, because the division itself would be undefined.
        if (b == std::numeric_limits<int64_t>::min() && a == -1) return false;
        r = b / a;
        return true;
    }
    static std::string text(int64_t v) { return std::to_string(v); }
};

// Mirrors the operations of IntegerArith so that evaluate can use either. The steps here always
// report a fit, since a double that grows too large becomes infinite.
struct RealArith {
    using Value = double;
    static double read(const Token& t) { return std::strtod(t.text.c_str(), nullptr); }
    static bool add(double b, double a, double& r) { return r = b + a, true; }
    static bool sub(double b, double a, double& r) { return r = b - a, true; }
    static bool mul(double b, double a, double& r) { return r = b * a, true; }
    static bool neg(double a, double& r) { return r = -a, true; }
    static bool is_zero(double a) { return a == 0.0; }
    static bool div(double b, double a, double& r) { return r = b / a, true; }
    static std::string text(double v) { return std::to_string(v); }
};

// Operands are pushed as they come; an operator pops its operands and pushes its result. For 2 + 3
// * 4 the postfix form is 2 3 4 * +, so the stack goes from 2 3 4 to 2 12 and then to 14, the
// single element that must remain.
template <typename A>
typename A::Value evaluate(const Tokens& postfix) {
    using V = typename A::Value;
    struct Element {
        Token token;
        // Holds a computed result when valid is set. Otherwise the element is an operand whose
        // text is read only when it is popped, so a bad operand is reported at its own token.
        V number{};
        bool valid = false;
    };
    std::vector<Element> stack;
    auto pop = [&](const Token& op) -> V {
        if (stack.empty()) throw TokenError(op, "bad arith expression: stack empty");
        Element e = std::move(stack.back());
        stack.pop_back();
        return e.valid ? e.number : A::read(e.token);
    };
    for (const Token& t : postfix) {
        if (!is_operator(t.kind)) {
            stack.push_back({t, V{}, false});
            continue;
        }
        V result{};
        bool fits = true;
        if (t.kind == UnaryMinus || t.kind == UnaryPlus) {
            const V a = pop(t);
            result = a;
            if (t.kind == UnaryMinus) fits = A::neg(a, result);
        } else {
            // The right operand was pushed last and so comes off first: for 10 - 4, a is 4 and b
            // is 10.
            const V a = pop(t);
            const V b = pop(t);
            switch (t.kind) {
                case Plus:
                    fits = A::add(b, a, result);
                    break;
                case Minus:
                    fits = A::sub(b, a, result);
                    break;
                case Multiply:
                    fits = A::mul(b, a, result);
                    break;
                default:
                    // Tested for both number types, so a real division by zero is an error too and
                    // does not give infinity.
                    if (A::is_zero(a)) throw TokenError(t, "bad arith: division by 0");
                    fits = A::div(b, a, result);
                    break;
            }
        }
        if (!fits) throw CfgRangeError(t, "arithmetic result does not fit 64 bits");
        // This token exists for error messages: it shows the result as text at the operator's
        // position. The value itself travels in number, so a real result does not lose digits by
        // passing through std::to_string.
        Token r;
        r.kind = Integral;
        r.text = A::text(result);
        r.line = t.line;
        r.column = t.column;
        stack.push_back({r, result, true});
    }
    if (stack.empty()) {
        Token empty;
        empty.kind = Undefined;
        // An empty expression has no token to blame, so one is made up with a position of -1.
        empty.line = -1;
        empty.column = -1;
        throw TokenError(empty, "bad arith expression");
    }
    // Operands without an operator between them end here: "3 4" leaves two elements, and the last
    // one is named in the error.
    if (stack.size() > 1) throw TokenError(stack.back().token, "bad arith expression");
    Element& last = stack.back();
    return last.valid ? last.number : A::read(last.token);
}

std::string available_names(const EnumTable& table) {
    std::string names;
    for (const auto& kv : table)
        names += kv.first + ", ";
    return names;
}

// Being noreturn, it lets cfg_parse_enum use the table iterator straight after the check.
[[noreturn]] void enum_error(const Token& t, const EnumTable& table) {
    throw TokenError(t, "Failed to parse enum. Got (" + t.text +
                            "), available values: " + available_names(table));
}

// Shared by the two array readers: sign handling and element count.
template <typename Read>
void read_array(const Tokens& value, size_t n, Read read) {
    bool negative = false;
    size_t count = 0;
    for (const Token& t : value) {
        if (t.kind == Minus) {
            negative = true;
            continue;
        }
        read(t, negative);
        negative = false;
        ++count;
    }
    if (count != n)
        throw std::runtime_error("Array doesn't fit expected size, require " + std::to_string(n) +
                                 " elements");
}

}  // namespace

// Puts the path back together from token texts, whatever their kinds. A backslash is not known to
// the tokenizer and arrives as a token of its own, so testing the first character is enough.
// Blanks between tokens were skipped earlier and are not restored.
std::string cfg_parse_path(const Tokens& value) {
    std::string path;
    for (const Token& t : value) {
        if (!t.text.empty() && t.text[0] == '\\')
            path += '/';
        else
            path += t.text;
    }
    return path;
}

std::string cfg_parse_path_raw(const Tokens& value) {
    std::string path;
    for (const Token& t : value)
        path += t.text;
    return path;
}

void cfg_path_to_slashes(std::string& text) {
    for (char& c : text)
        if (c == '\\') c = '/';
}

bool cfg_is_single_name(const Tokens& value) {
    return value.size() == 1 && value.front().kind == Identifier;
}

// Combines names joined by '|' into one set of bits: values 1 and 4 give 5. Two names without a
// '|' between them are refused, and an empty value gives 0.
int32_t cfg_parse_enum(const Tokens& value, const EnumTable& table) {
    uint32_t result = 0;
    bool first = true;
    bool after_or = false;
    for (const Token& t : value) {
        if (t.kind == Or) {
            after_or = true;
            continue;
        }
        if (t.kind != Identifier || (!first && !after_or)) enum_error(t, table);
        const auto it = table.find(t.text);
        if (it == table.end()) enum_error(t, table);
        if (first)
            result = static_cast<uint32_t>(it->second.value);
        else
            result |= static_cast<uint32_t>(it->second.value);
        first = false;
        after_or = false;
    }
    return static_cast<int32_t>(result);
}

// The first token decides: a number is converted here, and anything else except a Float sends the
// whole value to cfg_parse_enum. A negative enum value comes back as its unsigned bit pattern, -1
// as 4294967295.
uint32_t cfg_parse_integer(const Tokens& value, const EnumTable& table) {
    if (value.empty()) return 0;
    const Token& t = value.front();
    if (t.kind == HexIntegral || t.kind == Integral) {
        const int64_t v = read_integer_text(t);
        if (v < 0 || v > std::numeric_limits<uint32_t>::max())
            throw CfgRangeError(t, "value " + t.text + " does not fit 32-bit unsigned");
        return static_cast<uint32_t>(v);
    }
    if (t.kind == Float) throw TokenError(t, "not an integer");
    return static_cast<uint32_t>(cfg_parse_enum(value, table));
}

EnumTable cfg_bool_words(const CodecList& codecs) {
    EnumTable table;
    table["DISABLE"] = {0, "Disable", codecs};
    table["ENABLE"] = {1, "Enable", codecs};
    table["FALSE"] = {0, "Same as DISABLE", codecs};
    table["TRUE"] = {1, "Same as ENABLE", codecs};
    return table;
}

// Returns digits as text because the result becomes the text of an Integral token. An empty string
// means the word is not a unit.
std::string cfg_unit_multiplier(const std::string& word) {
    if (word == "K") return "1000";
    if (word == "Ki") return "1024";
    if (word == "M") return "1000000";
    if (word == "Mi") return "1048576";
    if (word == "G") return "1000000000";
    if (word == "Gi") return "1073741824";
    return "";
}

// Operators wait on a stack until one that binds no tighter arrives, while operands go straight to
// the output. The list is taken by value because the loop consumes it.
Tokens cfg_arith_postfix(Tokens value) {
    static const char kUnitError[] =
        "arithmetic expression do not support identifiers others than 'K', 'Ki', 'M', 'Mi', "
        "'G', 'Gi'";
    Tokens output;
    std::vector<Token> stack;
    bool have_prev = false;
    int32_t prev_kind = Undefined;
    while (!value.empty()) {
        Token t = std::move(value.front());
        value.pop_front();
        switch (t.kind) {
            case Identifier: {
                const std::string m = cfg_unit_multiplier(t.text);
                if (m.empty()) throw TokenError(t, kUnitError);
                if (!have_prev)
                    throw TokenError(t,
                                     "arithmetic expression identifiers 'K', 'Ki', 'M', 'Mi', "
                                     "'G', 'Gi' should be prefixed by a number");
                // The unit must directly follow a number: "2K" is accepted, while "(1+1)K" and a
                // second unit in "2KK" are refused.
                if (!is_number(prev_kind)) throw TokenError(t, kUnitError);
                // Number and unit are multiplied at once, bypassing the operator stack, so the
                // unit binds tighter than any operator: 8000/2K becomes 8000 2 1000 * / and gives
                // 4.
                output.push_back(Token{Integral, m, -1, -1});
                output.push_back(Token{Multiply, "*", -1, -1});
                break;
            }
            case HexIntegral:
            case Integral:
            case Float:
                output.push_back(t);
                break;
            case Plus:
            case Minus:
            case Multiply:
            case Divide:
                if (t.kind == Minus || t.kind == Plus) {
                    // A sign is unary when no operand can precede it: at the start, after '(' or
                    // after another operator. In 2*-3 the minus is retagged and yields 2 3
                    // UnaryMinus *, which is -6.
                    if (!have_prev || prev_kind == OpenParenthesis || is_operator(prev_kind))
                        t.kind = t.kind == Minus ? UnaryMinus : UnaryPlus;
                }
                // Popping on equal precedence makes operators group from the left: 10-4-3 becomes
                // 10 4 - 3 - and gives 3, where a strict comparison would give 9.
                while (!stack.empty() && stack.back().kind != OpenParenthesis &&
                       precedence(stack.back().kind) >= precedence(t.kind)) {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                stack.push_back(t);
                break;
            case OpenParenthesis:
                stack.push_back(t);
                break;
            case CloseParenthesis:
                // A surplus ')' is tolerated.
                while (!stack.empty() && stack.back().kind != OpenParenthesis) {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                // The loop stopped at the matching '(' or at an empty stack; the '(' is dropped,
                // as postfix order needs no parentheses.
                if (!stack.empty()) stack.pop_back();
                break;
            case Undefined:
                throw TokenError(t, "invalid arithmetic expression");
            default:
                break;
        }
        have_prev = true;
        prev_kind = t.kind;
    }
    // A '(' that was never closed is moved out as well. The evaluator takes it for an operand, so
    // "(5" ends with two elements and is refused.
    while (!stack.empty()) {
        output.push_back(stack.back());
        stack.pop_back();
    }
    return output;
}

// Only the final value has to fit 32 bits: 3000000000 - 2999999999 passes and gives 1.
int32_t cfg_arith_eval_i32(const Tokens& postfix) {
    return cfg_fit<int32_t>(evaluate<IntegerArith>(postfix), postfix);
}
uint32_t cfg_arith_eval_u32(const Tokens& postfix) {
    return cfg_fit<uint32_t>(evaluate<IntegerArith>(postfix), postfix);
}
int64_t cfg_arith_eval_i64(const Tokens& postfix) {
    return evaluate<IntegerArith>(postfix);
}

std::string cfg_integer_type_text(size_t bytes, bool is_signed) {
    return std::to_string(8 * bytes) + (is_signed ? "-bit signed" : "-bit unsigned");
}

void cfg_range_fail(const Tokens& where, const std::string& value, const std::string& type) {
    Token at;
    if (!where.empty()) at = where.front();
    // Tokens made by the unit words carry no position: take the first that has one.
    for (const Token& t : where)
        if (t.line >= 0) {
            at = t;
            break;
        }
    throw CfgRangeError(at, "value " + value + " does not fit " + type);
}
double cfg_arith_eval_real(const Tokens& postfix) {
    return evaluate<RealArith>(postfix);
}

template <>
int32_t cfg_arith_eval<int32_t>(const Tokens& postfix) {
    return cfg_arith_eval_i32(postfix);
}
template <>
uint32_t cfg_arith_eval<uint32_t>(const Tokens& postfix) {
    return cfg_arith_eval_u32(postfix);
}
template <>
int64_t cfg_arith_eval<int64_t>(const Tokens& postfix) {
    return cfg_arith_eval_i64(postfix);
}
template <>
double cfg_arith_eval<double>(const Tokens& postfix) {
    return cfg_arith_eval_real(postfix);
}

template <>
int32_t cfg_parse_arith<int32_t>(const Tokens& value) {
    return cfg_arith_eval_i32(cfg_arith_postfix(value));
}
template <>
uint32_t cfg_parse_arith<uint32_t>(const Tokens& value) {
    return cfg_arith_eval_u32(cfg_arith_postfix(value));
}
template <>
int64_t cfg_parse_arith<int64_t>(const Tokens& value) {
    return cfg_arith_eval_i64(cfg_arith_postfix(value));
}
template <>
double cfg_parse_arith<double>(const Tokens& value) {
    return cfg_arith_eval_real(cfg_arith_postfix(value));
}

std::vector<int8_t> cfg_parse_byte_array(const Tokens& value, size_t n) {
    std::vector<int8_t> out;
    read_array(value, n, [&](const Token& t, bool negative) {
        if (t.kind == Float) throw TokenError(t, "not an integer");
        if (t.kind != HexIntegral && t.kind != Integral)
            throw TokenError(
                t, "Array doesn't support special character " + cfg_token_kind_name(t.kind));
        int64_t v = read_integer_text(t);
        // Cannot overflow, because read_integer_text never returns a negative number for a number
        // token.
        if (negative) v = -v;
        // An element is one byte, written signed or unsigned.
        if (v < -128 || v > 255)
            throw CfgRangeError(t, "value " + std::to_string(v) + " does not fit 8 bits");
        // Both spellings of a byte end up as the same bits: 255 and -1 are each stored as -1, and
        // 200 as -56.
        out.push_back(static_cast<int8_t>(static_cast<uint8_t>(v)));
    });
    return out;
}

std::vector<double> cfg_parse_real_array(const Tokens& value, size_t n) {
    std::vector<double> out;
    read_array(value, n, [&](const Token& t, bool negative) {
        if (!is_number(t.kind))
            throw TokenError(
                t, "Array doesn't support special character " + cfg_token_kind_name(t.kind));
        const double v = std::strtod(t.text.c_str(), nullptr);
        out.push_back(negative ? -v : v);
    });
    return out;
}

// Packs up to four characters with the first in the lowest byte, so "I420" becomes 0x30323449.
// Shorter names leave the upper bytes zero and longer ones are cut, which is why the long names
// are replaced first. cfg_fourcc_to_text then gives the replacement, not the alias.
uint32_t cfg_fourcc_from_name(const std::string& name) {
    std::string code = name;
    if (name == "FILE_MONOCHROME")
        code = "Y800";
    else if (name == "FILE_YUV_4_2_0")
        code = "I420";
    else if (name == "RXMA")
        code = "XV10";
    else if (name == "RX0A")
        code = "XV15";
    else if (name == "RX2A")
        code = "XV20";
    uint32_t v = 0;
    // Going through uint8_t keeps a character above 0x7F from being sign-extended into the higher
    // bytes.
    for (size_t i = 0; i < code.size() && i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(code[i])) << (8 * i);
    return v;
}

std::string cfg_fourcc_to_text(uint32_t fourcc) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
        if (c == '\0') break;
        text += c;
    }
    return text;
}

int64_t cfg_truncate_real(double v) {
    if (v != v) return 0;
    // As a double this limit rounds up to 2 to the power 63, the first value too large, so the
    // comparison must include equality.
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// out needs room for n bytes and may be partly filled when the result is false. Numbers after the
// first n are not looked at.
bool cfg_parse_small_integers(const std::string& text, size_t n, uint8_t* out,
                              std::string* too_large) {
    std::istringstream words(text);
    std::string word;
    size_t stored = 0;
    while (stored < n && words >> word) {
        if (word.empty() || word[0] < '0' || word[0] > '9') break;
        errno = 0;
        const long long value = std::strtoll(word.c_str(), nullptr, 10);
        if (errno == ERANGE || value > std::numeric_limits<int>::max()) {
            if (too_large) *too_large = word;
            return false;
        }
        // The zero test applies to the kept byte, not the number: 300 is stored as 44, but 256
        // leaves 0 and ends the row early.
        const uint8_t low = static_cast<uint8_t>(value & 0xFF);
        if (low == 0) break;
        out[stored++] = low;
    }
    return stored == n;
}
