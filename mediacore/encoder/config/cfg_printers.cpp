/*
 * Builds the name tables of enumerated settings and turns current values back into text. Tables
 * are filled through addEnumDescription and searched by value when a setting is shown. The section
 * printer calls the print operation of each entry and writes to the given stream, or to standard
 * output when none is given.
 */
#include "mediacore/encoder/config/cfg_printers.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

void addEnumDescription(EnumTable& table, const std::string& name, int value,
                        const std::string& description, const CodecList& codecs) {
    auto it = table.find(name);
    if (it == table.end()) {
        table.emplace(name, EnumDescription<int>{value, description, codecs});
        return;
    }
    // A repeated name with another value throws; with the same value its codecs are appended and
    // the first description is kept.
    if (it->second.value != value)
        throw std::runtime_error("enumDescr[key].name should be equal to name");
    it->second.codecs.insert(it->second.codecs.end(), codecs.begin(), codecs.end());
}

std::string cfg_print_enum_value(int32_t value, const EnumTable& table) {
    const std::string* deprecated = nullptr;
    for (const auto& kv : table) {
        if (kv.second.value != value) continue;
        if (kv.second.description.find("DEPRECATED") == std::string::npos) return kv.first;
        deprecated = &kv.first;
    }
    return deprecated ? *deprecated : "unknown";
}

std::string format_fixed_point_list(const int32_t* values, int count, int decimals,
                                    double divisor) {
    // The text is cut further down, not rounded, so half a unit of the last kept digit is added
    // first: 166 with divisor 100 and one decimal becomes about 1.71 and is cut to 1.7. With no
    // decimals nothing is added, and 1.66 is cut to 1.
    const float half = decimals > 0 ? 0.5f * std::pow(10.0f, static_cast<float>(-decimals)) : 0.0f;
    std::string out;
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(values[i]) / static_cast<float>(divisor) + half;
        char buf[128];
        std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
        std::string text = buf;
        const size_t dot = text.find('.');
        if (dot != std::string::npos) {
            const size_t keep = decimals > 0 ? dot + 1 + static_cast<size_t>(decimals) : dot;
            if (keep < text.size()) text.resize(keep);
        }
        if (i) out += ' ';
        out += text;
    }
    return out;
}

void print_section_values(Section section, const SectionEntries& entries, std::ostream& out) {
    out << "[" << cfg_section_name(section) << "]\n" << std::flush;
    for (const auto& kv : entries) {
        const SettingEntry& e = kv.second;
        const std::string value = e.print();  // a missing print operation throws
        // The print operation has already run here, so a deprecated entry needs one too although
        // its line is left out.
        if (e.help.find("deprecated") != std::string::npos) continue;
        if (value.empty()) out << "#";
        out << e.name << " = " << value << "\n" << std::flush;
    }
    out << "\n" << std::flush;
}

void print_section_values(Section section, const SectionEntries& entries) {
    print_section_values(section, entries, std::cout);
}
