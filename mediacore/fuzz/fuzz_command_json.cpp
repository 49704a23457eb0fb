// The engine's JSON command handlers, each given arbitrary payload text: the first byte picks the
// handler (every set and query of the command table), the rest is the payload. Controllers are
// doubles; "common.json" is written below a private device root.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mediacore/commands/command_controllers.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/fuzz/fuzz_sandbox.h"
#include "mediacore/runtime/config_ctrl.h"

namespace {

struct Command {
    uint8_t cmd, code, sub;
};
const Command kCommands[] = {
    {0xE0, 0x01, 0x00}, {0xE0, 0x01, 0x01}, {0xE0, 0x01, 0x05}, {0xE0, 0x01, 0x06},
    {0xE0, 0x03, 0x21}, {0xE0, 0x04, 0x02}, {0xE0, 0x08, 0x01}, {0xE0, 0x08, 0x02},
    {0xE0, 0x11, 0x00}, {0xE1, 0x01, 0x00}, {0xE1, 0x01, 0x01}, {0xE1, 0x03, 0x20},
    {0xE1, 0x04, 0x00}, {0xE1, 0x08, 0x00}, {0xE1, 0x08, 0x55},
};
constexpr size_t kCount = sizeof(kCommands) / sizeof(kCommands[0]);

bool json_set_up() {
    fuzz_device_root();
    ensure_folder(host::device_path("/run"));
    ensure_folder(host::device_path("/run/media"));
    ensure_folder(host::device_path("/run/media/udisk-mmcblk0p1"));
    ensure_folder(config_folder_path());
    config_ctrl::instance()->set_defaults();
    // A recording runs, so the record queries answer with their times too.
    CommandControllers& c = command_controllers();
    c = fuzz_idle_controllers();
    c.recording = [] { return true; };
    c.record_time = [] { return int64_t{5}; };
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = json_set_up();
    (void)ready;
    if (size == 0) return 0;
    const Command& c = kCommands[data[0] % kCount];
    const std::string payload(reinterpret_cast<const char*>(data + 1), size - 1);
    JsonHandler handler = json_handler_find(c.cmd, c.code, c.sub);
    if (!handler) __builtin_trap();
    const int length = handler(payload.c_str());
    if (length < 0) __builtin_trap();
    return 0;
}
