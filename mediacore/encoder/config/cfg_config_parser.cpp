/*
 * Stores, annotates and trims the entries of the settings catalogue. Registering a key again
 * replaces its whole entry, notes and references included, so those must be added afterwards.
 * Pruning comes last, because a later note would bring a removed entry back without descriptions
 * or closures.
 */
#include "mediacore/encoder/config/cfg_config_parser.h"

void ConfigParser::add_entry(Section section, SettingEntry entry) {
    // Taken before the move below, which may leave entry.name empty.
    const std::string key = cfg_lower(entry.name);
    catalogue[section][key] = std::move(entry);
}

SettingEntry& ConfigParser::find_or_create(Section section, const char* name) {
    SettingEntry& e = catalogue[section][cfg_lower(name)];
    if (e.name.empty()) e.name = name;
    return e;
}

void ConfigParser::addNote(Section section, const char* name, const std::string& note) {
    find_or_create(section, name).notes.push_back(note);
}

void ConfigParser::addSeeAlso(Section section, const char* name, SeeAlso reference) {
    find_or_create(section, name).see_also.push_back(std::move(reference));
}

void ConfigParser::prune() {
    for (auto s = catalogue.begin(); s != catalogue.end();) {
        SectionEntries& entries = s->second;
        for (auto e = entries.begin(); e != entries.end();) {
            auto& d = e->second.descriptions;
            // erase returns the next position, so the iterator is advanced only when nothing was
            // removed.
            for (auto it = d.begin(); it != d.end();) {
                if (it->codecs.empty())
                    it = d.erase(it);
                else
                    ++it;
            }
            if (d.empty())
                e = entries.erase(e);
            else
                ++e;
        }
        if (entries.empty())
            s = catalogue.erase(s);
        else
            ++s;
    }
}
