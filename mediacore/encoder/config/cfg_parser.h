// The settings-text parser: section headers and "key = value" statements.
#pragma once

#include <iosfwd>
#include <string>

#include "mediacore/encoder/config/cfg_config_parser.h"
#include "mediacore/encoder/config/config_file.h"

// Parses one text into the settings. Strict (settings.strict_mode set): the first error is
// thrown; otherwise every error is written to stderr after "Error: " and reading goes on.
void cfg_parse_text(CfgParser& parser_state, const std::string& text, ConfigFile& settings,
                    std::ostream& out, bool trace);

void cfg_find_section(ConfigParser& parser, const std::string& name);
void cfg_find_identifier(ConfigParser& parser, const Token& key, Tokens& value);
std::string cfg_suggest_identifier(ConfigParser& parser, const std::string& name);
