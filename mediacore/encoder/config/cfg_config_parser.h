// The catalogue owner and its registration families: each family binds one key to its target
// field with a parse and a print operation and the help material.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "mediacore/encoder/config/cfg_catalogue.h"
#include "mediacore/encoder/config/cfg_printers.h"

// Each add function builds a complete SettingEntry and hands it to add_entry. The closures keep a
// pointer to the target field, so the records passed in must not move or die while the catalogue
// is in use. Assigning new contents to such a record is fine, and that is how one catalogue can
// serve many parses.
class ConfigParser {
  public:
    // Section in which keys are looked up. It starts as GLOBAL, so statements before the first
    // header belong there.
    Section current_section = GLOBAL;
    Catalogue catalogue;

    // Stores the entry under the lower-case name, replacing an earlier one.
    void add_entry(Section section, SettingEntry entry);
    void addNote(Section section, const char* name, const std::string& note);
    void addSeeAlso(Section section, const char* name, SeeAlso reference);
    // Removes value descriptions without codecs, then entries and sections left empty.
    void prune();

    void addPath(Section section, const char* name, std::string& target, const std::string& help,
                 const CodecList& codecs) {
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_STRING};
        e.descriptions = {{codecs, "<path>", {}}};
        std::string* t = &target;
        e.parse = [t](Tokens& v) { *t = cfg_parse_path(v); };
        e.print = [t]() { return *t; };
        add_entry(section, std::move(e));
    }

    // U is the type the ranges are written in and the value is parsed in; T is the type of the
    // field. The conversion between them goes through cfg_fit. Apart from the wide flag, the
    // ranges feed only the help text, and parse does not compare the value with them.
    template <typename T, typename U>
    void addArith(Section section, const char* name, T& target, const std::string& help,
                  const std::vector<ArithInfo<U>>& ranges) {
        SettingEntry e = numeric_entry(name, help, describe_ranges(ranges));
        T* t = &target;
        // Worked out once at registration, because the closure does not keep the ranges.
        const bool wide = beyond_field<T>(ranges);
        e.parse = [t, wide](Tokens& v) { *t = cfg_fit<T>(cfg_parse_arith<U>(v), v, wide); };
        e.print = [t]() { return cfg_decimal(*t); };
        add_entry(section, std::move(e));
    }

    // The file holds the value in a larger unit than the field does: with a constant of 1000, "5"
    // is stored as 5000 and printed as 5. The constant must not be zero, since print divides by
    // it.
    template <typename T, typename K, typename U>
    void addArithMultipliedByConstant(Section section, const char* name, T& target, K constant,
                                      const std::string& help,
                                      const std::vector<ArithInfo<U>>& ranges) {
        SettingEntry e = numeric_entry(name, help, describe_ranges(ranges));
        T* t = &target;
        // The factors are both 32-bit and are multiplied in 64 bits, so the product cannot wrap
        // before cfg_fit brings it to the field's type.
        e.parse = [t, constant](Tokens& v) {
            const uint32_t value = cfg_fit<uint32_t>(cfg_parse_arith<int64_t>(v), v);
            *t = cfg_fit<T>(uint64_t{static_cast<uint32_t>(constant)} * value, v);
        };
        // Integer division drops a remainder: with a constant of 1000, a field set to 5500 by
        // other code prints as 5.
        e.print = [t, constant]() {
            return cfg_decimal(static_cast<uint32_t>(*t) / static_cast<uint32_t>(constant));
        };
        add_entry(section, std::move(e));
    }

    // Accepts either a name from the table or a number. The closures copy the table, so the
    // caller's table need not outlive the call.
    template <typename T, typename U>
    void addArithOrEnum(Section section, const char* name, T& target, const EnumTable& table,
                        const std::string& help, const std::vector<ArithInfo<U>>& ranges) {
        SettingEntry e = numeric_entry(name, help, describe_ranges(ranges), &table);
        T* t = &target;
        const bool wide = beyond_field<T>(ranges);
        e.parse = [t, table, wide](Tokens& v) {
            if (cfg_is_single_name(v))
                *t = static_cast<T>(cfg_parse_enum(v, table));
            else
                *t = cfg_fit<T>(cfg_parse_arith<U>(v), v, wide);
        };
        // Names win over numbers: if the table gives a name the value 0, a plain 0 in the file is
        // printed back as that name.
        e.print = [t, table]() {
            std::string n;
            return cfg_enum_name_of(*t, table, n) ? n : cfg_decimal(*t);
        };
        add_entry(section, std::move(e));
    }

    // The value is parsed as a double whatever U is; U only types the documented ranges. to_stored
    // and to_shown should be inverses, or a printed setting will not read back as the same field
    // value.
    template <typename T, typename U>
    void addArithFunc(Section section, const char* name, T& target,
                      std::function<T(double)> to_stored, std::function<double(T)> to_shown,
                      const std::string& help, const std::vector<ArithInfo<U>>& ranges) {
        SettingEntry e = numeric_entry(name, help, describe_ranges(ranges));
        T* t = &target;
        e.parse = [t, to_stored](Tokens& v) {
            *t = cfg_convert<T>(to_stored, cfg_parse_arith<double>(v), v);
        };
        e.print = [t, to_shown]() { return cfg_real_text(to_shown(*t), 6); };
        add_entry(section, std::move(e));
    }

    // Only numbers pass through to_stored. A name stores its table value as it is, so the table
    // must hold values in the field's own unit, not in the unit shown to the user.
    template <typename T, typename U>
    void addArithFuncOrEnum(Section section, const char* name, T& target,
                            std::function<T(U)> to_stored, std::function<int64_t(T)> to_shown,
                            const EnumTable& table, const std::string& help,
                            const std::vector<ArithInfo<U>>& ranges) {
        SettingEntry e = numeric_entry(name, help, describe_ranges(ranges), &table);
        T* t = &target;
        e.parse = [t, table, to_stored](Tokens& v) {
            if (cfg_is_single_name(v))
                *t = static_cast<T>(cfg_parse_enum(v, table));
            else
                *t = cfg_convert<T>(to_stored, cfg_parse_arith<U>(v), v);
        };
        // The raw field is compared with the table first, and to_shown runs only when no name
        // matches.
        e.print = [t, table, to_shown]() {
            std::string n;
            return cfg_enum_name_of(*t, table, n) ? n : std::to_string(to_shown(*t));
        };
        add_entry(section, std::move(e));
    }

    // Like addArithFunc, but the help shows lists of discrete values instead of ranges. The lists
    // are not kept for parsing, so a number outside them is not turned away here.
    template <typename T>
    void addArithFuncList(Section section, const char* name, T& target,
                          std::function<T(double)> to_stored, std::function<double(T)> to_shown,
                          const std::string& help, const std::vector<ArithInfoList<double>>& lists,
                          int decimals) {
        std::vector<TypeDescription> descriptions;
        for (const auto& l : lists) {
            // Builds the text for one codec group: values 1 and 2.5 with one decimal give "{1.0,
            // 2.5}".
            std::string text = "{";
            for (size_t i = 0; i < l.values.size(); ++i)
                text += (i ? ", " : "") + cfg_real_text(l.values[i], decimals);
            descriptions.push_back({l.codecs, text + "}", {}});
        }
        SettingEntry e = numeric_entry(name, help, descriptions);
        T* t = &target;
        e.parse = [t, to_stored](Tokens& v) {
            *t = cfg_convert<T>(to_stored, cfg_parse_arith<double>(v), v);
        };
        e.print = [t, to_shown]() { return cfg_real_text(to_shown(*t), 6); };
        add_entry(section, std::move(e));
    }

    template <typename E>
    void addEnum(Section section, const char* name, E& target, const EnumTable& table,
                 const std::string& help) {
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_STRING};
        e.descriptions = describe_enum_values(table);
        E* t = &target;
        e.parse = [t, table](Tokens& v) { *t = static_cast<E>(cfg_parse_enum(v, table)); };
        e.print = [t, table]() { return cfg_print_enum_value(static_cast<int32_t>(*t), table); };
        add_entry(section, std::move(e));
    }

    // The accepted words come from cfg_bool_words and go through the integer parser with that
    // table.
    template <typename T>
    void addBool(Section section, const char* name, T& target, const std::string& help,
                 const CodecList& codecs) {
        const EnumTable table = cfg_bool_words(codecs);
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_STRING};
        e.descriptions = describe_enum_values(table);
        T* t = &target;
        e.parse = [t, table](Tokens& v) {
            const uint32_t value = cfg_parse_integer(v, table);
            // A bool field takes any non-zero result as true, while a wider field keeps the number
            // itself.
            if constexpr (std::is_same<T, bool>::value)
                *t = value != 0;
            else
                *t = static_cast<T>(value);
        };
        e.print = [t, table]() { return cfg_print_enum_value(static_cast<int32_t>(*t), table); };
        add_entry(section, std::move(e));
    }

    // Binds a key to the mask bits of a word that several keys may share. With the word at 0x5 and
    // a mask of 0x2, a true value gives 0x7 and a false one returns it to 0x5; the other bits stay
    // untouched.
    template <typename E>
    void addFlag(Section section, const char* name, E& target, uint32_t mask,
                 const std::string& help, const CodecList& codecs) {
        const EnumTable table = cfg_bool_words(codecs);
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_STRING};
        e.descriptions = describe_enum_values(table);
        E* t = &target;
        // The word is read when the statement is parsed, not at registration, so flags set by
        // earlier statements are kept.
        e.parse = [t, table, mask](Tokens& v) {
            const uint32_t word = static_cast<uint32_t>(*t);
            if (cfg_parse_integer(v, table) != 0)
                *t = static_cast<E>(word | mask);
            else
                *t = static_cast<E>(word & ~mask);
        };
        // With a mask of several bits, one set bit is enough to print TRUE.
        e.print = [t, mask]() {
            return (static_cast<uint32_t>(*t) & mask) ? std::string("TRUE") : std::string("FALSE");
        };
        add_entry(section, std::move(e));
    }

    // N is deduced from the field, so the element count always follows its declaration. The copy
    // loop reads N values from the parsed result and relies on cfg_parse_byte_array(v, N)
    // delivering that many.
    template <typename T, size_t N, typename U>
    void addArray(Section section, const char* name, T (&target)[N], const std::string& help,
                  const std::vector<ArithInfo<U>>& ranges) {
        static_assert(sizeof(T) == 1, "arrays hold 8-bit values");
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_ARRAY};
        e.descriptions = describe_ranges(ranges);
        T* t = target;
        e.parse = [t](Tokens& v) {
            const std::vector<int8_t> values = cfg_parse_byte_array(v, N);
            for (size_t i = 0; i < N; ++i)
                t[i] = static_cast<T>(values[i]);
        };
        e.print = [t]() {
            std::string out;
            for (size_t i = 0; i < N; ++i)
                out += (i ? " " : "") + cfg_decimal(t[i]);
            return out;
        };
        add_entry(section, std::move(e));
    }

  private:
    // True when a documented range of the key reaches beyond its field's type.
    template <typename T, typename U>
    static bool beyond_field(const std::vector<ArithInfo<U>>& ranges) {
        // Floating-point fields are never reported as too narrow.
        if constexpr (std::is_floating_point<T>::value) {
            return false;
        } else {
            // Comparing as long double avoids the wrap of mixed signed and unsigned comparisons.
            // For an 8-bit unsigned field a range up to 300 gives true, as 300 > 255, and one up
            // to 255 gives false. Only the upper end is looked at, and ranges without codecs are
            // skipped.
            for (const auto& r : ranges)
                if (!r.codecs.empty() &&
                    static_cast<long double>(r.max) >
                        static_cast<long double>(std::numeric_limits<T>::max()))
                    return true;
            return false;
        }
    }
    // Common part of the numeric families; the caller still has to set parse and print. With a
    // table the entry is listed as both string and number, and the names are merged into the range
    // descriptions. The table pointer is used only during the call.
    static SettingEntry numeric_entry(const char* name, const std::string& help,
                                      std::vector<TypeDescription> ranges,
                                      const EnumTable* names = nullptr) {
        SettingEntry e;
        e.name = name;
        e.help = help;
        if (names) {
            e.kinds = {VK_STRING, VK_ARITH};
            e.descriptions = merge_type_descriptions(ranges, describe_enum_values(*names));
        } else {
            e.kinds = {VK_ARITH};
            e.descriptions = std::move(ranges);
        }
        return e;
    }
    SettingEntry& find_or_create(Section section, const char* name);
};
