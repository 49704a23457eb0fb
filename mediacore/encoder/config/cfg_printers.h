// Value tables and the texts that show a setting's current value.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <vector>

#include "mediacore/encoder/config/cfg_catalogue.h"

// Adds a value name; a name declared again must keep its value and gains the codecs.
void addEnumDescription(EnumTable& table, const std::string& name, int value,
                        const std::string& description, const CodecList& codecs);

// Enumeration printer: the first name carrying the value that is not marked deprecated, else the
// last deprecated one, else "unknown".
std::string cfg_print_enum_value(int32_t value, const EnumTable& table);

// Number-or-name lookup: the first name (in name order) whose value equals the target. 64-bit
// targets compare through their low 32 bits.
template <typename T>
bool cfg_enum_name_of(T target, const EnumTable& table, std::string& name) {
    for (const auto& kv : table) {
        bool equal;
        if constexpr (sizeof(T) == 8 || (std::is_unsigned<T>::value && sizeof(T) == 4)) {
            equal = static_cast<uint32_t>(target) == static_cast<uint32_t>(kv.second.value);
        } else {
            equal = static_cast<int64_t>(target) == static_cast<int64_t>(kv.second.value);
        }
        if (equal) {
            name = kv.first;
            return true;
        }
    }
    return false;
}

template <typename T>
std::string cfg_decimal(T v) {
    if (std::is_signed<T>::value) return std::to_string(static_cast<long long>(v));
    return std::to_string(static_cast<unsigned long long>(v));
}

std::string format_fixed_point_list(const int32_t* values, int count, int decimals, double divisor);

// Writes "[SECTION]", one "key = value" line per entry and an empty line.
void print_section_values(Section section, const SectionEntries& entries, std::ostream& out);
void print_section_values(Section section, const SectionEntries& entries);
