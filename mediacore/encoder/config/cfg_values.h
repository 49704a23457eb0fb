// Readers of setting values: paths, names, yes/no words, arithmetic, arrays and FourCCs.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "mediacore/encoder/config/cfg_tokenizer.h"

enum Codec : int32_t { HEVC = 0, AVC = 1, VVC = 2, VP9 = 3, AV1 = 4, JPEG = 5 };
using CodecList = std::vector<Codec>;

template <typename T>
struct EnumDescription {
    T value;
    std::string description;
    CodecList codecs;
};

// Value names compared byte by byte (upper case sorts before lower case).
using EnumTable = std::map<std::string, EnumDescription<int>>;

// A number that does not fit where it goes: integer text or integer arithmetic beyond 64 bits, or
// a value beyond the type of its evaluator or of its key. The key keeps its value.
class CfgRangeError : public TokenError {
  public:
    using TokenError::TokenError;
};

std::string cfg_integer_type_text(size_t bytes, bool is_signed);
[[noreturn]] void cfg_range_fail(const Tokens& where, const std::string& value,
                                 const std::string& type);

// The value as T, refused with CfgRangeError (at the value's tokens) when it does not fit. With
// `unsigned_bits` a signed T also takes the values of its unsigned counterpart (their bit
// pattern), for keys whose documented range goes beyond the field.
template <typename T, typename V>
T cfg_fit(V value, const Tokens& where, bool unsigned_bits = false) {
    if constexpr (std::is_floating_point<T>::value || std::is_same<T, bool>::value) {
        return static_cast<T>(value);
    } else {
        using Unsigned = typename std::make_unsigned<T>::type;
        const long double v = static_cast<long double>(value);
        const long double low = static_cast<long double>(std::numeric_limits<T>::lowest());
        const long double high =
            unsigned_bits ? static_cast<long double>(std::numeric_limits<Unsigned>::max())
                          : static_cast<long double>(std::numeric_limits<T>::max());
        if (!(v >= low && v <= high)) {
            cfg_range_fail(where, std::to_string(value),
                           cfg_integer_type_text(sizeof(T), std::numeric_limits<T>::is_signed));
        }
        if (v > static_cast<long double>(std::numeric_limits<T>::max()))
            return static_cast<T>(static_cast<Unsigned>(value));
        return static_cast<T>(value);
    }
}

// Thrown by a key's own conversion (seconds to clock ticks, say) when its result does not fit the
// field; the key's entry reports it as a CfgRangeError at the value's tokens.
struct CfgConvertedNoFit {
    std::string value;
    std::string type;
};

// A converted value as T, or CfgConvertedNoFit.
template <typename T>
T cfg_converted_fit(int64_t value) {
    if (value < static_cast<int64_t>(std::numeric_limits<T>::lowest()) ||
        static_cast<uint64_t>(value > 0 ? value : 0) >
            static_cast<uint64_t>(std::numeric_limits<T>::max()))
        throw CfgConvertedNoFit{
            std::to_string(value),
            cfg_integer_type_text(sizeof(T), std::numeric_limits<T>::is_signed)};
    return static_cast<T>(value);
}

// Runs a key's conversion on a value read from `where`.
template <typename T, typename Convert, typename V>
T cfg_convert(const Convert& convert, V value, const Tokens& where) {
    try {
        return convert(value);
    } catch (const CfgConvertedNoFit& e) {
        cfg_range_fail(where, e.value, e.type);
    }
}

std::string cfg_parse_path(const Tokens& value);
std::string cfg_parse_path_raw(const Tokens& value);
// Turns every backslash of the text into '/'.
void cfg_path_to_slashes(std::string& text);
bool cfg_is_single_name(const Tokens& value);
int32_t cfg_parse_enum(const Tokens& value, const EnumTable& table);
uint32_t cfg_parse_integer(const Tokens& value, const EnumTable& table);
EnumTable cfg_bool_words(const CodecList& codecs);
std::string cfg_unit_multiplier(const std::string& word);

Tokens cfg_arith_postfix(Tokens value);
int32_t cfg_arith_eval_i32(const Tokens& postfix);
uint32_t cfg_arith_eval_u32(const Tokens& postfix);
int64_t cfg_arith_eval_i64(const Tokens& postfix);
double cfg_arith_eval_real(const Tokens& postfix);

// The stack machine over a postfix sequence (cfg_arith_postfix) for the number type T of a key:
// int32_t, uint32_t, int64_t or double. Errors are TokenErrors naming the operator or operand at
// fault; a result that does not fit T is a CfgRangeError.
template <typename T>
T cfg_arith_eval(const Tokens& postfix);
template <>
int32_t cfg_arith_eval<int32_t>(const Tokens& postfix);
template <>
uint32_t cfg_arith_eval<uint32_t>(const Tokens& postfix);
template <>
int64_t cfg_arith_eval<int64_t>(const Tokens& postfix);
template <>
double cfg_arith_eval<double>(const Tokens& postfix);

// Postfix conversion and evaluation in one step, by the evaluator of type T
// (int32_t, uint32_t, int64_t or double).
template <typename T>
T cfg_parse_arith(const Tokens& value);
template <>
int32_t cfg_parse_arith<int32_t>(const Tokens& value);
template <>
uint32_t cfg_parse_arith<uint32_t>(const Tokens& value);
template <>
int64_t cfg_parse_arith<int64_t>(const Tokens& value);
template <>
double cfg_parse_arith<double>(const Tokens& value);

std::vector<int8_t> cfg_parse_byte_array(const Tokens& value, size_t n);
std::vector<double> cfg_parse_real_array(const Tokens& value, size_t n);
uint32_t cfg_fourcc_from_name(const std::string& name);
// The FourCC as text: its bytes from the lowest up, to the first zero byte.
std::string cfg_fourcc_to_text(uint32_t fourcc);
// Integer part of a real number, held at the 64-bit limits (NaN gives 0) so that no value of a
// settings file can make the conversion undefined.
int64_t cfg_truncate_real(double v);
// Reads `n` numbers of a row (each a run that begins with a digit, its low 8 bits kept, 0 not
// allowed); false when the row holds fewer. A number beyond the int range also fails the row and
// is handed back in `too_large`.
bool cfg_parse_small_integers(const std::string& text, size_t n, uint8_t* out,
                              std::string* too_large = nullptr);
