/*
 * Prints the settings catalogue as text help, as JSON help or as a list of current values. Apart
 * from cfg_print_help_catalogue, which takes a filled catalogue, the printing functions build a
 * local ConfigParser bound to the caller's two records and walk it section by section. Values come
 * from the print closures, which read those records at that moment. The "default" shown in help is
 * thus whatever the settings hold on entry, so pass a freshly initialised ConfigFile to get real
 * defaults.
 */
#include "mediacore/encoder/config/cfg_help.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_populate.h"
#include "mediacore/encoder/config/cfg_printers.h"

namespace {

// Keeps an entry's output as one flat list of lines, so that the caller can put the first beside
// the name and indent the rest.
void append_wrapped(std::vector<std::string>& lines, const std::string& text) {
    for (auto& l : wrap_help_text(text))
        lines.push_back(l);
}

std::string codec_names(const CodecList& codecs) {
    std::string out;
    for (size_t i = 0; i < codecs.size(); ++i)
        out += (i ? ", " : "") + cfg_codec_name(codecs[i]);
    return out;
}

// Returns the text quoted and escaped for JSON. Bytes from 0x80 up are copied unchanged, so the
// output is valid UTF-8 only if the input is.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    // unsigned char matters here: with a signed char, bytes from 0x80 up would be negative, pass
    // the c < 0x20 test and be written as escapes.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Joins what write returns for each item, which must already be valid JSON; an empty list gives
// "[]".
template <typename List, typename Write>
std::string json_array(const List& items, Write write) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        out += write(item);
    }
    return out + "]";
}

}  // namespace

void cfg_print_help_catalogue(const Catalogue& catalogue, std::ostream& out) {
    for (const auto& section : catalogue) {
        out << "--------------------------- [" << cfg_section_name(section.first)
            << "] ---------------------------\n\n";
        for (const auto& kv : section.second) {
            const SettingEntry& e = kv.second;
            std::vector<std::string> lines;
            append_wrapped(lines, e.help);
            std::string types;
            // Two kinds are joined as "<first> or <second>".
            for (size_t i = 0; i < e.kinds.size(); ++i)
                types += (i ? " or <" : "<") + cfg_value_kind_text(e.kinds[i]) + ">";
            append_wrapped(lines, "Type(s): " + types);
            // Dynamic input keys describe one entry of a list, so there is no single default to
            // show.
            if (section.first != DYNAMIC_INPUT)
                append_wrapped(lines, "Default value: \"" + e.print() + "\"");
            lines.push_back("Available value(s):");
            for (const auto& d : e.descriptions)
                append_wrapped(lines, "<" + codec_names(d.codecs) + ">: " + d.text);
            for (const auto& note : e.notes)
                append_wrapped(lines, "Note: " + note);
            for (const auto& ref : e.see_also)
                append_wrapped(lines,
                               "See also: [" + cfg_section_name(ref.section) + "]" + ref.name);

            std::string name = e.name;
            // 24 columns and the space after them match the 25-space indent of the following
            // lines. A longer name is not cut; it only pushes its first line to the right.
            if (name.size() < 24) name.resize(24, ' ');
            out << name << " " << (lines.empty() ? "" : lines[0]) << "\n";
            for (size_t i = 1; i < lines.size(); ++i)
                out << std::string(25, ' ') << lines[i] << "\n";
            out << "\n";
        }
    }
}

// The parser and its closures live only for this call, while both records belong to the caller and
// are read through those closures.
void cfg_print_help(CfgParser& temporary, ConfigFile& settings, std::ostream& out) {
    ConfigParser parser;
    cfg_populate_all(parser, settings, temporary);
    cfg_print_help_catalogue(parser.catalogue, out);
}

void cfg_print_help(CfgParser& temporary, ConfigFile& settings) {
    cfg_print_help(temporary, settings, std::cout);
}

void cfg_print_help_json(CfgParser& temporary, ConfigFile& settings, std::ostream& out) {
    ConfigParser parser;
    cfg_populate_all(parser, settings, temporary);
    // Collected first, so that the writing loop knows the last object and leaves out its comma.
    std::vector<std::string> objects;
    for (const auto& section : parser.catalogue) {
        for (const auto& kv : section.second) {
            const SettingEntry& e = kv.second;
            std::string o = "{";
            o += "\"section\": " + json_string(cfg_section_name(section.first));
            o += ", \"name\": " + json_string(e.name);
            o += ", \"description\": " + json_string(e.help);
            o += ", \"types\": " + json_array(e.kinds, [](ValueKind k) {
                     return json_string(cfg_value_kind_text(k));
                 });
            // The same exception for dynamic inputs as in the text help, but the field stays
            // present with the word "unknown".
            o += ", \"default\": " +
                 json_string(section.first == DYNAMIC_INPUT ? "unknown" : e.print());
            o += ", \"info\": " + json_array(e.descriptions, [](const TypeDescription& d) {
                     std::string info = "{\"codecs\": " + json_array(d.codecs, [](Codec c) {
                                            return json_string(cfg_codec_name(c));
                                        });
                     info += ", \"available\": " + json_string(d.text);
                     info += ", \"enums\": {";
                     bool first = true;
                     // Written by hand because the names become keys of an object, which
                     // json_array cannot produce.
                     for (const auto& v : d.values) {
                         if (!first) info += ", ";
                         first = false;
                         info += json_string(v.first) + ": " + json_string(v.second);
                     }
                     return info + "}}";
                 });
            o += ", \"notes\": " + json_array(e.notes, json_string);
            o += ", \"seealso\": " + json_array(e.see_also, [](const SeeAlso& s) {
                     return "{\"section\": " + json_string(cfg_section_name(s.section)) +
                            ", \"name\": " + json_string(s.name) + "}";
                 });
            objects.push_back(o + "}");
        }
    }
    out << "[\n";
    for (size_t i = 0; i < objects.size(); ++i)
        out << "  " << objects[i] << (i + 1 < objects.size() ? ",\n" : "\n");
    out << "]\n" << std::flush;
}

void cfg_print_help_json(CfgParser& temporary, ConfigFile& settings) {
    cfg_print_help_json(temporary, settings, std::cout);
}

// Prints each section's values as they now stand in the records. The caller's
// temporary.pending_input is overwritten when there are dynamic inputs and holds the last of them
// afterwards.
void cfg_print_settings(CfgParser& temporary, ConfigFile& settings, std::ostream& out) {
    ConfigParser parser;
    cfg_populate_all(parser, settings, temporary);
    for (const auto& section : parser.catalogue) {
        if (section.first == DYNAMIC_INPUT) {
            // The print closures of this section are bound to the pending input, not to the list,
            // so each list element is copied there before printing. The section is thus printed
            // once per input, and not at all when the list is empty.
            for (const DynamicInput& input : settings.dynamic_inputs) {
                temporary.pending_input = input;
                print_section_values(section.first, section.second, out);
            }
            continue;
        }
        print_section_values(section.first, section.second, out);
    }
}

void cfg_print_settings(CfgParser& temporary, ConfigFile& settings) {
    cfg_print_settings(temporary, settings, std::cout);
}

// Always throws, so a caller that offers this option must be ready to report the error.
void cfg_print_introspection() {
    throw std::runtime_error("introspection is not compiled in");
}
