/*
 * Reads evdev events in a blocking loop and turns the sign of each horizontal relative report into
 * steps of one shared counter. Before the loop it writes an "off" event for each LED code to the
 * same device. The counter is the link to the rest of the program: the reader adds to it and
 * input_rel_count_take empties it.
 */
#include "panelui/panel/input_event0.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "common/device_refusal.h"
#include "common/time_util.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr const char* kDevice = "/dev/input/event0";
constexpr int kLedCodes = 15;
constexpr uint32_t kEventPauseMs = 5;
std::atomic<int> g_rel_count{0};

void open_failed() {
    std::printf("open /dev/input/event0 fail\n");
}

}  // namespace

void input_rel_count_add(int value) {
    int count = g_rel_count.load();
    int next;
    // Only the sign of the value counts: from 3, a report of -5 gives 0, and the next one gives
    // -1. If another thread changed the counter meanwhile, the exchange fails, reloads count, and
    // the step is worked out afresh.
    do {
        if (value == 0)
            next = 0;
        else if (value > 0)
            next = count >= 0 ? count + 1 : 0;
        else
            next = count <= 0 ? count - 1 : 0;
    } while (!g_rel_count.compare_exchange_weak(count, next));
}

int input_rel_count_take() {
    return g_rel_count.exchange(0);
}

void input_event0_reader() {
    const std::string path = host::device_path(kDevice);
    // Opened for writing too, because the LED events go out through the same descriptor.
    const int fd = host::device_open(path, O_RDWR);
    if (fd < 0) {
        device_refusal_tell(path, errno);
        open_failed();
        return;
    }
    std::printf("%s: open, fd = %d\n", "input_event0_reader", fd);
    for (int code = 0; code < kLedCodes; ++code) {
        input_event led{};
        led.time.tv_sec = std::time(nullptr);
        led.type = EV_LED;
        led.code = static_cast<uint16_t>(code);
        led.value = 0;
        // A failed LED write ends only this loop; reading starts regardless.
        if (write(fd, &led, sizeof led) != static_cast<ssize_t>(sizeof led)) break;
    }
    for (;;) {
        input_event event{};
        const ssize_t rc = read(fd, &event, sizeof event);
        if (rc != static_cast<ssize_t>(sizeof event)) {
            // An error, the end of the device or a short event all end the reader.
            std::printf("rc = %d, (%s)\n", static_cast<int>(rc),
                        rc < 0 ? std::strerror(errno) : "short read");
            close(fd);
            open_failed();
            return;
        }
        if (event.type == EV_REL && event.code == REL_X) input_rel_count_add(event.value);
        delay_ms(kEventPauseMs);
    }
}

void input_event0_start() {
    host::thread_start_detached(input_event0_reader);
}
