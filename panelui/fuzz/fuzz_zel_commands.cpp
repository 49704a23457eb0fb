// JSON payloads of E0 and E1 frames from the cloud or a PC, for every group and sub-code: the
// first two bytes choose the command (write or read), group and sub-code, the rest is the text.
#include <cstddef>
#include <cstdint>

#include "panelui/remote/remote_answer.h"
#include "panelui/remote/remote_hooks.h"
#include "panelui/remote/zel_commands.h"
#include "panelui/remote/zel_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        zel_ops() = zel_ops_inert();
        remote_hooks().zel_publish = [](const uint8_t*, size_t) {};
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    LinkFrame& r = remote_request();
    r = LinkFrame{};
    r.cmd = (data[0] & 0x80) ? 0xE1 : 0xE0;
    r.d0 = data[0] & 0x3F;
    r.d1 = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    if (r.cmd == 0xE0)
        process_zel_json_write(text, size - 2);
    else
        zel_json_get_device_info(text, size - 2);
    zel_ptz_action(data[1] & 0x0F, data[0], data[1]);
    return 0;
}
