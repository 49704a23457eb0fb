/*
 * Watches the system's sound-card list and keeps a table of device records and a set of presence
 * flags up to date. A detection thread rereads the list twice a second, matches its lines to the
 * codec and to the USB device that also provides video, and publishes the flags under a lock.
 * Beside it stand a thread polling the HDMI receiver's signal state, a PCM queue behind its own
 * lock and an idle thread. Each thread has a start and stop pair, and stop returns once the thread
 * has ended.
 */
#include "mediacore/audio/discovery/audio_discovery.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "mediacore/audio/alsa/pcm_vector.h"
#include "mediacore/audio/discovery/stream_file.h"
#include "mediacore/audio/discovery/sysfs_search.h"
#include "mediacore/runtime/stop_signal.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

constexpr auto kPass = std::chrono::milliseconds(500);
const char* const kCodecLine = " [rockchipes8388 ]: rockchip-es8388 - rockchip-es8388";
const char* const kHdmiInLine = " [rockchiphdmiin ]: rockchip_hdmiin - rockchip,hdmiin";

AudioDeviceRecord g_records[kAudioDeviceRecords];
StopSignal g_run;
std::thread g_thread;
std::mutex g_presence_lock;
AudioPresence g_presence{};
int g_passes = 0;

std::atomic<bool> g_hdmi_running{false};
std::thread g_hdmi_thread;
std::atomic<uint8_t> g_hdmi_signal{0};

std::mutex g_queue_lock;
std::unique_ptr<PcmVector> g_queue;

std::atomic<bool> g_idle_running{false};
std::thread g_idle_thread;

void set_name(AudioDeviceRecord* record, const std::string& name) {
    snprintf(record->name, sizeof record->name, "%s", name.c_str());
}

void reset_records() {
    for (int i = 0; i < kAudioDeviceRecords; ++i) {
        AudioDeviceRecord& r = g_records[i];
        // Record 3 starts present and no scan changes its flag; those of records 0, 1 and 5 are
        // rewritten by each scan.
        r.present = i == 3 ? 1 : 0;
        memset(r.name, 0, sizeof r.name);
        r.channels = 2;
        r.format = 0;
        r.rate = 48000;
        r.bits = 16;
    }
}

// A USB-Audio card whose stream file names the node's USB port becomes record 0.
bool take_usb_card(const std::string& line, const UsbVideoNode& node) {
    // The list right-aligns the card number in two columns, so in a line starting " 2 [" the digit
    // is line[1] and the file read is card2/stream0.
    if (line.size() < 2 || node.port.empty()) return false;
    const std::string name = audio_card_alsa_name(line[1]);
    if (name.empty()) return false;
    std::string stream;
    const std::string path =
        host::device_path(std::string("/proc/asound/card") + line[1] + "/stream0");
    // Finding the port in the stream file ties the sound card to the same physical device as the
    // video node; other USB sound cards are passed over.
    if (!audio_read_text_file(path, &stream) || stream.find(node.port) == std::string::npos)
        return false;
    AudioDeviceRecord* usb = &g_records[0];
    set_name(usb, name);
    audio_stream_parse(stream, usb);
    return true;
}

void detection_loop() {
    pthread_setname_np(pthread_self(), "audio-detect");
    while (g_run.running()) {
        std::string cards;
        if (!audio_read_text_file(host::device_path("/proc/asound/cards"), &cards)) {
            printf("open txt failed\n");
        } else {
            // The scan fills a local copy and the lock is held only to publish it, so readers get
            // the flags of one whole pass. A list that can't be read leaves the previous flags
            // standing.
            AudioPresence found{};
            audio_discovery_scan_cards(cards, &found);
            std::lock_guard<std::mutex> hold(g_presence_lock);
            g_presence = found;
            // Ten successful passes at 500 ms make this about one line in five seconds.
            if (++g_passes % 10 == 0)
                printf("==dbg hdmiin:%d, mic:%d, uvc:%d, hdmiout:%d, lineout:%d\n", found.hdmiin,
                       found.mic, found.uvc, found.hdmiout, found.lineout);
        }
        g_run.wait_for(kPass);  // a stop ends the pause at once
    }
}

void hdmi_signal_loop() {
    const int fd = host::device_open_kernel(host::device_path("/dev/video5"), O_RDWR);
    if (fd < 0) {
        // Clearing the flag lets a later start try again; the ended thread is joined there or in
        // stop.
        g_hdmi_running = false;
        return;
    }
    // The receiver's driver-private queries: class 'V', numbers 193 and 200, each reading an int.
    const unsigned long kQueryA = _IOR('V', 193, int);
    const unsigned long kQueryB = _IOR('V', 200, int);
    while (g_hdmi_running) {
        int value = -1;
        ioctl(fd, kQueryA, &value);
        // Reset so that an answer left by the first query can't pass for one of the second. Only a
        // successful 0 or 1 is stored, and otherwise the last state stays.
        value = -1;
        if (ioctl(fd, kQueryB, &value) == 0 && (value == 0 || value == 1))
            g_hdmi_signal = uint8_t(value);
        std::this_thread::sleep_for(kPass);
    }
    close(fd);
}

void idle_loop() {
    while (g_idle_running)
        std::this_thread::sleep_for(kPass);
}

}  // namespace

void audio_discovery_scan_cards(const std::string& cards_text, AudioPresence* presence) {
    UsbVideoNode nodes[2];
    usb_video_node_lookup(0, &nodes[0]);
    usb_video_node_lookup(1, &nodes[1]);
    bool lineout = false, uvc = false, hdmiin = false;
    size_t start = 0;
    while (start < cards_text.size()) {
        size_t end = cards_text.find('\n', start);
        if (end == std::string::npos) end = cards_text.size();
        const std::string line = cards_text.substr(start, end - start);
        start = end + 1;
        // The pattern begins with the space after the card number, so the character before the
        // match is the card's digit: in " 0 [rockchipes8388 ]" the match is at 2 and the digit at
        // 1. A match at 0 would have nothing before it, hence the test.
        const size_t codec = line.find(kCodecLine);
        if (codec != std::string::npos && codec > 0) {
            const std::string name = audio_card_alsa_name(line[codec - 1]);
            if (!name.empty()) {
                set_name(&g_records[1], name);
                set_name(&g_records[5], name);
                printf("==dbg 1111 mic:%s %s\n", name.c_str(), line.c_str());
                lineout = true;
            }
        }
        // The call stands left of the || so that it runs for every USB line, and a later card that
        // doesn't match can't undo an earlier match. Video node 1 is used only when node 0 was not
        // found.
        if (line.find("USB-Audio") != std::string::npos)
            uvc = take_usb_card(line, nodes[0].found ? nodes[0] : nodes[1]) || uvc;
        if (audio_hdmi_detect_enabled() && line.find(kHdmiInLine) != std::string::npos)
            hdmiin = true;
    }
    presence->hdmiin = hdmiin;
    presence->lineout = lineout;
    presence->uvc = uvc;
    // Both flags come from the one codec, so they always agree.
    presence->mic = lineout;
    presence->hdmiout = 0;
    // The monitors of the sound-card layer open a record's device while it is present.
    g_records[0].present = uvc;
    g_records[1].present = lineout;
    g_records[5].present = lineout;
}

int audio_discovery_start() {
    if (g_run.running()) return -1;
    // Done before the thread exists, so its first pass starts from the defaults.
    reset_records();
    {
        std::lock_guard<std::mutex> hold(g_presence_lock);
        g_presence = AudioPresence{};
        g_passes = 0;
    }
    g_run.start();
    g_thread = host::thread_start(detection_loop);
    if (!g_thread.joinable()) {
        // Clears the running state, as otherwise every later start would answer -1 with no thread
        // behind it.
        g_run.stop();
        return 0;
    }
    return 1;
}

void audio_discovery_stop() {
    if (!g_run.running()) return;
    g_run.stop();
    if (g_thread.joinable()) g_thread.join();
}

// Points into a static table: the caller must not free it, and it stays valid after a stop, with
// the last contents until the next start resets them.
AudioDeviceRecord* audio_discovery_record(int index) {
    return index >= 0 && index < kAudioDeviceRecords ? &g_records[index] : nullptr;
}

AudioPresence audio_discovery_presence() {
    std::lock_guard<std::mutex> hold(g_presence_lock);
    return g_presence;
}

int audio_hdmi_signal_start() {
    if (g_hdmi_running) return -1;
    // Assigning to a std::thread that is still joinable terminates the process.
    if (g_hdmi_thread.joinable()) g_hdmi_thread.join();  // one that ended on its own
    // Set before the thread starts, because the loop tests it first and would end at once.
    g_hdmi_running = true;
    g_hdmi_thread = host::thread_start(hdmi_signal_loop);
    if (!g_hdmi_thread.joinable()) {
        g_hdmi_running = false;
        return 0;
    }
    return 1;
}

void audio_hdmi_signal_stop() {
    g_hdmi_running = false;
    // The loop sees the flag only after its pause, so this can block for about 500 ms.
    if (g_hdmi_thread.joinable()) g_hdmi_thread.join();
}

uint8_t audio_hdmi_signal_state() {
    return g_hdmi_signal;
}
int audio_hdmi_detect_enabled() {
    return 0;
}

void audio_discovery_queue_create() {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    // A second create keeps the queue and the bytes in it.
    if (g_queue) return;
    g_queue.reset(new PcmVector());
    audiovector_init(g_queue.get());
}

void audio_discovery_queue_destroy() {
    // The queue calls hold this lock for their whole length, so the queue can't be freed while one
    // of them uses it.
    std::lock_guard<std::mutex> hold(g_queue_lock);
    g_queue.reset();
}

size_t audio_discovery_queue_size() {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    return g_queue ? audiovector_size(g_queue.get()) : 0;
}

void audio_discovery_queue_clear() {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    if (g_queue) audiovector_clear(g_queue.get());
}

int audio_discovery_queue_push(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    return g_queue ? audiovector_push(g_queue.get(), data, length) : kPcmVectorBadArgument;
}

// With 70000 bytes stored and asked for, 65535 are returned and 4465 wait for the next pop.
uint16_t audio_discovery_queue_pop(uint8_t* out, size_t length) {
    std::lock_guard<std::mutex> hold(g_queue_lock);
    if (!g_queue || !out) return 0;
    // The count is answered as 16 bits: pop at most 65535 so it is never cut.
    return uint16_t(audiovector_pop(g_queue.get(), out, length > 65535 ? 65535 : length));
}

void audio_discovery_idle_start() {
    if (g_idle_running) return;
    if (g_idle_thread.joinable()) g_idle_thread.join();
    g_idle_running = true;
    g_idle_thread = host::thread_start(idle_loop);
    // Without a thread the flag has to fall back, or later starts would return early.
    if (!g_idle_thread.joinable()) g_idle_running = false;
}

void audio_discovery_idle_stop() {
    g_idle_running = false;
    if (g_idle_thread.joinable()) g_idle_thread.join();
}
