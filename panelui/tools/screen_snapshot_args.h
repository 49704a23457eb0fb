// The command line of screen_snapshot, read into what it asks for, and the look-up of the screen
// and field names it gives. No toolkit is needed; the tool and its fuzz target share this.
#pragma once

#include <string>
#include <vector>

#include "panelui/gui/screens/screen_table.h"

struct SnapshotFieldAction {
    enum Kind { kShow, kHide, kState } kind;
    std::string field;
    lv_state_t state = 0;  // for kState
};

struct SnapshotArgs {
    enum Mode { kUsage, kHelp, kList, kFields, kSnapshot } mode = kUsage;
    std::string screen;
    std::string out;  // PNG path
    std::vector<SnapshotFieldAction> actions;
    bool backdrop = false;
    std::string error;  // why the line is not usable (mode kUsage), "" for no arguments
};

SnapshotArgs snapshot_parse_args(const std::vector<std::string>& args);

// A field by its full name, or by its name without the screen's prefix; nullptr when unknown.
const ScreenFieldInfo* snapshot_find_field(const ScreenInfo& screen, const std::string& name);

// The field names of `args` that `screen` does not have, in the order given.
std::vector<std::string> snapshot_unknown_fields(const ScreenInfo& screen,
                                                 const SnapshotArgs& args);
