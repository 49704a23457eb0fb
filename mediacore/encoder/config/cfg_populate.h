// Fills a catalogue with every key of the settings language.
#pragma once

#include <iosfwd>

#include "mediacore/encoder/config/cfg_config_parser.h"
#include "mediacore/encoder/config/config_file.h"

void cfg_populate_all(ConfigParser& parser, ConfigFile& settings, CfgParser& temporary);

void populateInputSection(ConfigParser& parser, ConfigFile& settings);
void populateSecondaryInputParam(ConfigParser& parser, CfgParser& temporary, Section section,
                                 bool documented);
void populateOutputSection(ConfigParser& parser, ConfigFile& settings);
void populateRCParam(Section section, ConfigParser& parser, AL_TRCParam& rc);
void populateGopSection(ConfigParser& parser, ConfigFile& settings);
void populateSettingsSection(ConfigParser& parser, ConfigFile& settings, CfgParser& temporary);
void populateRunSection(ConfigParser& parser, ConfigFile& settings);

// The FourCC value table of source and reconstructed-picture formats.
EnumTable cfg_fourcc_table();
