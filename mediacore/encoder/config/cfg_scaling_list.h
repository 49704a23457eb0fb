// The custom scaling-list file and the fix-up step run after the command line.
#pragma once

#include <iosfwd>
#include <string>

#include "mediacore/encoder/config/config_file.h"

// Reads the matrices of the file into the settings; true when the whole file was read.
bool load_scaling_list_file(const std::string& file_name, AL_TEncSettings& settings,
                            std::ostream& messages);
// Loads the custom scaling lists (falling back to DEFAULT) and completes the lambda factors.
void apply_scaling_list_file(CfgParser& parser_state, ConfigFile& settings, std::ostream& messages);
