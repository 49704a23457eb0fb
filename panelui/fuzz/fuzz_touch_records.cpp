// Feeds arbitrary evdev records through the touch reader as the touch device would deliver them
// (a FIFO in a private folder below /tmp), reading between them as the toolkit does: each read
// again at once while the reader asks for it. Every record is device input: none may crash the
// reader, stall it (it asks to be read again only while frames wait) or report a point off the
// display.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panelui/gui/port/evdev_touch.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kRecord = 8;  // type, code, value (4 bytes), read flag, spare
constexpr int kReadsMax = 1000;
constexpr uint16_t kTypes[] = {EV_SYN, EV_KEY, EV_REL, EV_ABS, EV_MSC};
constexpr uint16_t kCodes[] = {SYN_REPORT, BTN_TOUCH, BTN_MOUSE, REL_X, REL_Y,
                               ABS_X,      ABS_Y,     53,        54,    57};

std::string g_fifo;
int g_writer = -1;

std::string g_dir;

// The FIFO and its folder go when the program ends.
void remove_fifo() {
    evdev_close();
    if (g_writer >= 0) close(g_writer);
    unlink(g_fifo.c_str());
    rmdir(g_dir.c_str());
}

bool setup() {
    std::string made = host::device_path("/tmp") + "/fuzz_touch_XXXXXX";
    char* dir = made.data();
    if (!mkdtemp(dir)) return false;
    g_dir = dir;
    g_fifo = g_dir + "/event0";
    std::atexit(remove_fifo);
    return mkfifo(g_fifo.c_str(), 0600) == 0;
}

void read_all() {
    for (int reads = 0; reads < kReadsMax; ++reads) {
        lv_indev_data_t d{};
        evdev_read(nullptr, &d);
        if (d.point.x < 0 || d.point.x >= 1920 || d.point.y < 0 || d.point.y >= 1080) std::abort();
        if (d.state != LV_INDEV_STATE_PRESSED && d.state != LV_INDEV_STATE_RELEASED) std::abort();
        if (!d.continue_reading) return;
    }
    std::abort();  // asked to be read again without end
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setup();
    if (!ready) return 0;
    evdev_close();
    if (!evdev_set_file(g_fifo)) return 0;
    if (g_writer < 0) g_writer = open(g_fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (g_writer < 0) return 0;
    read_all();  // what an earlier input left in the FIFO
    for (size_t at = 0; at + kRecord <= size; at += kRecord) {
        const uint8_t* r = data + at;
        input_event ev{};
        ev.type = kTypes[r[0] % (sizeof kTypes / sizeof kTypes[0])];
        ev.code = r[1] & 0x80 ? r[1] : kCodes[r[1] % (sizeof kCodes / sizeof kCodes[0])];
        std::memcpy(&ev.value, r + 2, sizeof ev.value);
        if (write(g_writer, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev)) read_all();
        if (r[6] & 1) read_all();
    }
    read_all();
    return 0;
}
