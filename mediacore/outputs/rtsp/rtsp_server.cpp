/*
 * Copies the callers' frames into bounded queues and sends them from two threads to the clients of
 * an RTSP session. rtsp_server_init enables the queues, listens, starts the senders and then stays
 * in a monitor loop on its caller's thread. A hand-over copies a frame into a heap item and pushes
 * it; a sender pops the item, copies it into an xop::AVFrame, pushes that to the session and frees
 * the item. g_running ties these together: rtsp_server_stop clears it, the loops end, and
 * rtsp_server_init joins the senders before it releases the server.
 */
#include "mediacore/outputs/rtsp/rtsp_server.h"

#include <time.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/xop/xop.h"

namespace {

// hand_over tests for more than this value, so with 249 waiting a frame still goes in and makes
// 250; the next one is dropped.
constexpr int kQueueBound = 249;  // more waiting: the frame is dropped
constexpr int kMaxVideoFrame = 2000000;
// The largest value of the 13-bit ADTS length field, 2^13 - 1; it counts the 7 header bytes too.
constexpr int kAdtsMaxLength = 8191;
constexpr int kDocumentedPort = 8554;

std::atomic<uint8_t> g_running{0};
std::atomic<uint8_t> g_disconnected{0};
std::atomic<uint8_t> g_h265{0};
std::atomic<uint8_t> g_main_start{0};
std::atomic<uint8_t> g_sub_start{0};
std::atomic<uint64_t> g_allocations{0};
std::once_flag g_drop_set;

// In the order the server enables, disables and clears them.
std::array<SafeQueue<RtspQueueItem>*, 4> all_queues() {
    // The pointers lead into the one process-wide RtspQueues, which is never destroyed, so they
    // stay valid.
    RtspQueues& q = rtsp_queues();
    return {&q.rtsp_main_video_queue, &q.rtsp_sub_video_queue, &q.rtsp_main_audio_queue,
            &q.rtsp_sub_audio_queue};
}

// Frees the frame copy before the item that points to it, then nulls the caller's pointer. The
// queues use it as their drop function and the senders call it after a frame, so both must agree
// that data comes from malloc and the item from new.
void drop_item(RtspQueueItem** item) {
    if (!item || !*item) return;
    std::free((*item)->data);
    delete *item;
    *item = nullptr;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed at once, so a message shows even when stdout is buffered.
    std::fflush(stdout);
}

void sleep_us(long us) {
    // Split because tv_nsec must stay below one second: 100000 us becomes 0 s and 100000000 ns.
    timespec wait{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&wait, nullptr);
}

// Checks the stream's start flag and g_running before anything else, so an idle server costs the
// caller two atomic loads at most. The frame is copied, so the caller keeps its own buffer. A full
// queue or failed allocation drops the frame silently.
void hand_over(SafeQueue<RtspQueueItem>& queue, const std::atomic<uint8_t>& start,
               const uint8_t* data, int size, int kind, int width, int height) {
    if (!start.load() || !g_running.load()) return;
    if (!data || size <= 0) return;
    if (queue.size() > kQueueBound) return;
    auto* item = new (std::nothrow) RtspQueueItem;
    if (!item) return;
    item->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!item->data) {
        delete item;
        return;
    }
    // Counted once both allocations have succeeded; relaxed order is enough, as the number guards
    // no other data.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(item->data, data, static_cast<size_t>(size));
    item->kind = kind;
    item->size = size;
    item->width = static_cast<uint16_t>(width);
    item->height = static_cast<uint16_t>(height);
    // From here the item belongs to the queue or a sender and must not be touched again.
    queue.push(item);  // a disabled queue hands it to the drop function
}

// The item at the front, or null (empty, or disabled meanwhile).
RtspQueueItem* next_item(SafeQueue<RtspQueueItem>& queue) {
    // Sleeping briefly on an empty queue, instead of waiting in pop_wait, takes the sender back to
    // its loop, where it reads g_running again.
    if (queue.size() == 0) {
        sleep_us(50);
        return nullptr;
    }
    return queue.pop_wait();
}

using KeyTest = bool (*)(const uint8_t* data, int size);

// Gives the main test the KeyTest signature; the codec flag is read anew for each frame.
bool main_key(const uint8_t* data, int size) {
    return rtsp_main_is_key(data, size, g_h265.load() != 0);
}

// Sends until g_running falls. With follow_h265 the timestamp source follows the codec flag at
// each frame; without it the H.264 source is used throughout.
void video_sender(xop::RtspServer* server, xop::MediaSessionId session,
                  SafeQueue<RtspQueueItem>* queue, KeyTest is_key, bool follow_h265) {
    while (g_running.load()) {
        RtspQueueItem* item = next_item(*queue);
        if (!item) continue;
        // A larger frame is not sent, but it still reaches drop_item below and is freed.
        if (item->size <= kMaxVideoFrame) {
            xop::AVFrame frame(static_cast<uint32_t>(item->size));
            std::memcpy(frame.buffer.get(), item->data, static_cast<size_t>(item->size));
            frame.type = is_key(item->data, item->size) ? xop::VIDEO_FRAME_I : xop::VIDEO_FRAME_P;
            frame.timestamp = follow_h265 && g_h265.load() ? xop::H265Source::GetTimestamp()
                                                           : xop::H264Source::GetTimestamp();
            server->PushFrame(session, xop::channel_0, frame);
        }
        drop_item(&item);
    }
}

// Puts an ADTS header in front of each raw AAC frame, as the queue holds the frames without one. A
// frame too long for the header is freed unsent: 8184 bytes still fit (8184 + 7 = 8191), 8185 do
// not.
void audio_sender(xop::RtspServer* server, xop::MediaSessionId session,
                  SafeQueue<RtspQueueItem>* queue) {
    while (g_running.load()) {
        RtspQueueItem* item = next_item(*queue);
        if (!item) continue;
        uint8_t adts[7];
        if (rtsp_make_adts_header(adts, item->size) == 0) {
            xop::AVFrame frame(static_cast<uint32_t>(item->size) + 7);
            std::memcpy(frame.buffer.get(), adts, 7);
            std::memcpy(frame.buffer.get() + 7, item->data, static_cast<size_t>(item->size));
            frame.type = xop::AUDIO_FRAME;
            frame.timestamp = xop::AACSource::GetTimestamp(48000);
            server->PushFrame(session, xop::channel_1, frame);
        }
        drop_item(&item);
    }
}

void disable_and_clear_queues() {
    for (auto* q : all_queues()) {
        // Disabled before it is cleared, so a hand-over running at the same moment cannot leave an
        // item behind the clear.
        q->set_enabled(false);
        q->clear();
    }
}

}  // namespace

// Spreads the framed length L over three bytes: the top two bits in header[3], the middle eight in
// header[4], the low three at the top of header[5]. For a 100-byte frame L is 107, giving 0x80,
// 0x0D and 0x7F. On -1 the header is left unwritten.
int rtsp_make_adts_header(uint8_t header[7], int frame_length) {
    if (!header || frame_length < 0 || frame_length + 7 > kAdtsMaxLength) return -1;
    const unsigned L = static_cast<unsigned>(frame_length) + 7;
    header[0] = 0xFF;
    header[1] = 0xF9;
    header[2] = 0x4C;
    header[3] = static_cast<uint8_t>(0x80 | (L >> 11));
    header[4] = static_cast<uint8_t>((L >> 3) & 0xFF);
    header[5] = static_cast<uint8_t>(((L << 5) | 0x1F) & 0xFF);
    header[6] = 0xFC;
    return 0;
}

// 0x67, an H.264 SPS, has 7 in its low four bits; 0x40 is the first byte of an H.265 VPS and
// counts only when h265 is set. A key frame is thus recognised by the parameter sets at its front.
bool rtsp_main_is_key(const uint8_t* data, int size, bool h265) {
    if (!data || size < 5) return false;
    return (data[4] & 0x0F) == 7 || (h265 && data[4] == 0x40);
}

// Takes no codec flag, so 0x40 counts as a key unit whichever codec is set.
bool rtsp_sub_is_key(const uint8_t* data, int size) {
    if (!data || size < 5) return false;
    return data[4] == 0x40 || (data[4] & 0x0F) == 7;
}

// Blocks its caller for the server's whole run. Setup, monitor loop and teardown happen on this
// one thread, so the server and event loop can be locals here.
int rtsp_server_init(const char* main_name, const char* sub_name, bool main_start, bool sub_start) {
    (void)sub_name;  // the sub stream has no session
    // The queues outlive a server run, so the drop function is set once, and before they are first
    // enabled or cleared.
    std::call_once(g_drop_set, [] {
        for (auto* q : all_queues())
            q->set_drop(drop_item);
    });
    for (auto* q : all_queues()) {
        q->set_enabled(true);
        // Leaves nothing from an earlier run to be sent to new clients.
        q->clear();
    }
    // Raised before the server listens, so hand-overs can already queue frames; the failure path
    // below has to take it back.
    g_running = 1;
    g_h265 = 0;
    g_main_start = main_start ? 1 : 0;
    g_sub_start = sub_start ? 1 : 0;
    say("main_start=%d sub_start=%d H265=%d\r\n", main_start ? 1 : 0, sub_start ? 1 : 0, 0);

    const int port = host::port(kDocumentedPort);
    const std::string port_text = std::to_string(port);
    const std::string suffix = std::string("live/") + (main_name ? main_name : "");
    const std::string url = "rtsp://127.0.0.1:" + port_text + "/" + suffix;
    // Off the device nothing listens beyond this machine.
    const char* address = host::on_device() ? "0.0.0.0" : "127.0.0.1";

    auto loop = std::make_unique<xop::EventLoop>(1);
    std::shared_ptr<xop::RtspServer> server = xop::RtspServer::Create(loop.get());
    // The range is tested before the cast, which would otherwise wrap: 70000 would become port
    // 4464.
    if (port <= 0 || port > 65535 || !server->Start(address, static_cast<uint16_t>(port))) {
        say("RTSP Server listen on %s failed.\n", port_text.c_str());
        // Nothing runs: the hand-overs go quiet again and nothing is left queued.
        g_running = 0;
        disable_and_clear_queues();
        return -1;
    }
    xop::MediaSession* session = xop::MediaSession::CreateNew(suffix);
    if (g_h265.load())
        session->AddSource(xop::channel_0, xop::H265Source::CreateNew(60));
    else
        session->AddSource(xop::channel_0, xop::H264Source::CreateNew(60));
    session->AddSource(xop::channel_1, xop::AACSource::CreateNew(48000, 2, true));
    session->AddNotifyConnectedCallback(
        [](xop::MediaSessionId, const std::string& ip, uint16_t peer_port) {
            say("RTSP MAIN client connect, ip=%s, port=%hu \n", ip.c_str(), peer_port);
            rtsp_queues().rtsp_server_error_main_flag = 1;
        });
    session->AddNotifyDisconnectedCallback(
        [](xop::MediaSessionId, const std::string& ip, uint16_t peer_port) {
            say("RTSP MAIN client disconnect, ip=%s, port=%hu \n", ip.c_str(), peer_port);
            if (rtsp_queues().rtsp_server_error_main_flag.load()) g_disconnected = 1;
        });
    const xop::MediaSessionId session_id = server->AddSession(session);

    // The senders get bare pointers to the server and the queues. The server's stays valid because
    // both threads are joined before the shared_ptr is released.
    RtspQueues& queues = rtsp_queues();
    // A sender that cannot be started leaves its half out; the other runs on.
    std::thread video = host::thread_start(video_sender, server.get(), session_id,
                                           &queues.rtsp_main_video_queue, main_key, true);
    std::thread audio =
        host::thread_start(audio_sender, server.get(), session_id, &queues.rtsp_main_audio_queue);
    say("11111111 Play URL_url_main:%s\r\n", url.c_str());

    bool main_seen = false, sub_seen = false;
    // Polls about every 100 ms and clears a client flag once it was seen set in two rounds
    // running. A flag raised at 30 ms is noted at 100 ms and cleared at 200 ms, so other threads
    // have at least one full round to read it.
    while (g_running.load()) {
        sleep_us(100000);
        const bool main_now = queues.rtsp_server_error_main_flag.load() != 0;
        if (main_now && main_seen) {
            queues.rtsp_server_error_main_flag = 0;
            say("rtsp_server_error_main_flag = false\r\n");
            main_seen = false;
        } else {
            main_seen = main_now;
        }
        const bool sub_now = queues.rtsp_server_error_sub_flag.load() != 0;
        if (sub_now && sub_seen) {
            queues.rtsp_server_error_sub_flag = 0;
            say("rtsp_server_error_sub_flag = false\r\n");
            sub_seen = false;
        } else {
            sub_seen = sub_now;
        }
    }

    say("rtsp server exit start...\r\n");
    // The senders stop pushing before the server and its session go.
    for (auto* q : all_queues())
        q->set_enabled(false);  // wakes a sender waiting in pop_wait
    // A sender that failed to start is not joinable, and joining it would throw.
    if (video.joinable()) video.join();
    if (audio.joinable()) audio.join();
    server->Stop();
    server->RemoveSession(session_id);
    // Frees the frames the senders left queued when their loops ended.
    disable_and_clear_queues();
    say("rtsp server exit end...\n");
    return 0;
}

// Returns at once; the monitor loop notices within about 100 ms and tears down on the thread of
// rtsp_server_init. The caller must wait for that function to return to know the port is released.
void rtsp_server_stop() {
    g_running = 0;
}

RtspQueues& rtsp_queues() {
    static RtspQueues* queues = new RtspQueues;  // never destroyed: a server may outlive main
    return *queues;
}

void rtsp_push_main_video(RtspQueues& queues, const uint8_t* data, int size, int width,
                          int height) {
    hand_over(queues.rtsp_main_video_queue, g_main_start, data, size, 0, width, height);
}

// Shares the main video's start flag, so both halves of the stream are switched together; width
// and height have no meaning for audio and are 0.
void rtsp_push_audio(RtspQueues& queues, const uint8_t* data, int size) {
    hand_over(queues.rtsp_main_audio_queue, g_main_start, data, size, 1, 0, 0);
}

void rtsp_push_main_video(const uint8_t* data, int size, int width, int height) {
    rtsp_push_main_video(rtsp_queues(), data, size, width, height);
}

void rtsp_push_audio(const uint8_t* data, int size) {
    rtsp_push_audio(rtsp_queues(), data, size);
}

void rtsp_push_sub_video(const uint8_t* data, int size, int width, int height) {
    hand_over(rtsp_queues().rtsp_sub_video_queue, g_sub_start, data, size, 0, width, height);
}

void rtsp_push_sub_audio(const uint8_t* data, int size) {
    hand_over(rtsp_queues().rtsp_sub_audio_queue, g_sub_start, data, size, 1, 0, 0);
}

// Turns 1 before the port is bound and 0 as soon as a stop is asked for, while the teardown may
// still be going on.
uint8_t rtsp_server_is_running() {
    return g_running.load();
}

// Once raised, the flag holds until rtsp_server_set_disconnected changes it; a new start does not
// reset it.
uint8_t rtsp_server_get_disconnected() {
    return g_disconnected.load();
}

void rtsp_server_set_disconnected(uint8_t value) {
    g_disconnected = value;
}

uint8_t rtsp_server_get_h265() {
    return g_h265.load();
}

void rtsp_server_set_h265(uint8_t value) {
    g_h265 = value;
}

uint64_t rtsp_handover_allocations() {
    return g_allocations.load();
}

// The sub stream's senders: nothing starts them (the server creates no sub session).
void rtsp_sub_senders(xop::RtspServer* server, xop::MediaSessionId session) {
    // Blocks until both senders end, which they do when g_running falls, so the server passed in
    // must live until this returns.
    RtspQueues& queues = rtsp_queues();
    std::thread video = host::thread_start(video_sender, server, session,
                                           &queues.rtsp_sub_video_queue, rtsp_sub_is_key, false);
    std::thread audio =
        host::thread_start(audio_sender, server, session, &queues.rtsp_sub_audio_queue);
    if (video.joinable()) video.join();
    if (audio.joinable()) audio.join();
}
