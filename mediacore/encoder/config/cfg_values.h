// Readers of setting values: paths, names, yes/no words, arithmetic, arrays and FourCCs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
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
bool cfg_parse_small_integers(const std::string& text, size_t n, uint8_t* out);
