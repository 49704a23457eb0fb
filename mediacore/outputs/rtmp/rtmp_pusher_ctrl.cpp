#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"

#include <librtmp/log.h>
#include <librtmp/rtmp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/time_util.h"
#include "mediacore/outputs/h264/channel_plan.h"
#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/outputs/h264/handoff_gate.h"
#include "mediacore/outputs/h264/unit_clock.h"
#include "mediacore/outputs/rtmp/rtmp_audio_clock.h"
#include "mediacore/outputs/rtmp/rtmp_connect_reason.h"
#include "mediacore/outputs/rtmp/rtmp_flv.h"
#include "mediacore/outputs/rtmp/rtmp_tag.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

constexpr int kSlots = 4;
constexpr int kSlotSize = 1024;
constexpr int kConnUrlSize = 3072;
constexpr uint32_t kSweepMs = 3000;
constexpr const char kNoThread[] = "no thread could be started for it";
// Each read of the connect and publish handshake waits at most this long.
constexpr int kConnectTimeoutSeconds = 3;
constexpr int kMaxClocks = 8;
constexpr int kMaxAudioFrame = 10238;
constexpr size_t kMaxVideoPayload = 7999999;
// Chunk size announced once connected: a unit leaves in a few sends instead of one per 128 bytes.
constexpr int kOutChunkSize = 4096;
// Bytes before each continuation chunk that librtmp overwrites with that chunk's header (basic
// header, extended timestamp), kept and put back around a send.
constexpr size_t kChunkHeaderBytes = 8;

// Ingest hosts of outside services that take the whole access unit with its start codes.
const char* const kServiceMarkers[] = {"live-ingest.vaskolt-partner.example:443/rtmp/",
                                       "push.vaskolt-partner.example"};

}  // namespace

struct rtmp_pusher_conn {
    void* link = nullptr;
    char url[kConnUrlSize] = {};
    std::mutex lock;
    std::atomic<uint64_t>* sent = nullptr;  // the destination's byte count, when it has one
};

namespace {

struct rtmp_pusher_item {
    rtmp_pusher_conn* conn = nullptr;
    uint8_t header_pending = 0;
    uint8_t active = 0;
    int32_t errors = 0;
    uint32_t audio_start = 0;
    uint32_t video_start = 0;
    UnitTimeline video_line{1000};  // stamped units onto this destination's milliseconds
};

struct rtmp_pusher_url_set {
    char slot[kSlots][kSlotSize] = {};
    int32_t count = 0;
};

// ---- librtmp transport ----

// Why the last open on this thread failed ("" when it did not fail or the transport did not say),
// and the library's last error line on this thread: each destination connects on its own thread.
thread_local std::string t_open_failure;
thread_local std::string t_library_error;

void library_log(int level, const char* format, va_list args) {
    if (level > RTMP_LOGERROR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    t_library_error = line;
}

struct LibRtmpLink {
    RTMP* rtmp = nullptr;
    char url[kConnUrlSize] = {};  // librtmp keeps pointers into the URL it was set up with
};

void librtmp_close(void* link) {
    auto* l = static_cast<LibRtmpLink*>(link);
    if (!l) return;
    if (l->rtmp) {
        RTMP_Close(l->rtmp);
        RTMP_Free(l->rtmp);
    }
    delete l;
}

// Notes why the open stopped and releases what it had.
void* open_failed(LibRtmpLink* l, RtmpConnectStage stage) {
    std::string host;
    int port = 0;
    if (l->rtmp) {
        host.assign(l->rtmp->Link.hostname.av_val ? l->rtmp->Link.hostname.av_val : "",
                    l->rtmp->Link.hostname.av_val ? l->rtmp->Link.hostname.av_len : 0);
        port = l->rtmp->Link.port;
    }
    t_open_failure = rtmp_connect_reason(stage, host, port, t_library_error);
    librtmp_close(l);
    return nullptr;
}

bool host_resolves(const RTMP* rtmp) {
    const AVal& name = rtmp->Link.hostname;
    if (!name.av_val || name.av_len <= 0) return false;
    const std::string host(name.av_val, static_cast<size_t>(name.av_len));
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return true;
}

// Set Chunk Size on the protocol control channel; our later messages are cut at that size.
bool librtmp_set_chunk_size(RTMP* rtmp, int size) {
    char buffer[RTMP_MAX_HEADER_SIZE + 4] = {};
    RTMPPacket packet;
    RTMPPacket_Reset(&packet);
    packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
    packet.m_packetType = RTMP_PACKET_TYPE_CHUNK_SIZE;
    packet.m_nChannel = 0x02;
    packet.m_nTimeStamp = 0;
    packet.m_nInfoField2 = 0;
    packet.m_hasAbsTimestamp = 0;
    packet.m_body = buffer + RTMP_MAX_HEADER_SIZE;
    packet.m_nBodySize = 4;
    flv_put_be32(reinterpret_cast<uint8_t*>(packet.m_body), static_cast<uint32_t>(size));
    if (!RTMP_SendPacket(rtmp, &packet, 0)) return false;
    rtmp->m_outChunkSize = size;
    return true;
}

void* librtmp_open(const char* url) {
    // librtmp makes its TLS context on the first RTMP_Init without a lock; destinations connect
    // on threads of their own, so the first one is made here once.
    static std::once_flag tls_once;
    std::call_once(tls_once, [] {
        if (RTMP* first = RTMP_Alloc()) {
            RTMP_Init(first);
            RTMP_Free(first);
        }
    });
    auto* l = new (std::nothrow) LibRtmpLink;
    if (!l) return nullptr;
    std::strncpy(l->url, url, sizeof(l->url) - 1);
    l->rtmp = RTMP_Alloc();
    if (!l->rtmp) {
        printf("RTMP_Alloc faild\n");
        delete l;
        return nullptr;
    }
    RTMP_Init(l->rtmp);
    t_library_error.clear();
    if (RTMP_SetupURL(l->rtmp, l->url) <= 0) return open_failed(l, RtmpConnectStage::Url);
    // The library says "failed to connect" for a name that does not resolve as for a closed
    // port; the operator needs to know which.
    if (!host_resolves(l->rtmp)) return open_failed(l, RtmpConnectStage::Resolve);
    // A peer that accepts and never answers is given up within the retry period instead of
    // librtmp's 30 s.
    l->rtmp->Link.timeout = kConnectTimeoutSeconds;
    RTMP_EnableWrite(l->rtmp);
    if (RTMP_Connect(l->rtmp, nullptr) <= 0) return open_failed(l, RtmpConnectStage::Connect);
    if (RTMP_ConnectStream(l->rtmp, 0) <= 0) return open_failed(l, RtmpConnectStage::Stream);
    if (RTMP_IsConnected(l->rtmp)) {
        timeval tv{1, 0};
        setsockopt(RTMP_Socket(l->rtmp), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    }
    if (!librtmp_set_chunk_size(l->rtmp, kOutChunkSize)) {
        librtmp_close(l);
        return nullptr;
    }
    return l;
}

// Sends the tag from where it lies: librtmp writes the message header into the room in front of
// the body and the continuation headers over the body's own bytes, which are put back after.
int librtmp_send(void* link, int type, const uint8_t* tag_body, uint32_t size, uint32_t ts) {
    auto* l = static_cast<LibRtmpLink*>(link);
    uint8_t* body = const_cast<uint8_t*>(tag_body);  // an RtmpTag's body: ours to use in place
    if (!l || !l->rtmp) return 0;
    if (l->rtmp->m_stream_id <= 0) return -1;
    RTMPPacket packet;
    RTMPPacket_Reset(&packet);
    packet.m_headerType = RTMP_PACKET_SIZE_LARGE;
    packet.m_packetType = static_cast<uint8_t>(type);
    packet.m_nChannel = 0x04;
    packet.m_nTimeStamp = ts;
    packet.m_hasAbsTimestamp = 0;
    packet.m_nBodySize = size;
    packet.m_nInfoField2 = l->rtmp->m_stream_id;
    packet.m_body = reinterpret_cast<char*>(body);

    const size_t chunk =
        static_cast<size_t>(l->rtmp->m_outChunkSize > 0 ? l->rtmp->m_outChunkSize : 128);
    static thread_local std::vector<uint8_t> kept;
    kept.clear();
    for (size_t at = chunk; at < size; at += chunk)
        kept.insert(kept.end(), body + at - kChunkHeaderBytes, body + at);
    const int result = RTMP_SendPacket(l->rtmp, &packet, 1);
    const uint8_t* from = kept.data();
    for (size_t at = chunk; at < size; at += chunk, from += kChunkHeaderBytes)
        std::memcpy(body + at - kChunkHeaderBytes, from, kChunkHeaderBytes);
    return result;
}

// A peer that closed its end leaves our socket in CLOSE-WAIT (a reset: CLOSE) while sends may
// still be taken by the kernel, so the TCP state tells it before a send fails.
int librtmp_alive(void* link) {
    auto* l = static_cast<LibRtmpLink*>(link);
    if (!l || !l->rtmp || !RTMP_IsConnected(l->rtmp)) return 0;
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(RTMP_Socket(l->rtmp), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 1;
    return info.tcpi_state == TCP_ESTABLISHED ? 1 : 0;
}

const RtmpLinkOps kLibRtmpOps = {librtmp_open, librtmp_send, librtmp_close, librtmp_alive};

// ---- module state ----

// One access unit or AAC frame, copied once by the producer and shared by every destination.
struct Frame {
    std::vector<uint8_t> data;
    bool stamped = false;  // carries the encoder's picture clock
    int64_t time = 0;
    uint32_t rate_num = 0, rate_den = 1;  // the channel's picture rate (0: not known)
    uint32_t handed = 0;  // now_ms when the producer handed it over: time queued is not counted
    uint32_t age_ms = 0;  // how long before the hand-over its picture was taken
    uint64_t order = 0;   // hand-over order across video and audio
};
using FramePtr = std::shared_ptr<const Frame>;

// Depths of each destination's own queues: a slow destination drops its own oldest units.
constexpr size_t kVideoDepth = 10;
// About 2 s of sound may wait behind a slow send; a frame beyond that is dropped (a gap), and the
// drops are said at most once per kAudioDropNoteMs with a count.
constexpr size_t kAudioWaiting = 96;
constexpr uint32_t kAudioDropNoteMs = 10000;
// A sound frame queued to a sleeping destination waits for the next picture, at most this long
// (pictures come every 17 to 40 ms, a sound frame every 21 ms).
constexpr uint32_t kSoundHoldMs = 40;

// One destination: its own thread connects, sends and reconnects, so a peer that stalls or never
// answers holds up nothing but its own queue.
struct Destination {
    Destination(const char* u, int s) : url(u), slot(s) {}
    const std::string url;
    // The first slot (1-4) of the URL list holding the URL; a list that moves the URL moves it.
    std::atomic<int> slot;
    std::string label() const { return rtmp_destination_label(slot.load(), url); }
    std::thread thread;

    std::mutex mutex;  // the queues, the request number and the gate
    HandoffGate gate{kSoundHoldMs};
    std::deque<FramePtr> video;
    std::deque<FramePtr> audio;
    // Reconciliation passes handed to this destination; written under `mutex`, read without it
    // between the units of a batch.
    std::atomic<uint64_t> request{0};
    std::atomic<int> in_hand{0};  // units of the batch its thread took and has not sent yet

    std::atomic<uint64_t> served{0};  // passes it has acted on (connect tried, errors checked)
    std::atomic<bool> stop{false};
    std::atomic<bool> linked{false};  // connected and taking frames
    std::atomic<bool> done{false};    // its thread has closed everything and ends
    // Connections made so far: a loss and a reconnect between two looks still show.
    std::atomic<uint32_t> connects{0};

    // What an operator sees of it: bytes sent, the rate over the last few seconds and why the
    // last connect failed. Written by its own thread.
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> kbps{0};
    uint64_t rate_bytes = 0;
    uint32_t rate_at = 0;
    std::atomic<bool> failing{false};  // its last connect failed (logged once until it connects)
    std::string failure;               // why, under `mutex`
};

struct Unstarted {
    int slot = 0;
    std::string url;
};

struct Module {
    std::atomic<uint8_t> change{0};
    std::atomic<uint8_t> enable{0};
    std::atomic<uint8_t> running{0};
    std::mutex staged_mutex;
    rtmp_pusher_url_set staged;
    rtmp_pusher_url_set active;
    std::atomic<uint8_t> connected[kSlots] = {};

    // The destinations of the active set, and those taken away whose threads still end. Written
    // by the push thread under `dest_mutex`; producers read the list under it.
    std::mutex dest_mutex;
    std::vector<std::shared_ptr<Destination>> dests;
    std::vector<std::shared_ptr<Destination>> retired;
    // Destinations of the active set for which the last pass could start no thread (the system is
    // out of them): shown with that reason and tried again at the next pass.
    std::vector<Unstarted> unstarted;
    std::atomic<int> linked_count{0};
    std::atomic<bool> reap_due{false};  // a taken-away destination's thread has ended

    std::thread thread;
    std::atomic<uint32_t> rate_last{0};
    std::atomic<int32_t> rate_average{0};
    std::atomic<uint64_t> rate_total{0};
    std::atomic<uint32_t> generation{0};
    std::atomic<uint64_t> bytes_copied{0};  // by this module (queue copies and tag bodies)
    std::atomic<uint64_t> next_order{0};
    std::atomic<uint64_t> audio_dropped{0};  // since the last note
    std::atomic<uint32_t> audio_drop_note{0};
    const RtmpLinkOps* ops = &kLibRtmpOps;
    std::mutex wake_mutex;
    std::condition_variable wake;  // a URL change or the end
};

Module& module() {
    static Module* m = new Module;  // lives for the process; the threads may outlive main
    return *m;
}

uint32_t now32() {
    return static_cast<uint32_t>(now_ms());
}

void wake_push_thread(Module& m) {
    { std::lock_guard<std::mutex> lock(m.wake_mutex); }
    m.wake.notify_one();
}

bool has_marker(const char* url) {
    for (const char* marker : kServiceMarkers)
        if (std::strstr(url, marker)) return true;
    return false;
}

std::string masked(const char* url) {
    char out[kConnUrlSize + 8];
    rtmp_pusher_mask_url(url, out, sizeof(out));
    return out;
}

void count_linked(Module& m) {
    int n = 0;
    for (const auto& d : m.dests)
        if (d->linked) ++n;
    m.linked_count = n;
}

// The destination's position in the list of destinations, as the reconnect line names it; -1 once
// it was taken away.
int list_position(Module& m, const Destination& d) {
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    for (size_t i = 0; i < m.dests.size(); ++i)
        if (m.dests[i].get() == &d) return static_cast<int>(i);
    return -1;
}

// A destination that lost its connection clears its slots' bits at once; a new one shows only
// from the next reconciliation.
void clear_flags_of(Module& m, const std::string& url) {
    std::lock_guard<std::mutex> lock(m.staged_mutex);
    for (int s = 0; s < kSlots; ++s)
        if (url == m.active.slot[s]) m.connected[s] = 0;
}
// ---- connections ----

rtmp_pusher_conn* rtmp_pusher_connect_create(const char* url) {
    if (!url || std::strlen(url) <= 4) {
        printf("===dbg %s,url is null,create connect failed\n", __func__);
        return nullptr;
    }
    auto* conn = new (std::nothrow) rtmp_pusher_conn;
    if (!conn) return nullptr;
    std::strncpy(conn->url, url, sizeof(conn->url) - 1);
    printf("===========dbg %s,%d,start connect url:%s  ------------------\n", __func__, __LINE__,
           masked(url).c_str());
    conn->link = module().ops->open(conn->url);
    if (!conn->link) {
        delete conn;
        return nullptr;
    }
    printf("===========dbg %s,%d,connect url:%s success ------------------\n", __func__, __LINE__,
           masked(url).c_str());
    return conn;
}

void rtmp_pusher_concect_release(rtmp_pusher_conn* conn) {
    if (!conn) return;
    {
        std::lock_guard<std::mutex> lock(conn->lock);
        module().ops->close(conn->link);
        conn->link = nullptr;
    }
    printf("===========dbg %s,%d---------------------\n", __func__, __LINE__);
    delete conn;
}

// Every send goes through here with a tag: the transport writes its chunk headers into the tag's
// own room (a plain buffer has none in front of it).
int rtmp_pusher_send_packet(rtmp_pusher_conn* conn, int type, RtmpTag& tag, uint32_t ts) {
    const uint8_t* body = tag.body();
    const uint32_t size = static_cast<uint32_t>(tag.size());
    if (!conn || !conn->link || size == 0) return 0;
    Module& m = module();
    int result;
    {
        std::lock_guard<std::mutex> lock(conn->lock);
        result = m.ops->send(conn->link, type, body, size, ts);
    }
    // Destinations send from their own threads: one of them takes the report.
    uint32_t last = m.rate_last.load();
    if (engine_elapsed_ms(last, kSweepMs) && m.rate_last.compare_exchange_strong(last, now32())) {
        const int32_t average = static_cast<int32_t>(m.rate_total.exchange(0) / 3072u);
        m.rate_average = average;
        printf("=====dbg %s,%d, average bps:%d --------\n", __func__, __LINE__, 8 * average);
    }
    // Only bytes that went out count towards the rate.
    if (result > 0) {
        m.rate_total += size;
        if (conn->sent) *conn->sent += size;
    }
    return result;
}

int send_tag(rtmp_pusher_conn* conn, int type, RtmpTag& tag, uint32_t ts) {
    return rtmp_pusher_send_packet(conn, type, tag, ts);
}

// Small bodies (metadata, sequence headers) go through a tag of their own.
int send_body(rtmp_pusher_conn* conn, int type, const std::vector<uint8_t>& body, uint32_t ts) {
    RtmpTag tag;
    tag.assign(body);
    return send_tag(conn, type, tag, ts);
}

int rtmp_pusher_send_avc_config(rtmp_pusher_conn* conn, const uint8_t* pps, size_t pps_len,
                                const uint8_t* sps, size_t sps_len, uint32_t ts) {
    return send_body(conn, kRtmpVideo, flv_avc_header_body(sps, sps_len, pps, pps_len), ts);
}

int rtmp_pusher_send_avc_header(rtmp_pusher_conn* conn, const rtmp_pusher_stream_info& info) {
    return rtmp_pusher_send_avc_config(conn, info.pps.data(), info.pps.size(), info.sps.data(),
                                       info.sps.size(), 0);
}

int rtmp_pusher_send_metadata(rtmp_pusher_conn* conn, const rtmp_pusher_stream_info& info) {
    const int meta = send_body(conn, kRtmpData, flv_metadata_body(info), 0);
    const int avc = rtmp_pusher_send_avc_header(conn, info);
    const int aac = send_body(conn, kRtmpAudio, flv_aac_header_body(), 0);
    // A send without a stream (-1) is a failure like a refused one.
    return (meta > 0 && avc > 0 && aac > 0) ? 1 : 0;
}

// Audio tag body: AF 01 and the raw AAC frame.
void build_aac_tag(RtmpTag& tag, const uint8_t* frame, size_t size) {
    static const uint8_t head[2] = {0xAF, 0x01};
    tag.clear();
    tag.reserve(size + 2);
    tag.append(head, 2);
    tag.append(frame, size);
}

bool aac_frame_fits(const uint8_t* frame, int size) {
    return frame && size > 0 && size <= kMaxAudioFrame;
}

// ---- sending ----

// What one destination keeps while it streams.
struct Sender {
    rtmp_pusher_conn* conn = nullptr;
    rtmp_pusher_item item;
    rtmp_pusher_stream_info info;  // parameter sets seen on this connection
    // The picture format the metadata on this connection last gave.
    uint32_t meta_width = 0, meta_height = 0;
    double meta_rate = 0;
    RtmpAudioClock clock;
    RtmpTag plain, whole, audio;  // reused between units
};

// What a key unit carried: the IDR slice's header offset, and whether SPS or PPS came with it.
struct KeyUnitScan {
    size_t idr_offset = 0;
    bool parameter_sets = false;
};

// Pictures per second of the stream the unit belongs to: the encoder's clock carries the rate its
// channel encodes; a unit without it counts at the rate set up for the programme's channel.
double unit_rate(const UnitClock* clock) {
    if (clock && clock->rate_num != 0 && clock->rate_den != 0)
        return static_cast<double>(clock->rate_num) / clock->rate_den;
    return channel_plan::instance().get(0).fps;
}

// Stores the SPS and PPS of a key unit (header byte included) and finds its IDR slice.
KeyUnitScan scan_parameter_sets(rtmp_pusher_stream_info& info, const uint8_t* a, size_t size,
                                const UnitClock* clock) {
    KeyUnitScan scan;
    for (const NalSpan& nal : h264_split_nal_units(a, size)) {
        const uint8_t type = a[nal.header] & 0x1F;
        if (type == 5) {
            scan.idr_offset = nal.header;
            break;
        }
        if (type == 7) info.sps.assign(a + nal.header, a + nal.end);
        if (type == 8) info.pps.assign(a + nal.header, a + nal.end);
        if (type == 7 || type == 8) scan.parameter_sets = true;
    }
    uint32_t w = 0, h = 0;
    if (!info.sps.empty() && sps_parse_size(info.sps.data(), info.sps.size(), &w, &h)) {
        info.width = w;
        info.height = h;
    }
    // Players and servers read the stream's rate from the metadata.
    info.framerate = unit_rate(clock);
    info.audio_sample_rate = 48000;
    info.audio_sample_size = 16;
    info.audio_codec_id = 10;
    info.stereo = 1;
    return scan;
}

std::vector<uint8_t> with_start_code(const std::vector<uint8_t>& ps) {
    std::vector<uint8_t> out(4 + ps.size(), 0);
    out[3] = 1;
    if (!ps.empty()) std::memcpy(out.data() + 4, ps.data(), ps.size());
    return out;
}

void count_result(rtmp_pusher_item& item, int result) {
    if (result > 0)
        item.errors = 0;
    else
        item.errors += 1;
}

// Video tag body for plain destinations: every NAL unit with its own length (AVCC); a key frame
// starts at its IDR slice since the parameter sets travel in the sequence header.
void build_plain_body(RtmpTag& body, bool key, const uint8_t* a, size_t size, size_t idr_offset) {
    body.clear();
    body.reserve(size + 32);
    const uint8_t head[5] = {static_cast<uint8_t>(key ? 0x17 : 0x27), 0x01, 0, 0, 0};
    body.append(head, 5);
    const bool annex_b =
        (a[1] == 0 && a[2] == 0 && a[3] == 1) || (a[0] == 0 && a[1] == 0 && a[2] == 1);
    if (!annex_b) {  // no start code: the first four bytes are cut, as for any unit
        body.append_be32(size - 4);
        body.append(a + 4, size - 4);
        return;
    }
    for (const NalSpan& nal : h264_split_nal_units(a, size)) {
        if (key && nal.header < idr_offset) continue;
        body.append_be32(nal.end - nal.header);
        body.append(a + nal.header, nal.end - nal.header);
    }
}

// Video tag body for service-marker destinations: the whole unit behind one length.
void build_whole_body(RtmpTag& body, bool key, const uint8_t* a, size_t size) {
    body.clear();
    body.reserve(size + 9);
    const uint8_t head[5] = {static_cast<uint8_t>(key ? 0x17 : 0x27), 0x01, 0, 0, 0};
    body.append(head, 5);
    body.append_be32(size);
    body.append(a, size);
}

int send_video_body(rtmp_pusher_conn* conn, RtmpTag& body, uint32_t ts) {
    const size_t payload = body.size() - 5;
    if (payload <= 10 || payload > kMaxVideoPayload) return 0;
    return send_tag(conn, kRtmpVideo, body, ts);
}

// The unit's time on a destination: from the encoder's picture clock when the unit has one, else
// its hand-over (`handed`, now_ms). A unit handed over before this destination connected counts
// from the connection.
uint32_t video_time(rtmp_pusher_item& item, const UnitClock* clock, uint32_t handed,
                    uint32_t age_ms) {
    const int32_t since = static_cast<int32_t>(handed - item.video_start);
    const uint32_t now = since > 0 ? static_cast<uint32_t>(since) : 0;
    if (!clock) return now;
    return static_cast<uint32_t>(item.video_line.stamp(*clock, now, age_ms));
}

void meta_noted(Sender& s) {
    s.meta_width = s.info.width;
    s.meta_height = s.info.height;
    s.meta_rate = s.info.framerate;
}

bool meta_outdated(const Sender& s) {
    return s.meta_width != s.info.width || s.meta_height != s.info.height ||
           s.meta_rate != s.info.framerate;
}

void process_video(Sender& s, const uint8_t* a, int size_in, const UnitClock* clock,
                   uint32_t handed, uint32_t age_ms) {
    if (size_in < 5) return;
    const size_t size = static_cast<size_t>(size_in);
    // The same key-unit rule as the recorder's, so both start and split at the same units.
    const bool key = h264_is_key_unit(a, size);
    KeyUnitScan scan;
    if (key) scan = scan_parameter_sets(s.info, a, size, clock);
    // The stream starts with the first key unit once SPS and PPS are known; a key unit that
    // brings parameter sets of its own repeats the sequence header before it.
    const bool can_start = key && !s.info.sps.empty() && !s.info.pps.empty();
    const bool full_start = key && scan.parameter_sets;
    rtmp_pusher_item& item = s.item;
    const bool marker = has_marker(s.conn->url);
    bool header_sent = false;
    if (item.header_pending) {
        if (!can_start) return;
        header_sent = true;
        if (!rtmp_pusher_send_metadata(s.conn, s.info)) {
            item.errors += 1;
            return;
        }
        meta_noted(s);
        item.header_pending = 0;
        item.errors = 0;
    }
    const uint32_t ts = video_time(item, clock, handed, age_ms);
    if (key && !header_sent && meta_outdated(s)) {
        // The format changed during the push (the channel was set up again): players read the
        // picture size and rate from the metadata, so it goes again before the new pictures.
        count_result(item, send_body(s.conn, kRtmpData, flv_metadata_body(s.info), ts));
        meta_noted(s);
    }
    if (full_start && !header_sent) {
        int r;
        if (marker) {
            const auto sps = with_start_code(s.info.sps);
            const auto pps = with_start_code(s.info.pps);
            r = rtmp_pusher_send_avc_config(s.conn, pps.data(), pps.size(), sps.data(), sps.size(),
                                            ts);
        } else {
            r = rtmp_pusher_send_avc_config(s.conn, s.info.pps.data(), s.info.pps.size(),
                                            s.info.sps.data(), s.info.sps.size(), ts);
        }
        count_result(item, r);
    }
    Module& m = module();
    if (marker) {
        build_whole_body(s.whole, key, a, size);
        m.bytes_copied += s.whole.size();
        count_result(item, send_video_body(s.conn, s.whole, ts));
        return;
    }
    if (key && size <= 50) return;  // a tiny key frame is not sent and not counted
    build_plain_body(s.plain, key, a, size, scan.idr_offset);
    m.bytes_copied += s.plain.size();
    count_result(item, send_video_body(s.conn, s.plain, ts));
}

// The audio clock follows the hand-over (`handed`, now_ms), so frames that waited behind a slow
// send keep their place instead of running the clock ahead.
void process_audio(Sender& s, const uint8_t* frame, int size, uint32_t handed) {
    if (s.item.header_pending) return;
    // Sound taken before this destination connected is not its to send.
    if (static_cast<int32_t>(handed - s.item.audio_start) < 0) return;
    const bool fits = aac_frame_fits(frame, size);
    if (fits) build_aac_tag(s.audio, frame, static_cast<size_t>(size));
    const uint32_t ts = rtmp_audio_clock_step(s.clock, handed, s.item.audio_start);
    count_result(s.item, fits ? send_tag(s.conn, kRtmpAudio, s.audio, ts) : 0);
}

bool link_alive(const Sender& s) {
    Module& m = module();
    if (!m.ops->alive || !s.conn || !s.conn->link) return true;
    std::lock_guard<std::mutex> lock(s.conn->lock);
    return m.ops->alive(s.conn->link) != 0;
}

// ---- one destination's thread ----

void block_sigpipe() {
    // A destination that closes its socket must fail the send, not end the engine.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Once a rate period has passed, the destination's rate from the bytes that went out.
void rate_step(Destination& d) {
    constexpr uint32_t kRatePeriodMs = 2000;
    const uint32_t now = now32();
    const uint32_t took = now - d.rate_at;
    if (took < kRatePeriodMs) return;
    const uint64_t bytes = d.bytes.load();
    d.kbps = d.rate_at == 0 ? 0 : static_cast<int>((bytes - d.rate_bytes) * 8 / took);
    d.rate_bytes = bytes;
    d.rate_at = now;
}

void drop_link(Module& m, Destination& d, Sender& s) {
    d.linked = false;
    d.kbps = 0;
    // A destination taken away has no bits any more; the URL may belong to a new one by now.
    if (!d.stop) clear_flags_of(m, d.url);
    {
        std::lock_guard<std::mutex> lock(m.dest_mutex);
        count_linked(m);
    }
    rtmp_pusher_concect_release(s.conn);
    s.conn = nullptr;
}

// At each reconciliation pass: a connection with two failed sends in a row, or whose peer has
// gone, is closed; a destination without a connection connects (again).
void serve_pass(Module& m, Destination& d, Sender& s) {
    const std::string label = d.label();
    const char* lost = nullptr;
    if (s.conn && s.item.errors <= 1 && !link_alive(s)) {
        printf("==dbg %s,%d,url #%d:%s closed by the peer, need to reconnect---\n", __func__,
               __LINE__, d.slot.load(), masked(d.url.c_str()).c_str());
        s.item.errors = 2;
        lost = "closed by the server";
    }
    if (s.conn && s.item.errors > 1) {
        printf("==dbg %s,%d,%derr:,%d,url #%d:%s,, need to reconnect---\n", __func__, __LINE__,
               list_position(m, d), s.item.errors, d.slot.load(), masked(d.url.c_str()).c_str());
        LOG_I("rtmp %s: disconnected (%s); connecting again", label.c_str(),
              lost ? lost : "sends failed");
        drop_link(m, d, s);
    }
    if (s.conn || d.stop) return;
    printf("===dbg %s,%d,push url #%d:%s \n", __func__, __LINE__, d.slot.load(),
           masked(d.url.c_str()).c_str());
    t_open_failure.clear();
    rtmp_pusher_conn* conn = rtmp_pusher_connect_create(d.url.c_str());
    if (!conn) {
        const std::string why =
            t_open_failure.empty() ? "no answer, refused or not published" : t_open_failure;
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            changed = d.failure != why;
            d.failure = why;
        }
        // Logged when it starts failing (or fails otherwise), not at every 3-second try.
        if (!d.failing.exchange(true) || changed)
            LOG_I("rtmp %s: connect failed (%s); trying every 3 s", label.c_str(), why.c_str());
        return;
    }
    if (d.stop) {  // taken away while it connected
        rtmp_pusher_concect_release(conn);
        return;
    }
    s = Sender{};
    conn->sent = &d.bytes;
    s.conn = conn;
    s.item.conn = conn;
    s.item.header_pending = 1;
    s.item.active = 1;
    s.item.audio_start = s.item.video_start = now32();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.video.clear();
        d.audio.clear();
    }
    d.linked = true;
    d.failing = false;
    ++d.connects;
    LOG_I("rtmp %s: connected", label.c_str());
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    count_linked(m);
}

void send_frame(Sender& s, const Frame& frame, bool is_video) {
    const int size = static_cast<int>(frame.data.size());
    if (!is_video) {
        process_audio(s, frame.data.data(), size, frame.handed);
        return;
    }
    UnitClock clock;
    clock.time = frame.time;
    clock.rate_num = frame.rate_num;
    clock.rate_den = frame.rate_den;
    process_video(s, frame.data.data(), size, frame.stamped ? &clock : nullptr, frame.handed,
                  frame.age_ms);
}

// The video limit covers a taken batch too: a unit is dropped, unsent, when kVideoDepth or more
// newer units wait behind it, so a slow destination stays as far behind as with one unit in hand.
bool video_overtaken(Destination& d, size_t newer_in_batch) {
    std::lock_guard<std::mutex> lock(d.mutex);
    return newer_in_batch + d.video.size() >= kVideoDepth;
}

// Takes everything queued in one pass and sends it in hand-over order. The thread sleeps until
// a picture, a stop or a reconciliation pass comes (sound waits for the next picture, see
// kSoundHoldMs), so it wakes about once per picture.
void destination_thread(std::shared_ptr<Destination> dp) {
    Module& m = module();
    Destination& d = *dp;
    pthread_setname_np(pthread_self(), "rtmp_dest");
    block_sigpipe();
    Sender s;
    uint64_t served = 0;
    std::deque<FramePtr> video, audio;  // one pass's batch
    // A reconciliation pass: also between the units of a batch, so a failing or taken-away
    // destination is seen as soon as before. A new connection does not send what came before it.
    auto serve = [&](uint64_t request) {
        const rtmp_pusher_conn* before = s.conn;
        serve_pass(m, d, s);
        served = request;
        d.served = served;
        wake_push_thread(m);
        if (s.conn != before) {
            video.clear();
            audio.clear();
            d.in_hand = 0;
        }
    };
    for (;;) {
        uint64_t request = 0;
        {
            std::unique_lock<std::mutex> lock(d.mutex);
            d.gate.wait(lock, [&] {
                return d.stop || d.request != served || !d.video.empty() || !d.audio.empty();
            });
            if (d.stop) break;
            request = d.request;
            video.swap(d.video);
            audio.swap(d.audio);
            d.gate.took(video.size() + audio.size());
            d.in_hand = static_cast<int>(video.size() + audio.size());
        }
        if (request != served) serve(request);
        while (!video.empty() || !audio.empty()) {
            if (d.stop) break;
            if (d.request != served) {
                serve(d.request);
                continue;
            }
            const bool is_video =
                !video.empty() && (audio.empty() || video.front()->order < audio.front()->order);
            std::deque<FramePtr>& from = is_video ? video : audio;
            const FramePtr frame = std::move(from.front());
            from.pop_front();
            const bool dropped = is_video && video_overtaken(d, video.size());
            if (s.conn && m.enable && !dropped) send_frame(s, *frame, is_video);
            d.in_hand -= 1;
        }
        video.clear();
        audio.clear();
        d.in_hand = 0;
        rate_step(d);
    }
    if (s.conn) {
        LOG_I("rtmp %s: stopped", d.label().c_str());
        drop_link(m, d, s);
    }
    d.done = true;
    m.reap_due = true;
    wake_push_thread(m);
}

// ---- reconciliation (push thread) ----

void retire(Module& m, size_t i) {
    std::shared_ptr<Destination> d = m.dests[i];
    m.dests.erase(m.dests.begin() + static_cast<long>(i));
    d->gate.hand_over(d->mutex, HandoffUnit::Request, [&] {
        d->stop = true;
        d->video.clear();
        d->audio.clear();
        return true;
    });
    m.retired.push_back(d);
}

// Threads of taken-away destinations that have ended are joined; one still in its connect is
// left to end on its own time.
void reap(Module& m, bool wait) {
    std::vector<std::shared_ptr<Destination>> ended;
    {
        std::lock_guard<std::mutex> lock(m.dest_mutex);
        for (size_t i = 0; i < m.retired.size();) {
            if (wait || m.retired[i]->done) {
                ended.push_back(m.retired[i]);
                m.retired.erase(m.retired.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    for (auto& d : ended)
        if (d->thread.joinable()) d->thread.join();
}

bool listed(const std::vector<Unstarted>& list, const Unstarted& u) {
    for (const Unstarted& x : list)
        if (x.slot == u.slot && x.url == u.url) return true;
    return false;
}

// A destination whose thread could not be started is said once when it starts lacking one, and
// once when it has one; the system's own line ("pthread_create") counts the failures.
void note_unstarted(Module& m, std::vector<Unstarted>& before) {
    for (const Unstarted& u : m.unstarted)
        if (!listed(before, u))
            LOG_I("rtmp %s: %s; trying every 3 s", rtmp_destination_label(u.slot, u.url).c_str(),
                  kNoThread);
    for (const Unstarted& u : before)
        if (!listed(m.unstarted, u) && m.enable && m.active.count > 0)
            for (const auto& d : m.dests)
                if (d->url == u.url)
                    LOG_I("rtmp %s: thread started", rtmp_destination_label(u.slot, u.url).c_str());
}

// The first slot (1-4) of the active set holding `url`; 0 when none does.
int slot_of(const Module& m, const std::string& url) {
    for (int s = 0; s < kSlots; ++s)
        if (url == m.active.slot[s]) return s + 1;
    return 0;
}

void reconcile(Module& m) {
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    std::vector<Unstarted> unstarted_before;
    unstarted_before.swap(m.unstarted);
    if (!m.enable || m.active.count <= 0) {
        while (!m.dests.empty())
            retire(m, m.dests.size() - 1);
        for (auto& flag : m.connected)
            flag = 0;
        count_linked(m);
        return;
    }
    // Destinations whose URL left the set go at once, even in the middle of a connect.
    for (size_t i = 0; i < m.dests.size();) {
        bool wanted = false;
        for (int s = 0; s < kSlots; ++s)
            if (m.dests[i]->url == m.active.slot[s]) wanted = true;
        if (wanted) {
            m.dests[i]->slot = slot_of(m, m.dests[i]->url);
            ++i;
        } else {
            retire(m, i);
        }
    }
    for (int s = 0; s < kSlots; ++s) {
        const char* url = m.active.slot[s];
        if (std::strlen(url) <= 5) {
            m.connected[s] = 0;
            continue;
        }
        std::shared_ptr<Destination> found;
        for (const auto& d : m.dests)
            if (d->url == url) found = d;
        if (found) {
            m.connected[s] = found->linked ? 1 : 0;
            continue;
        }
        m.connected[s] = 0;
        // A URL in two slots is one destination: it is named by the first.
        if (slot_of(m, url) != s + 1) continue;
        auto d = std::make_shared<Destination>(url, s + 1);
        // Without a thread the destination is left out of this pass and tried again at the next.
        d->thread = host::thread_start(destination_thread, d);
        if (!d->thread.joinable()) {
            m.unstarted.push_back(Unstarted{s + 1, url});
            continue;
        }
        m.dests.push_back(d);
    }
    note_unstarted(m, unstarted_before);
    // Every destination acts on this pass in its own thread.
    for (const auto& d : m.dests) {
        d->gate.hand_over(d->mutex, HandoffUnit::Request, [&] {
            d->request += 1;
            return true;
        });
    }
    count_linked(m);
}

void take_staged(Module& m) {
    std::lock_guard<std::mutex> lock(m.staged_mutex);
    m.active = m.staged;
    for (auto& flag : m.connected)
        flag = 0;
    m.change = 0;
}

void push_thread() {
    Module& m = module();
    pthread_setname_np(pthread_self(), "rtmp_pusher");
    if (!m.running) return;
    uint32_t last = 0;
    bool first = true;
    while (m.running) {
        const bool due = first || engine_elapsed_ms(last, kSweepMs);
        if (m.change || due) {
            first = false;
            if (m.change) take_staged(m);
            reconcile(m);
            last = now32();
            ++m.generation;
        }
        m.reap_due = false;
        reap(m, false);
        const uint32_t since = now32() - last;
        const uint32_t left = since >= kSweepMs ? 0 : kSweepMs - since;
        std::unique_lock<std::mutex> lock(m.wake_mutex);
        m.wake.wait_for(lock, std::chrono::milliseconds(left),
                        [&m] { return !m.running || m.change || m.reap_due; });
    }
}

void note_audio_drop(Module& m) {
    const uint64_t dropped = ++m.audio_dropped;
    uint32_t last = m.audio_drop_note.load();
    if (engine_elapsed_ms(last, kAudioDropNoteMs) &&
        m.audio_drop_note.compare_exchange_strong(last, now32())) {
        printf("rtmp push: %llu audio frames dropped, a destination is behind\n",
               static_cast<unsigned long long>(dropped));
        m.audio_dropped = 0;
    }
}

// Hands a frame to every destination that streams. Video keeps the newest kVideoDepth units of
// each destination; audio is dropped while more than kAudioWaiting frames wait.
void fan_out(Module& m, const FramePtr& frame, bool is_video) {
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    for (const auto& d : m.dests) {
        if (!d->linked) continue;
        d->gate.hand_over(d->mutex, is_video ? HandoffUnit::Picture : HandoffUnit::Sound, [&] {
            if (is_video) {
                if (d->video.size() >= kVideoDepth) d->video.pop_front();
                d->video.push_back(frame);
            } else {
                if (d->audio.size() >= kAudioWaiting) {
                    note_audio_drop(m);
                    return false;
                }
                d->audio.push_back(frame);
            }
            return true;
        });
    }
}

std::shared_ptr<Frame> make_frame(const uint8_t* data, int size) {
    auto frame = std::make_shared<Frame>();
    frame->data.assign(data, data + size);
    frame->handed = now32();
    frame->order = module().next_order.fetch_add(1);
    return frame;
}

}  // namespace

void rtmp_pusher_set_link_ops(const RtmpLinkOps* ops) {
    module().ops = ops ? ops : &kLibRtmpOps;
}

int rtmp_pusher_ctrl_init() {
    Module& m = module();
    if (m.thread.joinable()) return 0;
    RTMP_LogSetLevel(RTMP_LOGERROR);
    // The library's error lines become the reason of a failed connect, not console lines.
    RTMP_LogSetCallback(library_log);
    {
        std::lock_guard<std::mutex> lock(m.staged_mutex);
        m.active = rtmp_pusher_url_set{};
        m.staged = rtmp_pusher_url_set{};
    }
    for (auto& flag : m.connected)
        flag = 0;
    m.change = 0;
    m.running = 1;
    m.thread = host::thread_start(push_thread);
    if (!m.thread.joinable()) {
        m.running = 0;
        LOG_I("rtmp_pusher_ctrl_init: no push thread, nothing is streamed");
        return -1;
    }
    return 0;
}

int rtmp_pusher_ctrl_uninit() {
    Module& m = module();
    m.enable = 0;
    m.running = 0;
    wake_push_thread(m);
    if (m.thread.joinable()) m.thread.join();
    {
        std::lock_guard<std::mutex> lock(m.dest_mutex);
        while (!m.dests.empty())
            retire(m, m.dests.size() - 1);
        m.linked_count = 0;
    }
    reap(m, true);
    for (auto& flag : m.connected)
        flag = 0;
    return 1;
}

void rtmp_pusher_set_enable(uint8_t flag) {
    module().enable = flag;
}
uint8_t rtmp_pusher_get_enable() {
    return module().enable;
}

void rtmp_pusher_all_url_config_change(const char* url1, const char* url2, const char* url3,
                                       const char* url4) {
    const char* urls[kSlots] = {url1, url2, url3, url4};
    printf("==dbg %s, url1:%s,url2:%s,url3:%s,url4:%s \n", __func__,
           masked(url1 ? url1 : "").c_str(), masked(url2 ? url2 : "").c_str(),
           masked(url3 ? url3 : "").c_str(), masked(url4 ? url4 : "").c_str());
    Module& m = module();
    {
        std::lock_guard<std::mutex> lock(m.staged_mutex);
        m.staged = rtmp_pusher_url_set{};
        for (int s = 0; s < kSlots; ++s) {
            // A URL that does not fit its slot is refused rather than cut into another address.
            if (urls[s] && urls[s][0] && std::strlen(urls[s]) < kSlotSize) {
                std::strncpy(m.staged.slot[s], urls[s], kSlotSize - 1);
                m.staged.count += 1;
            }
        }
        m.change = 1;
    }
    wake_push_thread(m);
}

uint8_t rtmp_pusher_connected_mask() {
    Module& m = module();
    if (!m.enable) return 0;
    uint8_t mask = 0;
    for (int s = 0; s < kSlots; ++s)
        if (m.connected[s]) mask |= static_cast<uint8_t>(1u << s);
    return mask;
}

void rtmp_pusher_push_video(const uint8_t* data, int size, const UnitClock* clock) {
    Module& m = module();
    if (m.linked_count == 0 || !m.enable || !data || size <= 0) return;
    auto frame = make_frame(data, size);
    if (clock) {
        frame->stamped = true;
        frame->time = clock->time;
        frame->rate_num = clock->rate_num;
        frame->rate_den = clock->rate_den;
        frame->age_ms = static_cast<uint32_t>(unit_age(*clock) * 1000 / kUnitClockHz);
    }
    m.bytes_copied += static_cast<uint64_t>(size);
    fan_out(m, frame, true);
}

void rtmp_pusher_push_audio(const uint8_t* data, int size) {
    Module& m = module();
    if (m.linked_count == 0 || !data || size <= 0) return;
    fan_out(m, make_frame(data, size), false);
}

void rtmp_pusher_push_video_packet(SafeListPacket* packet) {
    if (!packet) return;
    UnitClock clock;
    clock.time = packet->time;
    rtmp_pusher_push_video(packet->data, packet->size, packet->flag ? &clock : nullptr);
    safe_list_packet_free(packet);
}

void rtmp_pusher_push_audio_packet(SafeListPacket* packet) {
    if (!packet) return;
    rtmp_pusher_push_audio(packet->data, packet->size);
    safe_list_packet_free(packet);
}

uint8_t rtmp_pusher_is_connected(const char* name) {
    Module& m = module();
    if (!name) return 0;
    if (std::strcmp(name, "all") == 0) return m.linked_count > 0 ? 1 : 0;
    std::lock_guard<std::mutex> lock(m.staged_mutex);
    for (int s = 0; s < kSlots; ++s)
        if (std::strcmp(m.active.slot[s], name) == 0) return m.connected[s];
    return 0;
}
int rtmp_pusher_url_state(const char* url) {
    if (!url || !module().enable) return 0;
    return rtmp_pusher_is_connected(url) + 1;
}

void rtmp_pusher_url_status(const char* url1, int* r1, const char* url2, int* r2, const char* url3,
                            int* r3, const char* url4, int* r4) {
    Module& m = module();
    const char* urls[kSlots] = {url1, url2, url3, url4};
    int* results[kSlots] = {r1, r2, r3, r4};
    std::lock_guard<std::mutex> lock(m.staged_mutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!urls[i] || !results[i]) continue;
        if (!m.enable) {
            *results[i] = 0;
            continue;
        }
        int found = -1;
        for (int s = 0; s < kSlots; ++s)
            if (std::strcmp(m.active.slot[s], urls[i]) == 0) found = s;
        *results[i] = (found >= 0 && m.connected[found]) ? 2 : 1;
    }
}

int rtmp_pusher_push_state() {
    Module& m = module();
    if (!m.enable) return 0;
    for (auto& flag : m.connected)
        if (flag) return 3;
    return 2;
}

std::string rtmp_url_label(const std::string& url) {
    const std::string::size_type scheme = url.find("://");
    const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    const std::string::size_type host_end = rest.find('/');
    std::string host = rest.substr(0, host_end);
    // Credentials before the host are never shown.
    const std::string::size_type at = host.rfind('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    if (host_end == std::string::npos) return host;
    const std::string path = rest.substr(host_end + 1);
    const std::string::size_type app_end = path.find('/');
    const std::string app = path.substr(0, app_end);
    std::string key = app_end == std::string::npos ? "" : path.substr(app_end + 1);
    // Nor is a query (a token) behind the key.
    key = key.substr(0, key.find('?'));
    constexpr size_t kShown = 4;
    if (key.empty()) return host + "/" + app;
    if (key.size() <= kShown) return host + "/" + app + " ****";
    return host + "/" + app + " ..." + key.substr(key.size() - kShown);
}

std::string rtmp_destination_label(int slot, const std::string& url) {
    return "#" + std::to_string(slot) + " " + rtmp_url_label(url);
}

std::vector<RtmpDestinationStatus> rtmp_pusher_destinations() {
    Module& m = module();
    std::vector<RtmpDestinationStatus> list;
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    for (const auto& d : m.dests) {
        RtmpDestinationStatus status;
        status.slot = d->slot.load();
        status.label = d->label();
        status.connected = d->linked.load();
        status.connects = d->connects.load();
        status.failing = d->failing.load();
        if (status.failing) {
            std::lock_guard<std::mutex> hold(d->mutex);
            status.failure = d->failure;
        }
        status.kbps = status.connected ? d->kbps.load() : 0;
        list.push_back(status);
    }
    for (const Unstarted& u : m.unstarted) {
        RtmpDestinationStatus status;
        status.slot = u.slot;
        status.label = rtmp_destination_label(u.slot, u.url);
        status.failing = true;
        status.no_thread = true;
        status.failure = kNoThread;
        list.push_back(status);
    }
    // Rows in the order of the URL list.
    std::stable_sort(list.begin(), list.end(),
                     [](const RtmpDestinationStatus& a, const RtmpDestinationStatus& b) {
                         return a.slot < b.slot;
                     });
    return list;
}

int rtmp_pusher_rate_get() {
    return module().enable ? module().rate_average.load() : 0;
}
int rtmp_pusher_rate_get_plain() {
    return module().rate_average.load();
}
void rtmp_pusher_rate_reset() {
    module().rate_average = 0;
}

uint32_t rtmp_pusher_reconcile_generation() {
    return module().generation.load();
}

uint64_t rtmp_pusher_bytes_copied() {
    return module().bytes_copied.load();
}
bool rtmp_pusher_change_pending() {
    Module& m = module();
    if (m.change.load() != 0) return true;
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    if (!m.retired.empty()) return true;
    for (const auto& d : m.dests) {
        std::lock_guard<std::mutex> dlock(d->mutex);
        if (d->served != d->request) return true;
    }
    return false;
}
int rtmp_pusher_connection_count() {
    return module().linked_count.load();
}

int rtmp_pusher_queued() {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.dest_mutex);
    int n = 0;
    for (const auto& d : m.dests) {
        std::lock_guard<std::mutex> dlock(d->mutex);
        n += static_cast<int>(d->video.size() + d->audio.size()) + d->in_hand;
    }
    return n;
}

void rtmp_pusher_mask_url(const char* url, char* out, unsigned out_size) {
    if (!out || out_size == 0) return;
    std::string text = url ? url : "";
    const size_t scheme = text.find("://");
    const size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t path = text.find('/', host_start);
    const size_t at = text.find('@', host_start);
    if (at != std::string::npos && (path == std::string::npos || at < path)) {
        text.replace(host_start, at - host_start, "****");
        path = text.find('/', host_start);
    }
    if (path != std::string::npos) {
        const size_t key = text.rfind('/');
        // Only a path with an application and a key hides its last element.
        if (key > path && key + 1 < text.size()) text.replace(key + 1, std::string::npos, "****");
    }
    std::snprintf(out, out_size, "%s", text.c_str());
}

// ---- one destination, for tools ----

rtmp_pusher_conn* rtmp_pusher_conn_open(const char* url) {
    return rtmp_pusher_connect_create(url);
}

void rtmp_pusher_conn_close(rtmp_pusher_conn* conn) {
    rtmp_pusher_concect_release(conn);
}

int rtmp_pusher_send_video(rtmp_pusher_conn* conn, int key, const uint8_t* payload, int size,
                           uint32_t ts) {
    if (!payload || size <= 10 || static_cast<size_t>(size) > kMaxVideoPayload) return 0;
    RtmpTag tag;
    build_whole_body(tag, key != 0, payload, static_cast<size_t>(size));
    return send_tag(conn, kRtmpVideo, tag, ts);
}

int rtmp_pusher_send_aac_header(rtmp_pusher_conn* conn) {
    return send_body(conn, kRtmpAudio, flv_aac_header_body(), 0);
}

namespace {

// The socket under a connection: only the librtmp transport has one.
int conn_socket(rtmp_pusher_conn* conn) {
    if (!conn || !conn->link || module().ops != &kLibRtmpOps) return -1;
    auto* l = static_cast<LibRtmpLink*>(conn->link);
    return l->rtmp && RTMP_IsConnected(l->rtmp) ? RTMP_Socket(l->rtmp) : -1;
}

}  // namespace

int rtmp_pusher_set_send_timeout(rtmp_pusher_conn* conn, int ms) {
    if (!conn || ms < 0) return 0;
    std::lock_guard<std::mutex> lock(conn->lock);
    const int fd = conn_socket(conn);
    if (fd < 0) return 0;
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) == 0 ? 1 : 0;
}

int rtmp_pusher_send_timeout_get(rtmp_pusher_conn* conn) {
    if (!conn) return -1;
    std::lock_guard<std::mutex> lock(conn->lock);
    const int fd = conn_socket(conn);
    timeval tv{};
    socklen_t length = sizeof(tv);
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &length) != 0) return -1;
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}
