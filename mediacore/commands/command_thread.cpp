#include "mediacore/commands/command_thread.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/channel_handover.h"
#include "common/time_util.h"
#include "mediacore/commands/camera_ndi_commands.h"
#include "mediacore/commands/command_channels.h"
#include "mediacore/commands/command_handlers.h"
#include "mediacore/commands/command_port.h"
#include "mediacore/commands/command_replies.h"
#include "mediacore/commands/engine_status.h"
#include "mediacore/commands/main_channel_retry.h"
#include "mediacore/commands/push_report.h"
#include "mediacore/commands/vaskolt_sdk_ui.h"
#include "mediacore/runtime/command_loop_wake.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/engine_settings.h"
#include "mediacore/runtime/engine_soft_timers.h"
#include "mediacore/runtime/helpers.h"
#include "mediacore/runtime/logger.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {
// The longest sleep of an idle command loop: it then looks at its due work again.
constexpr uint32_t kCommandLoopIdleWaitMs = 1000;

static_assert(kFramePayloadSize >= kPayloadBufferSize, "a channel keeps a whole payload");

// One byte more than the largest payload, so that the text always ends in a zero.
uint8_t payload_buffer[kPayloadBufferSize + 1] = {};
// A control byte: invalid both inside a JSON string and between its tokens.
constexpr uint8_t kNotJson = 0x01;

struct LocalPipes {
    PipeRing in_ring;
    PipeRing out_ring;
    uint8_t in_buffer[4096] = {};
    uint8_t out_buffer[4096] = {};
    uint8_t in_work[4096] = {};
    uint8_t out_work[4096] = {};
    char hex_text[201] = {};
    std::atomic<uint64_t> peer_key{0};  // set by the in-pipe's writer, any thread
};
LocalPipes pipes;

uint32_t tick_1s_stamp = 0;
uint8_t tick_count_state = 0;
uint32_t tick_count_stamp = 0;
uint32_t tick_count_passes = 0;

// The loop's counts, read by other threads (tests, tools) while it runs.
struct LoopCounts {
    std::atomic<uint64_t> passes{0};
    std::atomic<uint64_t> woken{0};
    std::atomic<uint64_t> timed_out{0};
    std::atomic<uint32_t> last_wait_ms{0};
};
LoopCounts loop_counts;

// A NUL byte inside the JSON text would end it early and hide the bytes after it from the
// checks; it is made a byte no JSON text may hold, so the text is refused like any other text
// after the object. NULs at the very end (a sender's terminator) end the text as before.
void json_text_whole(size_t length) {
    size_t end = length > 0 ? length - 1 : 0;  // the text, without its trailer
    while (end > 0 && payload_buffer[end - 1] == 0)
        --end;
    for (size_t i = 0; i < end; ++i)
        if (payload_buffer[i] == 0) payload_buffer[i] = kNotJson;
}

// Routes the frame in cmd_request() with its payload text in payload_buffer.
void command_route(size_t length) {
    const LinkFrame request = cmd_request();
    switch (request.cmd) {
        case 0xE0:
        case 0xE1: {
            JsonHandler handler = json_handler_find(request.cmd, request.d0, request.d1);
            if (handler == nullptr) return;
            json_text_whole(length);
            int n = handler(reinterpret_cast<const char*>(payload_buffer));
            LinkFrame& reply = cmd_reply();
            reply.cmd = request.cmd;
            reply.d0 = request.d0;
            reply.d1 = request.d1;
            reply.d2 = static_cast<uint8_t>(n + 1);
            reply.d3 = static_cast<uint8_t>((n + 1) >> 8);
            reply_json_send();
            break;
        }
        case 0xF0:
            if (request.d0 == 0x62) ndi_rx_cmd_process(payload_buffer, length);
            if (request.d0 == 0x69) ndi_search_cmd_process(payload_buffer, length);
            break;
        default:
            break;
    }
}

// Makes a waiting frame the current one again, as the dispatcher had set it up.
void payload_request_restore(int channel, const ChannelPayload& p) {
    cmd_current_channel_set(channel);
    cmd_request() = p.record.request;
    cmd_request_owner() = p.owner;
    frame_answer_header(cmd_reply(), p.record.request);
}

// The payload is complete or its time is up: the frame is handled, or refused (bytes that come
// later are the sender's next input).
void channel_payload_finish(int channel, FramePayload& record) {
    payload_request_restore(channel, cmd_channel_payload(channel));
    const size_t length = record.wanted;
    if (!payload_complete(record.got, record.wanted)) {
        reply_error_send();
        return;
    }
    std::memset(payload_buffer, 0, sizeof payload_buffer);
    std::memcpy(payload_buffer, record.bytes, record.got);
    payload_buffer[length - 1] = 0;
    command_route(length);
}

const PayloadPolicy kPayloadPolicy{ClockSetBack::NotElapsed, channel_payload_finish, false};

// A frame of `channel` whose payload will not come is refused to its own sender; false when no
// frame waited.
bool payload_refuse(int channel, ChannelPayload& p) {
    if (!payload_abandon(p.record)) return false;
    payload_request_restore(channel, p);
    reply_error_send();
    return true;
}

// A channel's parse: its frame parser and the payload its frame waits for. It moves with its
// sender when the channel changes hands (common/channel_handover.h).
struct ChannelParse {
    FrameParser parser;
    ChannelPayload payload;
};

// The command thread's side of the hand-over.
struct ChannelParses {
    ChannelParse take(int channel) {
        ChannelParse parse{cmd_channel_parser(channel), cmd_channel_payload(channel)};
        frame_parser_reset(cmd_channel_parser(channel));
        cmd_channel_payload(channel).record.mode = FramePayload::Mode::Idle;
        return parse;
    }
    void put(int channel, const ChannelParse& parse) {
        cmd_channel_parser(channel) = parse.parser;
        cmd_channel_payload(channel) = parse.payload;
    }
    bool payload_waiting(const ChannelParse& parse) const {
        return ::payload_waiting(parse.payload.record);
    }
    bool due(const ChannelParse& parse) const {
        return payload_due(kPayloadPolicy, parse.payload.record);
    }
    bool refuse_payload(ChannelParse& parse) const {
        return payload_refuse(cmd_current_channel(), parse.payload);
    }
    void refuse_frame(const LinkFrame& frame, uint32_t type, uint64_t key) const {
        LinkFrame& request = cmd_request();
        request = frame;
        cmd_request_owner() = ChannelOwner{type, key};
        frame_answer_header(cmd_reply(), request);
        reply_error_send();
    }
};
ChannelParses parses;
ChannelHandover<ChannelParse, kCommandChannels> handover;

// Milliseconds until a parked payload's time is up, at most `cap`.
uint32_t parked_wait_ms(uint32_t cap) {
    uint32_t wait = cap;
    handover.each_parked([&wait, cap](const ChannelParse& p) {
        const uint32_t left = payload_ms_until_due(kPayloadPolicy, p.payload.record, cap);
        if (left < wait) wait = left;
    });
    return wait;
}

// A refused frame is answered; nothing after it is taken for its payload. What followed it in its
// datagram was dropped on arrival (IsrReceiveBuffer), so a payload that holds whole frames is never
// parsed, and the sender's next datagram is read as new input.
void frame_refuse() {
    reply_error_send();
}

// Broken frames of a channel (a flood of garbage) are reported when they start, then at most once
// per period with a count. Command thread only.
constexpr uint64_t kBrokenFrameLogPeriodMs = 10000;
struct BrokenFrameLog {
    RepeatLimit limit{kBrokenFrameLogPeriodMs};
};
BrokenFrameLog g_broken_frames[kCommandChannels];

// True when the broken frame is to be reported; `held` is the end of its line.
bool broken_frame_due(int channel, std::string* held) {
    uint64_t count = 0;
    if (!g_broken_frames[channel].limit.note(now_ms(), &count)) return false;
    *held = repeat_suffix(count, "broken frames");
    return true;
}

// Parses one channel until its ring is empty or a frame fails its checksum.
void parse_channel(int channel) {
    FrameParser& parser = cmd_channel_parser(channel);
    FramePayload& payload = cmd_channel_payload(channel).record;
    ChannelOwner owner;  // of the byte just taken: a frame is answered to whoever sent it
    for (;;) {
        uint8_t c = 0;
        int taken = cmd_channel_take(channel, c, &owner);
        if (taken != 0) handover.owner_changed(channel, owner.type, owner.key, parses);
        if (taken < 0) continue;
        if (taken == 0) {
            payload_idle(kPayloadPolicy, channel, payload);
            return;
        }
        // Bytes announced as a payload are never parsed as frames.
        if (payload_byte(kPayloadPolicy, channel, payload, c)) continue;
        LinkFrame frame{};
        const FrameParse result = frame_parser_feed(parser, c, frame);
        if (result == FrameParse::Pending) continue;
        LinkFrame& request = cmd_request();
        request = frame;
        cmd_request_owner() = owner;
        switch (result) {
            case FrameParse::BadSum: {
                std::string held;
                const bool due = broken_frame_due(channel, &held);
                if (due) console_print("checksum=%d\r\n", frame_sum(frame));
                frame_refuse();
                if (due)
                    console_print("error checksum:%s:%d%s\r\n", parser.text, parser.count,
                                  held.c_str());
                return;
            }
            case FrameParse::BadEnd: {
                // A frame that does not end as it should is not trusted with a command.
                frame_refuse();
                std::string held;
                if (broken_frame_due(channel, &held))
                    console_print("error end:%s%s\r\n", parser.text, held.c_str());
                break;
            }
            case FrameParse::Pending:
            case FrameParse::Frame:
                cmd_channel_touch(channel, static_cast<uint32_t>(now_ms()));
                cmd_dispatch();
                break;
        }
    }
}

void local_pipe_drain_in() {
    size_t count = 0;
    uint8_t byte = 0;
    while (count < sizeof pipes.in_work && pipe_read(pipes.in_ring, byte))
        pipes.in_work[count++] = byte;
    if (count == 0) return;
    std::memset(pipes.hex_text, 0, sizeof pipes.hex_text);
    bytes_to_hex_upper(pipes.in_work, pipes.hex_text, count > 100 ? 100 : static_cast<int>(count));
    console_print("udpReceiveTask len = %d data=%s\r\n", static_cast<int>(count), pipes.hex_text);
    IsrReceiveBuffer(kSourcePipe, 0, pipes.in_work, count);
}

void local_pipe_drain_out() {
    size_t count = 0;
    uint8_t byte = 0;
    while (count < sizeof pipes.out_work && pipe_read(pipes.out_ring, byte))
        pipes.out_work[count++] = byte;
    const uint64_t peer = pipes.peer_key;
    if (count == 0 || peer == 0) return;
    std::lock_guard<std::mutex> hold(reply_send_lock());
    udp_send_to(peer, pipes.out_work, count);
}

// Milliseconds until the tick stamps have work, at most `cap`.
uint32_t ticks_wait_ms(uint32_t now, uint32_t cap) {
    if (tick_count_state != 1) return 0;  // the next pass steps its state
    const uint32_t stamp =
        ms_until_elapsed_at(now, tick_1s_stamp, 1000, ClockSetBack::NotElapsed, cap);
    const uint32_t count =
        ms_until_elapsed_at(now, tick_count_stamp, 1000, ClockSetBack::NotElapsed, cap);
    return stamp < count ? stamp : count;
}

void* command_thread(void*) {
    pthread_setname_np(pthread_self(), "cmd-loop");
    command_thread_run();
    return nullptr;
}

}  // namespace

void cmd_broken_frame_logs_reset() {
    for (BrokenFrameLog& log : g_broken_frames)
        log = BrokenFrameLog{};
}

void cmd_parked_reset() {
    handover.clear();
}

void cmd_frame_parse() {
    // Senders waiting in the backlog take the channels read out in a round; more rounds serve them
    // all in the same pass.
    constexpr int kRounds = SourceBacklog::rounds_for(kCommandChannels);
    bool again = true;
    for (int round = 0; again && round < kRounds; ++round) {
        again = false;
        for (int i = 0; i < kCommandChannels; ++i) {
            if (channel_lock_held() && i != channel_lock_channel()) continue;
            cmd_current_channel_set(i);
            parse_channel(i);
            const bool unfinished =
                cmd_channel_parser(i).state != 0 || payload_waiting(cmd_channel_payload(i).record);
            handover.settled(i, unfinished, parses);
            again |= cmd_channel_settle(i, unfinished);
        }
    }
    handover.expire(parses);
    handover.gave_way(cmd_channels_gave_way_take(), parses);
}

void cmd_dispatch() {
    const LinkFrame& request = cmd_request();
    frame_answer_header(cmd_reply(), request);
    switch (request.cmd) {
        case 0xC0:
        case 0xC1:
            uvc_cmd_process();
            break;
        case 0xE0:
        case 0xE1:
        case 0xF0:
        case 0xF1:
            command_payload_begin();
            break;
        default:
            break;
    }
}

void command_payload_begin() {
    const int channel = cmd_current_channel();
    ChannelPayload& p = cmd_channel_payload(channel);
    const uint32_t length = cmd_request().d2 + 256u * cmd_request().d3;
    if (length > kPayloadBufferSize) {
        console_print("payload too long: %d\r\n", static_cast<int>(length));
        frame_refuse();
        return;
    }
    if (length == 0) {
        std::memset(payload_buffer, 0, sizeof payload_buffer);
        command_route(0);
        return;
    }
    payload_collect(p.record, cmd_request(), length, kPayloadTimeMs);
    p.owner = cmd_request_owner();
}

void local_pipe_init() {
    pipe_init(pipes.in_ring, pipes.in_buffer, sizeof pipes.in_buffer);
    pipe_init(pipes.out_ring, pipes.out_buffer, sizeof pipes.out_buffer);
}

void local_pipe_pump() {
    local_pipe_drain_in();
    local_pipe_drain_out();
}

void local_pipe_write_in(uint64_t key, const uint8_t* data, size_t length) {
    pipes.peer_key = key;
    for (size_t i = 0; i < length; ++i)
        pipe_write(pipes.in_ring, data[i]);
    // The command thread drains the in-pipe on its next pass.
    command_loop_wake_note();
}

void local_pipe_send(const uint8_t* data, size_t length) {
    const uint64_t peer = pipes.peer_key;
    if (peer == 0) return;
    std::lock_guard<std::mutex> hold(reply_send_lock());
    udp_send_to(peer, data, length);
}

void tick_stamp_1s() {
    if (channel_lock_held()) return;
    if (engine_elapsed_ms(tick_1s_stamp, 1000)) tick_1s_stamp = static_cast<uint32_t>(now_ms());
}

void tick_count_1s() {
    switch (tick_count_state) {
        case 0:
            tick_count_stamp = static_cast<uint32_t>(now_ms());
            tick_count_passes = 0;
            tick_count_state = 1;
            break;
        case 1:
            ++tick_count_passes;
            if (engine_elapsed_ms(tick_count_stamp, 1000)) {
                tick_count_stamp = static_cast<uint32_t>(now_ms());
                tick_count_passes = 0;
            }
            break;
        default:
            tick_count_state = 0;
            break;
    }
}

bool command_loop_work() {
    cmd_frame_parse();
    engine_soft_timers().run();
    local_pipe_pump();
    if (channel_lock_held()) return false;
    tick_stamp_1s();
    tick_count_1s();
    engine_status_log_step(now_ms());
    engine_story_step(now_ms());
    main_channel_retry_step(now_ms());
    push_hold_step();
    return true;
}

uint32_t command_loop_wait_ms(uint32_t cap) {
    if (channel_lock_held()) return 0;
    const uint64_t now = now_ms();
    uint32_t wait = engine_soft_timers().ms_until_next(cap);
    const uint32_t due[] = {cmd_channels_payload_wait_ms(kPayloadPolicy, cap),
                            parked_wait_ms(cap),
                            ticks_wait_ms(static_cast<uint32_t>(now), cap),
                            engine_status_log_wait_ms(now, cap),
                            engine_story_wait_ms(now, cap),
                            main_channel_retry_wait_ms(now, cap)};
    for (uint32_t d : due)
        if (d < wait) wait = d;
    return wait;
}

void command_loop_pass() {
    // Noted before the pass: whatever a producer hands over during it ends the wait at once.
    const uint64_t seen = command_loop_wake_count();
    ++loop_counts.passes;
    if (!command_loop_work()) return;
    const uint32_t wait = command_loop_wait_ms(kCommandLoopIdleWaitMs);
    loop_counts.last_wait_ms = wait;
    if (wait == 0) return;
    if (command_loop_wake_wait(seen, wait))
        ++loop_counts.woken;
    else
        ++loop_counts.timed_out;
}

CommandLoopStats command_loop_stats() {
    CommandLoopStats s;
    s.passes = loop_counts.passes;
    s.woken = loop_counts.woken;
    s.timed_out = loop_counts.timed_out;
    s.last_wait_ms = loop_counts.last_wait_ms;
    return s;
}

void command_loop_reset() {
    tick_1s_stamp = 0;
    tick_count_state = 0;
    tick_count_stamp = 0;
    tick_count_passes = 0;
    engine_status_log_reset();
    main_channel_retry_reset();
    loop_counts.passes = 0;
    loop_counts.woken = 0;
    loop_counts.timed_out = 0;
    loop_counts.last_wait_ms = 0;
}

void initAll() {
    console_print("initAll...\r\n");
    engine_settings_folder_make();
    reply_header_prepare();
    cmd_channels_init();
    local_pipe_init();
    engine_settings_alloc();
    if (command_port_open() == CommandPortOpen::Taken) {
        // Nobody could command this engine, and it would share the logic's pictures with the
        // one that has the port: end rather than run half-way.
        console_print("mediacore: exiting\r\n");
        std::_Exit(1);
    }
    engine_settings_load_all();
}

namespace {
struct ServingGate {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};
ServingGate serving;
}  // namespace

void command_serving_hold() {
    std::lock_guard<std::mutex> hold(serving.mutex);
    serving.held = true;
}

void command_serving_release() {
    {
        std::lock_guard<std::mutex> hold(serving.mutex);
        serving.held = false;
    }
    serving.released.notify_all();
}

void command_serving_wait() {
    std::unique_lock<std::mutex> hold(serving.mutex);
    serving.released.wait(hold, [] { return !serving.held; });
}

void command_thread_run() {
    console_print("task_run_ui_mThread start\r\n");
    initAll();
    command_serving_wait();
    for (;;)
        command_loop_pass();
}

void vaskolt_sdk_ui_init() {
    console_print("vaskolt_sdk_ui_init...\r\n");
    pthread_t thread;
    if (host::thread_create(&thread, nullptr, command_thread, nullptr) != 0) {
        LOG_I("vaskolt_sdk_ui_init: command thread not started: nothing can command this engine");
        return;
    }
    pthread_detach(thread);
}
