// Reads arbitrary bytes as a screen_snapshot command line (arguments split at NUL bytes), then
// looks up the screen and field names it gives; a usable line must name what it parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "panelui/tools/screen_snapshot_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back((char)data[i]);
    }
    SnapshotArgs a = snapshot_parse_args(args);
    if (a.mode == SnapshotArgs::kSnapshot) {
        if (a.screen != args[0] || a.out != args[1]) abort();
        const ScreenInfo* s = screen_find(a.screen);
        if (s) snapshot_unknown_fields(*s, a);
        for (const SnapshotFieldAction& act : a.actions)
            if (act.kind == SnapshotFieldAction::kState && act.state == 0) abort();
    }
    return 0;
}
