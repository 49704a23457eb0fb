/*
 * Supplies the encoder configuration's names, value ranges and help texts. Codec lists pass
 * through one filter that keeps HEVC and AVC, and an entry whose list ends up empty remains in its
 * table but is skipped by the describing functions. Ranges and enum names are each turned into
 * descriptions per codec list, which merge_type_descriptions() joins where the lists are equal.
 * The range tables here are built during static initialisation, so a bad bound in them would end
 * the program before main() runs.
 */
#include "mediacore/encoder/config/cfg_catalogue.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

std::string cfg_section_name(int32_t section) {
    switch (section) {
        case INPUT:
            return "INPUT";
        case DYNAMIC_INPUT:
            return "DYNAMIC_INPUT";
        case OUTPUT:
            return "OUTPUT";
        case GOP:
            return "GOP";
        case RATE_CONTROL:
            return "RATE_CONTROL";
        case SETTINGS:
            return "SETTINGS";
        case RUN:
            return "RUN";
        case GLOBAL:
            return "GLOBAL";
        case HARDWARE:
            return "HARDWARE";
        case TRACE:
            return "TRACE";
        default:
            return "Unknown";
    }
}

std::string cfg_value_kind_text(int32_t kind) {
    switch (kind) {
        case VK_ARRAY:
            return "array";
        case VK_STRING:
            return "string";
        case VK_ARITH:
            return "arithmetic expression";
        default:
            return "Unknown";
    }
}

std::string cfg_codec_name(int32_t codec) {
    switch (codec) {
        case HEVC:
            return "HEVC";
        case AVC:
            return "AVC";
        case VVC:
            return "VVC";
        case VP9:
            return "VP9";
        case AV1:
            return "AV1";
        case JPEG:
            return "JPEG";
        default:
            return "Unknown";
    }
}

// Only the codecs of this system survive in a list.
CodecList codec_list_of_list(const std::vector<int32_t>& codecs) {
    CodecList out;
    for (int32_t c : codecs)
        if (c == HEVC || c == AVC) out.push_back(static_cast<Codec>(c));
    return out;
}
CodecList codec_list_of_one(int32_t codec) {
    return codec_list_of_list({codec});
}
// Both codecs are filtered out, so this list is empty, and a range that uses it is neither checked
// nor shown.
CodecList codec_list_of_pair_3_4() {
    return codec_list_of_list({VP9, AV1});
}
CodecList codec_list_hevc_avc_vvc() {
    return codec_list_of_list({HEVC, AVC, VVC});
}
// After filtering this equals the lists made just above and below: HEVC, then AVC.
CodecList codec_list_all_but_jpeg() {
    return codec_list_of_list({VP9, AV1, HEVC, AVC, VVC});
}
CodecList codec_list_all() {
    return codec_list_of_list({HEVC, AVC, VVC, VP9, AV1, JPEG});
}

std::string cfg_number_text(int32_t v) {
    return std::to_string(v);
}
std::string cfg_number_text(int64_t v) {
    return std::to_string(v);
}
std::string cfg_number_text(uint32_t v) {
    return std::to_string(v);
}

std::string cfg_real_text(double v, int decimals) {
    // The largest finite double has 309 digits before the point, so the 6 or 2 decimals asked for
    // below fit; a longer result would be cut, not overrun the buffer.
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
    return buf;
}

namespace {
std::string bound_text(int32_t v) {
    return cfg_number_text(v);
}
std::string bound_text(int64_t v) {
    return cfg_number_text(v);
}
std::string bound_text(uint32_t v) {
    return cfg_number_text(v);
}
// Six decimals in error messages, two in help: 0.5 reads "0.500000" here and "0.50" from
// range_text().
std::string bound_text(double v) {
    return cfg_real_text(v, 6);
}

std::string range_text(int32_t v) {
    return cfg_number_text(v);
}
std::string range_text(int64_t v) {
    return cfg_number_text(v);
}
std::string range_text(uint32_t v) {
    return cfg_number_text(v);
}
std::string range_text(double v) {
    return cfg_real_text(v, 2);
}

// For example, widthRanges yields two descriptions, "[80, 16384]" for AVC and "[256, 16384]" for
// HEVC; its other two entries have no codec left.
template <typename T>
std::vector<TypeDescription> describe(const std::vector<ArithInfo<T>>& ranges) {
    std::vector<TypeDescription> out;
    for (const auto& r : ranges) {
        if (r.codecs.empty()) continue;
        out.push_back({r.codecs, "[" + range_text(r.min) + ", " + range_text(r.max) + "]", {}});
    }
    return out;
}
}  // namespace

template <typename T>
ArithInfo<T>::ArithInfo(CodecList codecs_, T min_, T max_)
    : codecs(std::move(codecs_)), min(min_), max(max_) {
    // Equal bounds are refused too, and so is a NaN, because the test is a negated less-than.
    if (!codecs.empty() && !(min < max))
        throw std::runtime_error("min(" + bound_text(min) + ") must be lower than max(" +
                                 bound_text(max) + ")");
}
// The constructor is defined in this source file, so other files can link only the types
// instantiated here. A further type also needs its own bound_text() overload.
template struct ArithInfo<int32_t>;
template struct ArithInfo<uint32_t>;
template struct ArithInfo<int64_t>;
template struct ArithInfo<double>;

const std::vector<ArithInfo<int32_t>> widthRanges = {
    {codec_list_of_one(AVC), 80, 16384},
    {codec_list_of_list({HEVC, VVC}), 256, 16384},
    {codec_list_of_pair_3_4(), 128, 16384},
    {codec_list_of_one(JPEG), 16, 16384},
};

const std::vector<ArithInfo<int32_t>> heightRanges = {
    {codec_list_of_one(AVC), 96, 4096},
    {codec_list_of_list({HEVC, VP9, AV1, VVC}), 128, 4096},
    {codec_list_of_one(JPEG), 2, 16384},
};

std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<int32_t>>& ranges) {
    return describe(ranges);
}
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<int64_t>>& ranges) {
    return describe(ranges);
}
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<uint32_t>>& ranges) {
    return describe(ranges);
}
std::vector<TypeDescription> describe_ranges(const std::vector<ArithInfo<double>>& ranges) {
    return describe(ranges);
}

std::vector<TypeDescription> describe_enum_values(const EnumTable& table) {
    std::vector<TypeDescription> out;
    for (const auto& kv : table) {
        const auto& e = kv.second;
        if (e.codecs.empty()) continue;
        bool added = false;
        // Names with the same codecs share one description, placed where the first of them
        // appeared: "A" and "B" for the same list become the text "A, B", with each name's own
        // description kept in values.
        for (auto& d : out) {
            if (d.codecs == e.codecs) {
                d.text += ", " + kv.first;
                d.values[kv.first] = e.description;
                added = true;
                break;
            }
        }
        if (!added) out.push_back({e.codecs, kv.first, {{kv.first, e.description}}});
    }
    return out;
}

std::vector<TypeDescription> merge_type_descriptions(const std::vector<TypeDescription>& ranges,
                                                     const std::vector<TypeDescription>& names) {
    std::vector<TypeDescription> out = names;
    // A range joins each description with the same codecs: "AUTO" and "[0, 51]" become "AUTO or
    // [0, 51]". One without a partner is appended, so a later range for the same codecs then joins
    // it.
    for (const auto& r : ranges) {
        bool merged = false;
        for (auto& d : out) {
            if (d.codecs != r.codecs) continue;
            d.text += " or " + r.text;
            for (const auto& v : r.values)
                d.values.insert(v);
            merged = true;
        }
        if (!merged) out.push_back(r);
    }
    return out;
}

std::vector<std::string> wrap_help_text(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word;
    std::string line;
    while (words >> word) {
        // The count includes the space added after each word. With 60 characters on the line, an
        // 8-letter word makes 69 and stays, while a 9-letter word makes 70 and starts a new line.
        if (line.size() + word.size() + 1 >= 70) {
            lines.push_back(line);
            line.clear();
        }
        line += word + " ";
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string cfg_lower(const std::string& name) {
    std::string out = name;
    // Only ASCII letters change, whatever the locale; digits, underscores and other bytes stay as
    // they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}
