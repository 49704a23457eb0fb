// Printouts of the catalogue: text help, JSON help and the current settings.
#pragma once

#include <iosfwd>

#include "mediacore/encoder/config/cfg_catalogue.h"
#include "mediacore/encoder/config/config_file.h"

// Text help of a filled catalogue.
void cfg_print_help_catalogue(const Catalogue& catalogue, std::ostream& out);

void cfg_print_help(CfgParser& temporary, ConfigFile& settings, std::ostream& out);
void cfg_print_help(CfgParser& temporary, ConfigFile& settings);
void cfg_print_help_json(CfgParser& temporary, ConfigFile& settings, std::ostream& out);
void cfg_print_help_json(CfgParser& temporary, ConfigFile& settings);
void cfg_print_settings(CfgParser& temporary, ConfigFile& settings, std::ostream& out);
void cfg_print_settings(CfgParser& temporary, ConfigFile& settings);
// Introspection output is not part of this build.
void cfg_print_introspection();
