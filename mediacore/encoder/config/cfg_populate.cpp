/*
 * Registers the settings keys section by section, bound to the caller's settings or to the
 * temporary parser state, and prunes the catalogue after the last section.
 */
#include "mediacore/encoder/config/cfg_populate.h"

void cfg_populate_all(ConfigParser& parser, ConfigFile& settings, CfgParser& temporary) {
    populateInputSection(parser, settings);
    populateOutputSection(parser, settings);
    populateRCParam(RATE_CONTROL, parser, settings.settings.chan.rc);
    populateGopSection(parser, settings);
    populateSettingsSection(parser, settings, temporary);
    populateRunSection(parser, settings);
    populateSecondaryInputParam(parser, temporary, DYNAMIC_INPUT, true);
    parser.prune();
}
