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
bool is_operator(int32_t kind) {
    return kind >= Plus && kind <= Multiply;
}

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

// Integer text read as 64 bits (held at the 64-bit limits when beyond them).
int64_t read_integer_text(const Token& t) {
    errno = 0;
    if (t.kind == HexIntegral) return std::strtoll(t.text.c_str(), nullptr, 16);
    if (t.kind == Integral) return std::strtoll(t.text.c_str(), nullptr, 10);
    throw TokenError(t, "not an integer");
}

// Integer arithmetic wraps around at the width of U; it is done on unsigned values so that no
// overflow can trap.
template <typename S, typename U>
struct IntegerArith {
    using Value = S;
    static S read(const Token& t) { return static_cast<S>(static_cast<U>(read_integer_text(t))); }
    static S add(S b, S a) { return static_cast<S>(static_cast<U>(b) + static_cast<U>(a)); }
    static S sub(S b, S a) { return static_cast<S>(static_cast<U>(b) - static_cast<U>(a)); }
    static S mul(S b, S a) { return static_cast<S>(static_cast<U>(b) * static_cast<U>(a)); }
    static S neg(S a) { return static_cast<S>(U(0) - static_cast<U>(a)); }
    static bool is_zero(S a) { return a == 0; }
    static S div(S b, S a) {
        if (std::numeric_limits<S>::is_signed && a == static_cast<S>(-1)) return neg(b);
        return static_cast<S>(b / a);
    }
    static std::string text(S v) { return std::to_string(v); }
};

struct RealArith {
    using Value = double;
    static double read(const Token& t) { return std::strtod(t.text.c_str(), nullptr); }
    static double add(double b, double a) { return b + a; }
    static double sub(double b, double a) { return b - a; }
    static double mul(double b, double a) { return b * a; }
    static double neg(double a) { return -a; }
    static bool is_zero(double a) { return a == 0.0; }
    static double div(double b, double a) { return b / a; }
    static std::string text(double v) { return std::to_string(v); }
};

template <typename A>
typename A::Value evaluate(const Tokens& postfix) {
    using V = typename A::Value;
    struct Element {
        Token token;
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
        if (t.kind == UnaryMinus || t.kind == UnaryPlus) {
            const V a = pop(t);
            result = t.kind == UnaryMinus ? A::neg(a) : a;
        } else {
            const V a = pop(t);
            const V b = pop(t);
            switch (t.kind) {
                case Plus:
                    result = A::add(b, a);
                    break;
                case Minus:
                    result = A::sub(b, a);
                    break;
                case Multiply:
                    result = A::mul(b, a);
                    break;
                default:
                    if (A::is_zero(a)) throw TokenError(t, "bad arith: division by 0");
                    result = A::div(b, a);
                    break;
            }
        }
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
        empty.line = -1;
        empty.column = -1;
        throw TokenError(empty, "bad arith expression");
    }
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

uint32_t cfg_parse_integer(const Tokens& value, const EnumTable& table) {
    if (value.empty()) return 0;
    const Token& t = value.front();
    if (t.kind == HexIntegral || t.kind == Integral)
        return static_cast<uint32_t>(read_integer_text(t));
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

std::string cfg_unit_multiplier(const std::string& word) {
    if (word == "K") return "1000";
    if (word == "Ki") return "1024";
    if (word == "M") return "1000000";
    if (word == "Mi") return "1048576";
    if (word == "G") return "1000000000";
    if (word == "Gi") return "1073741824";
    return "";
}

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
                if (!is_number(prev_kind)) throw TokenError(t, kUnitError);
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
                    if (!have_prev || prev_kind == OpenParenthesis || is_operator(prev_kind))
                        t.kind = t.kind == Minus ? UnaryMinus : UnaryPlus;
                }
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
    while (!stack.empty()) {
        output.push_back(stack.back());
        stack.pop_back();
    }
    return output;
}

int32_t cfg_arith_eval_i32(const Tokens& postfix) {
    return evaluate<IntegerArith<int32_t, uint32_t>>(postfix);
}
uint32_t cfg_arith_eval_u32(const Tokens& postfix) {
    return evaluate<IntegerArith<uint32_t, uint32_t>>(postfix);
}
int64_t cfg_arith_eval_i64(const Tokens& postfix) {
    return evaluate<IntegerArith<int64_t, uint64_t>>(postfix);
}
double cfg_arith_eval_real(const Tokens& postfix) {
    return evaluate<RealArith>(postfix);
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
        uint64_t v = static_cast<uint64_t>(read_integer_text(t));
        if (negative) v = 0 - v;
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
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

bool cfg_parse_small_integers(const std::string& text, size_t n, uint8_t* out) {
    std::istringstream words(text);
    std::string word;
    size_t stored = 0;
    while (stored < n && words >> word) {
        if (word.empty() || word[0] < '0' || word[0] > '9') break;
        const int value = std::stoi(word);  // out of range throws, as the caller expects
        const uint8_t low = static_cast<uint8_t>(value & 0xFF);
        if (low == 0) break;
        out[stored++] = low;
    }
    return stored == n;
}
