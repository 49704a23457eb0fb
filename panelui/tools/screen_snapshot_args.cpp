/*
 * Parsing checks only the shape of the command line: names of screens and fields pass through as
 * typed. The caller finds the screen first, then runs snapshot_unknown_fields on the parsed
 * actions, and only after an empty answer may it use the result of snapshot_find_field without a
 * null check.
 */
#include "panelui/tools/screen_snapshot_args.h"

namespace {

struct StateName {
    const char* name;
    lv_state_t state;
};
const StateName kStates[] = {
    {"checked", LV_STATE_CHECKED},
    {"pressed", LV_STATE_PRESSED},
    {"disabled", LV_STATE_DISABLED},
    {"focused", LV_STATE_FOCUSED},
};

// Splits at the last '=', so "a=b=checked" gives the field "a=b". An empty field or a state
// missing from kStates returns false and leaves `a` as it was.
bool parse_state(const std::string& arg, SnapshotFieldAction* a) {
    size_t eq = arg.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string state = arg.substr(eq + 1);
    for (const StateName& s : kStates)
        if (state == s.name) {
            a->field = arg.substr(0, eq);
            a->state = s.state;
            return true;
        }
    return false;
}

// The mode stays at its default, kUsage.
SnapshotArgs usage_error(const std::string& why) {
    SnapshotArgs a;
    a.error = why;
    return a;
}

}  // namespace

SnapshotArgs snapshot_parse_args(const std::vector<std::string>& args) {
    SnapshotArgs a;
    // Help wins wherever it stands, even as the value of another option.
    for (const std::string& word : args)
        if (word == "--help" || word == "-h") {
            a.mode = SnapshotArgs::kHelp;
            return a;
        }
    if (args.size() == 1 && args[0] == "--list") {
        a.mode = SnapshotArgs::kList;
        return a;
    }
    if (args.size() == 2 && args[0] == "--fields") {
        a.mode = SnapshotArgs::kFields;
        a.screen = args[1];
        return a;
    }
    // An empty line gets an empty error, so main prints the usage alone.
    if (args.size() < 2) return usage_error(args.empty() ? "" : "missing output file");
    if (args[0].rfind("--", 0) == 0) return usage_error("unknown option: " + args[0]);
    a.screen = args[0];
    a.out = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option that ends the line without its value falls through to "unknown option".
        bool has_value = i + 1 < args.size();
        if (arg == "--backdrop") {
            a.backdrop = true;
        } else if ((arg == "--show" || arg == "--hide") && has_value) {
            SnapshotFieldAction act{
                arg == "--show" ? SnapshotFieldAction::kShow : SnapshotFieldAction::kHide,
                args[++i]};
            a.actions.push_back(act);
        } else if (arg == "--state" && has_value) {
            SnapshotFieldAction act{SnapshotFieldAction::kState, ""};
            // `i` already stands on the value here, so the message quotes it.
            if (!parse_state(args[++i], &act))
                return usage_error("bad --state " + args[i] +
                                   " (want FIELD=checked|pressed|disabled|focused)");
            a.actions.push_back(act);
        } else {
            return usage_error("unknown option: " + arg);
        }
    }
    a.mode = SnapshotArgs::kSnapshot;
    return a;
}

const ScreenFieldInfo* snapshot_find_field(const ScreenInfo& screen, const std::string& name) {
    const ScreenFieldInfo* f = screen_field_find(screen, name);
    // The full name goes first; otherwise "rate_low_btn" on screen "output" is tried as
    // "output_rate_low_btn".
    return f ? f : screen_field_find(screen, std::string(screen.prefix) + "_" + name);
}

std::vector<std::string> snapshot_unknown_fields(const ScreenInfo& screen,
                                                 const SnapshotArgs& args) {
    std::vector<std::string> unknown;
    for (const SnapshotFieldAction& a : args.actions)
        if (!snapshot_find_field(screen, a.field)) unknown.push_back(a.field);
    return unknown;
}
