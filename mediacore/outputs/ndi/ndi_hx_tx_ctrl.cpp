/*
 * Controls the single NDI sender and takes in the frames it sends. A start stops any earlier
 * sender, fills the shared state and launches the send thread; a stop clears the status and run
 * flags, wakes and joins the thread, then destroys the lists. The push functions copy frames onto
 * the video or audio list while the status is nonzero, holding the hand-over lock shared. Control
 * calls take the control lock first and the hand-over lock second. The control lock is recursive
 * because a start calls init and uninit while holding it.
 */
#include "mediacore/outputs/ndi/ndi_hx_tx_ctrl.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "mediacore/outputs/ndi/ndi_hx_state.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/interface_address.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

// Serialises start, restart, stop, init and uninit.
std::recursive_mutex g_control;
std::atomic<NdiAddressLookup> g_address_lookup{nullptr};
std::atomic<uint64_t> g_handover_allocations{0};
std::atomic<uint8_t> g_restart_done{1};
std::atomic<int> g_start_error{0};

struct StreamFormat {
    std::atomic<int> width{0}, height{0}, fps{0};
} g_stream_format;

int lookup_address(const char* interface_name, std::string& address) {
    // Loaded once, so a lookup replaced by another thread cannot change between the null test and
    // the call.
    NdiAddressLookup lookup = g_address_lookup.load();
    return lookup ? lookup(interface_name, address) : get_interface_ip(interface_name, address);
}

// Steps 3 to 5 of a start: the source name from eth0's address; `address` gets it or "".
std::string source_name_from_eth0(std::string& address) {
    std::string found;
    // A lookup that succeeds with an empty address counts as failed, so the name never ends in a
    // bare dash.
    if (lookup_address("eth0", found) != 0 || found.empty()) {
        address.clear();
        return "PEMO-DAX";
    }
    std::printf("NDI ip:%s\n", found.c_str());
    std::fflush(stdout);
    address = found;
    return "PEMO-DAX-" + found;
}

}  // namespace

NdiHxTxState& ndi_hx_state() {
    // Allocated once and never deleted: references to the state stay valid even while static
    // destructors run at process exit.
    static NdiHxTxState* const state = new NdiHxTxState();
    return *state;
}

int64_t ndi_hx_monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before the multiplication, and the rest is cut, not rounded: 2 s and
    // 345678901 ns give 2345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int ndi_push_start(std::string& address) {
    std::lock_guard<std::recursive_mutex> lock(g_control);
    LOG_I("ndi_push_start");
    // The old send thread is joined before the name is looked up, so name_text changes only when
    // no sender is running.
    ndi_hx_tx_ctrl_uninit();
    const std::string name = source_name_from_eth0(address);
    ndi_hx_state().name_text = name;
    const cfg_common_t& common = config_ctrl::instance()->cfg_common;
    const auto width = static_cast<uint16_t>(common.wight.load() & 0xFFFF);
    const auto height = static_cast<uint16_t>(common.height.load() & 0xFFFF);
    const auto fps = static_cast<float>(common.fps.load());
    // 1024 samples at 48000 Hz are about 21.3 ms of sound a frame. The result of the thread
    // creation is not passed on; callers find it through ndi_hx_start_error.
    ndi_hx_tx_ctrl_init(name.c_str(), width, height, 0, 2, 48000, 1024, fps);
    return 0;
}

int ndi_push_restart() {
    std::string scratch;
    return ndi_push_start(scratch);
}

int ndi_push_stop() {
    std::lock_guard<std::recursive_mutex> lock(g_control);
    LOG_I("ndi_push_stop");
    g_start_error = 0;
    ndi_hx_tx_ctrl_uninit();
    return 0;
}

int ndi_hx_tx_ctrl_init(const char* name, uint16_t width, uint16_t height, int32_t spare,
                        int32_t channels, int32_t sample_rate, int32_t samples, float fps) {
    std::lock_guard<std::recursive_mutex> lock(g_control);
    LOG_I("ndi_hx_tx_ctrl_init init:%d, name:%s, width:%d, height:%d, fps:%f", 0, name ? name : "",
          width, height, static_cast<double>(fps));
    NdiHxTxState& st = ndi_hx_state();
    // A sender of an earlier init that nobody stopped ends first: two never live at once.
    if (st.send_thread_started) ndi_hx_tx_ctrl_uninit();
    {
        // Hand-overs read the status and push under the shared side, so none can touch the lists
        // while they are set up again.
        std::unique_lock<std::shared_mutex> exclusive(st.handover);
        std::memset(st.source_name, 0, sizeof st.source_name);
        // At most 125 of the 126 bytes are copied, so the zeroed last byte ends a longer name. A
        // null name leaves the source name empty.
        if (name) std::strncpy(st.source_name, name, sizeof st.source_name - 1);
        st.width = width;
        st.height = height;
        st.fps = fps;
        st.spare = spare;
        st.sample_rate = sample_rate;
        st.channels = channels;
        st.samples = samples;
        st.status = 0;
        st.thread_up = 0;
        safe_list_init(&st.video_list, kNdiHxListDepth);
        safe_list_init(&st.audio_list, kNdiHxListDepth);
        // Set before the thread is created, because the send threads run only while this holds.
        st.run = true;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    const int created = host::thread_create(&st.send_thread, &attr, NDI_HX_thread, &st);
    pthread_attr_destroy(&attr);
    // Decides whether the next uninit has a thread to join; after a failed creation, send_thread
    // holds no valid handle.
    st.send_thread_started = created == 0;
    g_start_error = created;
    if (created != 0) {
        st.run = false;
        LOG_I("ndi_hx_tx_ctrl_init: send thread not started (%s)", std::strerror(created));
    }
    return created;
}

int ndi_hx_tx_ctrl_uninit() {
    std::lock_guard<std::recursive_mutex> lock(g_control);
    LOG_I("ndi_hx_tx_ctrl_uninit");
    NdiHxTxState& st = ndi_hx_state();
    if (!st.send_thread_started) return 0;
    {
        // Waits for a hand-over in flight; later ones see status 0.
        std::unique_lock<std::shared_mutex> exclusive(st.handover);
        // Cleared under the exclusive lock, so once it is released no hand-over can queue another
        // packet until a new sender raises the status.
        st.status = 0;
        st.run = false;
    }
    // The send threads sleep on their lists: woken, they see the stop at once.
    safe_list_wake(&st.video_list);
    safe_list_wake(&st.audio_list);
    // The control lock is still held here, so a send thread that called a control function would
    // block this join for good. The hand-over lock is already released.
    pthread_join(st.send_thread, nullptr);
    st.send_thread_started = false;
    // Destroyed only after the join, since the send threads use the lists until they end.
    safe_list_destroy(&st.video_list);
    safe_list_destroy(&st.audio_list);
    return 0;
}

uint8_t ndi_tx_status() {
    return ndi_hx_state().status.load();
}

int ndi_hx_start_error() {
    return g_start_error.load();
}

namespace {

void queue_copy(SafeList* list, const uint8_t* data, int32_t size, int kind, int32_t width,
                int32_t height, uint64_t time_stamp, const UnitClock* clock = nullptr) {
    NdiHxTxState& st = ndi_hx_state();
    // A first test without the lock keeps hand-overs cheap while no sender is up. Null data and
    // sizes of zero or below are turned away here for both lists.
    if (st.status.load() == 0 || !data || size <= 0) return;
    std::shared_lock<std::shared_mutex> shared(st.handover);
    // Tested again under the lock, as a stop may have cleared the status since the first test.
    if (st.status.load() == 0) return;
    SafeListPacket* packet = safe_list_packet_make(data, size, kind, nullptr);
    if (!packet) return;  // out of memory: the frame is dropped
    // Relaxed is enough: the counter orders no other data.
    g_handover_allocations.fetch_add(1, std::memory_order_relaxed);
    packet->width = static_cast<uint16_t>(width);
    packet->height = static_cast<uint16_t>(height);
    packet->time = static_cast<int64_t>(time_stamp);
    // With a clock, its time replaces time_stamp and the flag marks the packet as clocked.
    if (clock) {
        packet->flag = 1;
        packet->time = clock->time;
    }
    safe_list_push(list, packet);
}

}  // namespace

void ndi_tx_push_video(const uint8_t* data, uint32_t size, int32_t width, int32_t height,
                       uint64_t time_stamp) {
    // 0x7FFFFFFF is the largest int32_t; one byte more would turn negative in the cast below.
    if (size > 0x7FFFFFFFu) return;
    queue_copy(&ndi_hx_state().video_list, data, static_cast<int32_t>(size), 0, width, height,
               time_stamp);
}

void ndi_tx_push_video_clocked(const uint8_t* data, uint32_t size, int32_t width, int32_t height,
                               const UnitClock* clock) {
    if (size > 0x7FFFFFFFu) return;
    queue_copy(&ndi_hx_state().video_list, data, static_cast<int32_t>(size), 0, width, height, 0,
               clock);
}

void ndi_tx_push_audio(const uint8_t* data, int32_t size) {
    queue_copy(&ndi_hx_state().audio_list, data, size, 1, 0, 0, 0);
}

// ---- Pieces nothing in the engine starts ----

namespace {

void* task_mThread_ndi6(void*) {
    const int width = g_stream_format.width.load();
    const int height = g_stream_format.height.load();
    const int fps = g_stream_format.fps.load();
    std::printf("task_mThread_ndi6 start W=%d H=%d fps=%d\n", width, height, fps);
    {
        // Held across the naming and the init, so no other start or stop can come between them.
        // The picture format was read before, so a change noted while waiting here is not used.
        std::lock_guard<std::recursive_mutex> lock(g_control);
        std::string address;
        const std::string name = source_name_from_eth0(address);
        ndi_hx_state().name_text = name;
        ndi_hx_tx_ctrl_init(name.c_str(), static_cast<uint16_t>(width),
                            static_cast<uint16_t>(height), 0, 2, 48000, 1024,
                            static_cast<float>(fps));
    }
    std::printf("task_mThread_ndi6 exit\n");
    std::fflush(stdout);
    return nullptr;
}

}  // namespace

void* INIT_ndi_restart_Thread(void*) {
    std::printf("INIT_ndi_restart_Thread start\n");
    ndi_hx_tx_ctrl_uninit();
    timespec wait{3, 0};
    nanosleep(&wait, nullptr);
    pthread_t task;
    // Detached because nobody joins it; its resources are freed when it ends.
    if (host::thread_create(&task, nullptr, task_mThread_ndi6, nullptr) == 0) pthread_detach(task);
    timespec settle{0, 100 * 1000000};
    nanosleep(&settle, nullptr);
    // Set after the fixed 100 ms pause; the task thread is not waited for.
    g_restart_done = 1;
    std::printf("INIT_ndi_restart_Thread exit\n");
    std::fflush(stdout);
    return nullptr;
}

uint8_t ndi_restart_done() {
    return g_restart_done.load();
}

void ndi_restart_done_clear() {
    g_restart_done = 0;
}

uint8_t ndi_hx_thread_up() {
    return ndi_hx_state().thread_up.load();
}

void ndi_hx_thread_up_clear() {
    ndi_hx_state().thread_up = 0;
}

void ndi_hx_note_stream_format(int width, int height, int fps) {
    g_stream_format.width = width;
    g_stream_format.height = height;
    g_stream_format.fps = fps;
}

void ndi_hx_set_address_lookup(NdiAddressLookup lookup) {
    g_address_lookup = lookup;
}

int ndi_hx_video_waiting() {
    return safe_list_count(&ndi_hx_state().video_list);
}

int ndi_hx_audio_waiting() {
    return safe_list_count(&ndi_hx_state().audio_list);
}

uint64_t ndi_hx_handover_allocations() {
    return g_handover_allocations.load();
}

std::string ndi_hx_source_name() {
    // Init rewrites the name under this lock, and the returned copy is made before it is released.
    // The call can wait as long as a running stop needs for its join.
    std::lock_guard<std::recursive_mutex> lock(g_control);
    return ndi_hx_state().source_name;
}
