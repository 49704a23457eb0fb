// Reading a whole settings file: parse, GOP/GDR coherence checks and the "@" folder mark.
#pragma once

#include <iosfwd>
#include <string>

#include "mediacore/encoder/config/config_file.h"

std::string read_text_file(const std::string& path);
void cfg_parse_file(CfgParser& parser_state, const std::string& path, ConfigFile& settings,
                    std::ostream& out, bool trace);

// The folder of a settings file path: up to its last '/' or '\', "." when it has neither.
std::string cfg_settings_folder(const std::string& path);
// Replaces a leading "@" folder mark (the part before the first '/' or '\' being exactly "@")
// with the folder.
void cfg_resolve_folder_mark(std::string& name, const std::string& folder);
// Throws when GOP mode, B pictures and GDR settings do not fit together.
void cfg_check_coherence(const ConfigFile& settings);
