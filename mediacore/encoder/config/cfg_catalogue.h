// The settings catalogue: entries with their parse and print operations and help material.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mediacore/encoder/config/cfg_values.h"

// The numbers set the order of the printouts, since Catalogue is a std::map keyed by Section:
// INPUT comes first, GLOBAL after RUN.
enum Section : int32_t {
    INPUT = 0,
    DYNAMIC_INPUT = 1,
    OUTPUT = 2,
    GOP = 3,
    RATE_CONTROL = 4,
    SETTINGS = 5,
    RUN = 6,
    GLOBAL = 7,
    HARDWARE = 8,
    TRACE = 9,
    UNKNOWN_SECTION = 10,
};

std::string cfg_section_name(int32_t section);

enum ValueKind : int32_t { VK_ARRAY = 0, VK_STRING = 1, VK_ARITH = 2 };
std::string cfg_value_kind_text(int32_t kind);
std::string cfg_codec_name(int32_t codec);

CodecList codec_list_of_one(int32_t codec);
CodecList codec_list_of_list(const std::vector<int32_t>& codecs);
CodecList codec_list_of_pair_3_4();
CodecList codec_list_hevc_avc_vvc();
CodecList codec_list_all_but_jpeg();
CodecList codec_list_all();

// One piece of help material for a group of codecs. The text help prints only text, while the JSON
// help also writes values out as its "enums" object. ConfigParser::prune drops a description whose
// codecs list is empty.
struct TypeDescription {
    CodecList codecs;
    std::string text;
    std::map<std::string, std::string> values;
};

std::string cfg_number_text(int32_t v);
std::string cfg_number_text(int64_t v);
std::string cfg_number_text(uint32_t v);
// Fixed notation with the given number of decimals.
std::string cfg_real_text(double v, int decimals);

template <typename T>
struct ArithInfo {
    ArithInfo(CodecList codecs_, T min_, T max_);
    CodecList codecs;
    T min;
    T max;
};
// Only these four instantiations are promised to exist elsewhere; the constructor is just declared
// above, so another T needs its own definition to link.
extern template struct ArithInfo<int32_t>;
extern template struct ArithInfo<uint32_t>;
extern template struct ArithInfo<int64_t>;
extern template struct ArithInfo<double>;

template <typename T>
struct ArithInfoList {
    CodecList codecs;
    std::vector<T> values;
};

extern const std::vector<ArithInfo<int32_t>> widthRanges;
extern const std::vector<ArithInfo<int32_t>> heightRanges;

std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<int32_t>>& ranges);
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<int64_t>>& ranges);
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<uint32_t>>& ranges);
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<double>>& ranges);
std::vector<TypeDescription> describe_enum_values(const EnumTable& table);
std::vector<TypeDescription> merge_type_descriptions(const std::vector<TypeDescription>& ranges,
                                                     const std::vector<TypeDescription>& names);
std::vector<std::string> wrap_help_text(const std::string& text);

struct SeeAlso {
    Section section;
    std::string name;
};

// The parse and print closures made by ConfigParser hold the address of one field, so the bound
// record must outlive the entry and stay in place. An entry created by a note or reference alone
// has neither closure.
struct SettingEntry {
    std::function<void(Tokens&)> parse;
    std::string name;
    std::string help;
    std::vector<ValueKind> kinds;
    std::function<std::string()> print;
    std::vector<std::string> notes;
    std::vector<TypeDescription> descriptions;
    std::vector<SeeAlso> see_also;
};

using SectionEntries = std::map<std::string, SettingEntry>;
using Catalogue = std::map<Section, SectionEntries>;

// Registration and lookup both build their key with this, so "Width" and "WIDTH" reach the same
// entry; SettingEntry::name keeps its spelling for printouts.
std::string cfg_lower(const std::string& name);
