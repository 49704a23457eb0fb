/*
 * Plays the far end of the mixer link over two shared-memory rings. Bytes the control program
 * writes pass through pump and parse_byte until frame_done has a whole frame, which is recorded
 * and handed to answer; a registered responder takes precedence there over the built-in model, and
 * the reply goes back through put. Either start's thread or a VirtualPeerClock has to drive pump,
 * and ok() must hold before frames are injected or noise is written. The mutex is recursive
 * because this chain locks it again at several levels, and responders run inside it.
 */
#include "panelui/tests/support/fake_mixer_peer.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/time_util.h"
#include "panelui/mixer/mixer_segment.h"
#include "panelui/video/edid.h"
#include "platform/host_paths.h"

namespace mixer_testing {
namespace {

constexpr int kIds[2] = {65, 66};  // the control program reads 65 and writes 66
constexpr size_t kSegment = sizeof(ByteRing);
// Only frames of this command make parse_byte wait for payload bytes after the closing '>'.
constexpr uint8_t kPayloadCmd = 240;
constexpr int kAttempts = 32;

// Packs the pair as model_answer's switch does: 241 and 6 give 241 * 256 + 6 = 61702.
int key_of(uint8_t cmd, uint8_t sub) {
    return cmd << 8 | sub;
}

// The delay hook is a plain function without a context argument, so the peer it pumps is kept
// here. That allows one virtually clocked peer at a time.
FakeMixerPeer* g_pumped = nullptr;

void pump_then_advance(uint32_t ms) {
    if (g_pumped) g_pumped->pump();
    VirtualClock::advance(ms);
}

}  // namespace

namespace {

// A layer seen by the mixer at start: input `source` whole and full screen at 1920 x 1080.
void layer_block_default(uint8_t* b, uint8_t source, uint8_t alpha, uint8_t position) {
    // Sizes are stored low byte first: 0x80, 0x07 is 0x0780 = 1920 and 0x38, 0x04 is 0x0438 =
    // 1080. Offsets 18, 19 and 20 (source, alpha, position) are also written singly by
    // model_answer, so the layout must stay the same in both places.
    const uint8_t block[MixerModel::kLayerBlock] = {0,    0,    0, 0, 0x80,   0x07,  0x38,
                                                    0x04, 0,    0, 0, 0,      0x80,  0x07,
                                                    0x38, 0x04, 0, 0, source, alpha, position};
    std::memcpy(b, block, sizeof block);
}

// Sets only what the member initialisers of MixerModel leave at zero but a fresh mixer would not,
// so it expects a newly constructed model. The layers come first because the stored views are
// copied from them.
void model_defaults(MixerModel& m) {
    for (int view = 0; view < 2; ++view) {
        layer_block_default(m.layers[view][0], 0, 255, 3);
        layer_block_default(m.layers[view][1], 1, 0, 2);
    }
    // A view never saved still holds the default PST layers, so recalling it gives a usable
    // picture while its empty flag reads 1.
    for (int v = 0; v < 16; ++v) {
        m.empty[v] = 1;
        std::memcpy(m.stored[v], m.layers[0], sizeof m.stored[v]);
    }
    // Every input 1920 x 1080 at 60 (format 10), status A 1.
    for (int group = 0; group < 2; ++group) {
        // Four inputs per group, laid out field by field: offsets 0-3 status, 4-7 format, 8-15
        // widths, 16-23 heights (two bytes each, low first), 24-27 rate. For input 2 the width is
        // at 12 and 13. Bytes 28-39 stay zero.
        uint8_t* d = m.input_formats[group];
        for (int k = 0; k < 4; ++k) {
            d[k] = 1;
            d[4 + k] = 10;
            d[8 + 2 * k] = 0x80;
            d[9 + 2 * k] = 0x07;
            d[16 + 2 * k] = 0x38;
            d[17 + 2 * k] = 0x04;
            d[24 + k] = 60;
        }
    }
    for (auto& edid : m.edid)
        std::memcpy(edid, kEdidTemplate, sizeof edid);
    // The literal has exactly 20 characters, so the field is filled without a terminating zero and
    // must not be read as a C string.
    std::memcpy(m.serial, "MIXERPEER00000000001", sizeof m.serial);
}

// The picture settings of 146/x (logo and still) and 147/x (background) that a set command
// stores and the next sub queries: index, on/off, logo X and Y.
bool is_overlay_setting(uint8_t cmd, uint8_t sub) {
    // No two of a command's set subs are neighbours, so a query sub (set sub + 1) is never itself
    // a set sub. The highest, 38, fits the 40 rows of MixerModel::overlay.
    if (cmd == 147) return sub == 0 || sub == 6;
    return cmd == 146 && (sub == 0 || sub == 6 || sub == 16 || sub == 18 || sub == 32 || sub == 38);
}

// Leaves d2 and d3 alone, because inject_payload works out the announced length from the data.
PeerAnswer payload_answer(const LinkFrame& request, const uint8_t* data, size_t length) {
    PeerAnswer a;
    a.d0 = request.d0;
    a.d1 = request.d1;
    a.with_payload = true;
    a.data.assign(data, data + length);
    return a;
}

}  // namespace

// Makes both segments or keeps neither. True means that the keys were obtained, not that the rings
// are attached; ok() tells that.
bool FakeMixerPeer::create_segments(const std::string& folder) {
    int ids[2] = {-1, -1};
    bool taken = false;
    for (int i = 0; i < 2; ++i) {
        const key_t key = ftok(folder.c_str(), kIds[i]);
        // Made by the rule the control program follows too: a left-over segment (a killed run,
        // a control program killed) is taken over, a live one is not.
        ids[i] = key == -1 ? -1 : mixer_segment_make(key, kSegment);
        if (ids[i] == -1) taken = true;
    }
    // One segment without the other is useless, so the one that was made is removed before the
    // caller tries another folder.
    if (taken) {
        for (int id : ids)
            if (id != -1) shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    void* in = shmat(ids[0], nullptr, 0);
    void* out = shmat(ids[1], nullptr, 0);
    // The ids are stored before the attach result is checked, so the destructor removes the
    // segments even when attaching failed. Setting key_path_ also ends the constructor's search
    // loop.
    shm_ids_[0] = ids[0];
    shm_ids_[1] = ids[1];
    key_path_ = folder;
    if (in == reinterpret_cast<void*>(-1) || out == reinterpret_cast<void*>(-1)) return true;
    to_panel_ = ring_over(in);
    from_panel_ = ring_over(out);
    ring_init(*to_panel_);
    ring_init(*from_panel_);
    return true;
}

FakeMixerPeer::FakeMixerPeer() {
    model_defaults(model_);
    // Another test's folder may give the same keys: then a new folder is tried. The folders whose
    // keys were taken stay until the end: removed at once, the next folder would get the same
    // inode back, and with it the same keys.
    std::vector<std::string> taken;
    std::error_code no_folder;  // shows as mkdtemp's failure
    std::filesystem::create_directories(host::device_path("/tmp"), no_folder);
    // Stops at the first folder that yields both segments, even if attaching them failed, or after
    // 32 tries; in the failing cases ok() stays false.
    for (int attempt = 0; attempt < kAttempts && !ok() && key_path_.empty(); ++attempt) {
        // Below the device root, where the control program looks for the folder of its keys.
        std::string pattern = host::device_path("/tmp") + "/mixer-peer-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so from here on pattern is the
        // real folder.
        if (!mkdtemp(pattern.data())) continue;
        if (!create_segments(pattern)) taken.emplace_back(pattern);
    }
    for (const std::string& folder : taken)
        rmdir(folder.c_str());
    owns_folder_ = true;
}

// Makes a single attempt, as the caller fixed the folder; taken keys show as ok() being false.
// owns_folder_ stays false, so the destructor leaves the folder alone.
FakeMixerPeer::FakeMixerPeer(const std::string& key_folder) {
    model_defaults(model_);
    create_segments(key_folder);
}

// The thread has to be joined before the rings are detached, since pump reads them. IPC_RMID only
// marks a segment: it disappears once the last process attached to it has detached.
FakeMixerPeer::~FakeMixerPeer() {
    stop();
    if (g_pumped == this) g_pumped = nullptr;
    if (to_panel_) shmdt(to_panel_);
    if (from_panel_) shmdt(from_panel_);
    for (int id : shm_ids_)
        if (id != -1) shmctl(id, IPC_RMID, nullptr);
    if (owns_folder_ && !key_path_.empty()) rmdir(key_path_.c_str());
}

// A later responder for the same pair replaces the earlier one. It runs on the pumping thread with
// the mutex held and may call the inject methods; what it injects reaches the ring ahead of its
// own answer.
void FakeMixerPeer::respond(uint8_t cmd, uint8_t sub, Responder responder) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    responders_[key_of(cmd, sub)] = std::move(responder);
}

void FakeMixerPeer::respond_with(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3) {
    respond(cmd, sub, [=](const PeerFrame&) {
        PeerAnswer a;
        a.d0 = sub;
        a.d1 = d1;
        a.d2 = d2;
        a.d3 = d3;
        return a;
    });
}

void FakeMixerPeer::respond_with_payload(uint8_t cmd, uint8_t sub, std::vector<uint8_t> data) {
    respond(cmd, sub, [=](const PeerFrame& request) {
        PeerAnswer a;
        a.d0 = sub;
        a.d1 = request.frame.d1;
        a.with_payload = true;
        a.data = data;
        return a;
    });
}

std::vector<uint8_t> FakeMixerPeer::frame_bytes(const LinkFrame& frame) {
    LinkFrame f = frame;
    const LinkFrameText text = frame_text(f, 'F');
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The lock spans the whole run of bytes, so a frame injected by a test thread cannot be mixed with
// an answer from the pumping thread. Nothing waits for room in the ring.
void FakeMixerPeer::put(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (uint8_t b : bytes)
        ring_put(*to_panel_, b);
}

void FakeMixerPeer::inject_frame(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                                 uint8_t serial) {
    put(frame_bytes(LinkFrame{0, serial, cmd, sub, d1, d2, d3, 0}));
}

void FakeMixerPeer::inject_payload(uint8_t cmd, uint8_t sub, uint8_t d1,
                                   const std::vector<uint8_t>& data, uint8_t serial) {
    // The announced length counts the sum byte: 256 bytes of EDID give 257, sent as d2 = 1 and d3
    // = 1.
    const size_t length = data.size() + 1;
    std::vector<uint8_t> bytes =
        frame_bytes(LinkFrame{0, serial, cmd, sub, d1, static_cast<uint8_t>(length & 0xFF),
                              static_cast<uint8_t>(length >> 8), 0});
    // The sum covers the data only, not the frame before it, and its low 8 bits are sent.
    unsigned sum = 0;
    for (uint8_t b : data) {
        bytes.push_back(b);
        sum += b;
    }
    bytes.push_back(static_cast<uint8_t>(sum));
    put(bytes);
}

void FakeMixerPeer::inject_raw(const std::vector<uint8_t>& bytes) {
    put(bytes);
}

// Repeats '<', '=' and '>' until each ring refuses a byte. These include the frame delimiters, but
// a '<' is never followed by 'T', so a parser between frames drops them all.
void FakeMixerPeer::fill_rings_with_noise() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (ByteRing* ring : {to_panel_, from_panel_}) {
        uint8_t b = 0;
        while (ring_put(*ring, static_cast<uint8_t>('<' + (b++ % 3)))) {
        }
    }
}

// Silence is checked first, so a silent peer neither calls responders nor changes its model. A
// payload answer ignores the d2 and d3 of the PeerAnswer and goes out with address 0, while a
// plain one returns the request's address.
void FakeMixerPeer::answer(const PeerFrame& request) {
    if (silent_) return;
    PeerAnswer a;
    auto it = responders_.find(key_of(request.frame.cmd, request.frame.d0));
    a = it != responders_.end() ? it->second(request) : model_answer(request);
    if (a.with_payload) {
        inject_payload(request.frame.cmd, a.d0, a.d1, a.data, request.frame.serial);
        return;
    }
    put(frame_bytes(LinkFrame{request.frame.addr, request.frame.serial, request.frame.cmd, a.d0,
                              a.d1, a.d2, a.d3, 0}));
}

// Applies the request to the model and builds the reply. Overlay settings and their queries are
// handled before the switch; commands not known here are simply echoed.
PeerAnswer FakeMixerPeer::model_answer(const PeerFrame& request) {
    const LinkFrame& f = request.frame;
    const std::vector<uint8_t>& p = request.payload;
    MixerModel& m = model_;
    // By default an answer echoes the request's data bytes.
    PeerAnswer a;
    a.d0 = f.d0;
    a.d1 = f.d1;
    a.d2 = f.d2;
    a.d3 = f.d3;
    const int layer = f.d1 & 1;
    if (is_overlay_setting(f.cmd, f.d0)) {
        uint8_t* kept = m.overlay[f.cmd - 146][f.d0];
        kept[0] = f.d1;
        kept[1] = f.d2;
        return a;
    }
    // A query reads the row of the sub before it: 146/17 returns what 146/16 stored.
    if (f.d0 > 0 && is_overlay_setting(f.cmd, static_cast<uint8_t>(f.d0 - 1))) {
        const uint8_t* kept = m.overlay[f.cmd - 146][f.d0 - 1];
        a.d1 = kept[0];
        a.d2 = kept[1];
        return a;
    }
    switch (f.cmd << 8 | f.d0) {
        case 240 << 8 | 1:  // PST layer geometry
            // Nineteen bytes cover the geometry and the source at offset 18; alpha and position
            // behind them belong to 240/2 and must survive. A shorter payload changes nothing but
            // is still answered.
            if (p.size() >= 19) std::memcpy(m.layers[0][layer], p.data(), 19);
            break;
        case 240 << 8 | 2:  // PST alphas and alpha positions
            if (p.size() >= 4) {
                m.layers[0][0][19] = p[0];
                m.layers[0][1][19] = p[1];
                m.layers[0][0][20] = p[2];
                m.layers[0][1][20] = p[3];
            }
            break;
        case 240 << 8 | 12:
            if (p.size() >= 256) std::memcpy(m.edid[f.d1 & 3], p.data(), 256);
            break;
        case 240 << 8 | 68:
            if (p.size() >= 20) std::memcpy(m.serial, p.data(), 20);
            break;
        case 240 << 8 | 180:
            if (p.size() >= 17) std::memcpy(m.chroma, p.data(), 17);
            break;
        case 120 << 8 | 0:
            // A take (auto, cut or the end of a manual one) swaps preset and programme.
            if (f.d1 == 0 && (f.d2 == 0 || f.d2 == 1 || f.d2 == 4)) {
                uint8_t swap[2][MixerModel::kLayerBlock];
                std::memcpy(swap, m.layers[1], sizeof swap);
                std::memcpy(m.layers[1], m.layers[0], sizeof swap);
                std::memcpy(m.layers[0], swap, sizeof swap);
                ++m.takes;
            }
            break;
        case 120 << 8 | 6:
            m.effect = f.d1;
            break;
        case 116 << 8 | 0:
            m.output_format = f.d2;
            break;
        case 116 << 8 | 1:
            a.d2 = m.output_format;
            break;
        case 117 << 8 | 2:  // the source input of a layer: d1 layer, d2 input, d3 0 PST / 1 PGM
            m.layers[f.d3 ? 1 : 0][f.d1 & 1][18] = f.d2;
            break;
        case 120 << 8 | 7:
            a.d1 = m.effect;
            break;
        case 119 << 8 | 74:
            m.connectors[f.d1 % 6] = f.d2;
            break;
        case 119 << 8 | 75:  // the pair selected: its connector is reported, as the mixer keeps it
            a.d2 = m.connectors[f.d1 % 6];
            break;
        case 104 << 8 | 6: {
            // The mixer's own factory reset: its settings go back to a fresh mixer's (the output
            // format too); what it is (serial, board) and what it sees (inputs, EDID) stay.
            MixerModel fresh;
            model_defaults(fresh);
            std::memcpy(fresh.serial, m.serial, sizeof m.serial);
            std::memcpy(fresh.edid, m.edid, sizeof m.edid);
            std::memcpy(fresh.input_formats, m.input_formats, sizeof m.input_formats);
            fresh.board_version = m.board_version;
            // The take count is carried over too, so a test's count keeps rising across a reset.
            fresh.takes = m.takes;
            m = fresh;
            break;
        }
        case 104 << 8 | 24:
            // Only the low four bits select a view, so 18 recalls view 2 and the answer reports 2.
            // The recall overwrites PST and leaves PGM as it is.
            m.current_view = f.d1 & 15;
            std::memcpy(m.layers[0], m.stored[m.current_view], sizeof m.layers[0]);
            a.d1 = m.current_view;
            break;
        case 104 << 8 | 25:
            a.d1 = m.current_view;
            break;
        case 104 << 8 | 26:
            // Saving takes the view from d2, unlike the recall, which uses d1, and does not change
            // current_view.
            std::memcpy(m.stored[f.d2 & 15], m.layers[0], sizeof m.layers[0]);
            m.empty[f.d2 & 15] = 0;
            break;
        case 104 << 8 | 27:
            a.d3 = m.empty[f.d2 & 15];
            break;
        case 16 << 8 | 137:
            a.d1 = m.board_version;
            break;
        case 241 << 8 | 0:
        case 241 << 8 | 6:
            return payload_answer(f, m.layers[f.d0 == 0 ? 0 : 1][layer], MixerModel::kLayerBlock);
        case 241 << 8 | 10:
            return payload_answer(f, m.input_formats[f.d1 & 1], sizeof m.input_formats[0]);
        case 241 << 8 | 12:
            return payload_answer(f, m.edid[f.d1 & 3], sizeof m.edid[0]);
        case 241 << 8 | 68:
            return payload_answer(f, m.serial, sizeof m.serial);
        case 241 << 8 | 180:
            return payload_answer(f, m.chroma, sizeof m.chroma);
        default:
            break;
    }
    return a;
}

// The request is recorded before it is answered, so once the control program sees the reply,
// received() already contains the request.
void FakeMixerPeer::frame_done() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (recording_) received_.push_back(current_);
    answer(current_);
}

void FakeMixerPeer::parse_byte(uint8_t byte) {
    // Payload bytes are binary and may equal '<', so they must be consumed before any marker is
    // looked for.
    if (payload_left_ > 0) {
        current_.payload.push_back(byte);
        if (--payload_left_ == 0) frame_done();
        return;
    }
    // Outside a payload a '<' restarts the parser from any state, so a truncated frame costs only
    // itself.
    if (byte == '<') {
        state_ = 1;
        return;
    }
    switch (state_) {
        case 1:
            state_ = byte == 'T' ? 2 : 0;
            index_ = 0;
            return;
        case 2:
            hex_[index_++] = static_cast<char>(byte);
            if (index_ == 16) state_ = 3;
            return;
        case 3: {
            state_ = 0;
            if (byte != '>') return;
            // Starting from an empty PeerFrame drops the payload of the previous request.
            current_ = PeerFrame{};
            for (int i = 0; i < 8; ++i)
                current_.frame.bytes()[i] = hex_pair_to_byte(hex_[2 * i], hex_[2 * i + 1]);
            // A frame with a wrong sum is neither recorded nor answered. No payload is awaited for
            // it, since its length bytes cannot be relied on.
            if (!frame_sum_ok(current_.frame)) {
                ++bad_frames_;
                return;
            }
            if (current_.frame.cmd == kPayloadCmd) {
                // With d2 = 20 and d3 = 0, twenty more bytes are collected: 19 of geometry and the
                // sum, which is not verified. A length of zero falls through and is answered at
                // once.
                payload_left_ = current_.frame.d2 + 256u * current_.frame.d3;
                if (payload_left_ > 0) return;
            }
            frame_done();
            return;
        }
        default:
            state_ = 0;
            return;
    }
}

// Drains the ring under one lock. A frame cut off at the end stays in the parser fields and is
// completed by a later call.
void FakeMixerPeer::pump() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!from_panel_) return;
    uint8_t byte;
    while (ring_get(*from_panel_, byte))
        parse_byte(byte);
}

void FakeMixerPeer::start() {
    // The exchange makes a second start harmless: assigning to a std::thread that is still
    // joinable would terminate the program.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        while (running_) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

// Returns only after the thread has ended. It must not be called from a responder running on that
// thread, which would then join itself.
void FakeMixerPeer::stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
}

std::vector<PeerFrame> FakeMixerPeer::received() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return received_;
}

// sub is an int so that a negative value can mean every sub, as 0 to 255 are all real ones.
std::vector<PeerFrame> FakeMixerPeer::received(uint8_t cmd, int sub) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    std::vector<PeerFrame> out;
    for (const PeerFrame& f : received_)
        if (f.frame.cmd == cmd && (sub < 0 || f.frame.d0 == sub)) out.push_back(f);
    return out;
}

void FakeMixerPeer::clear_received() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    received_.clear();
}

VirtualPeerClock::VirtualPeerClock(FakeMixerPeer& peer) {
    // The peer is set before the hook is installed, so the first delay already pumps it. It must
    // outlive the pumping or clear g_pumped, as its destructor does.
    g_pumped = &peer;
    set_test_delay(&pump_then_advance);
}

VirtualPeerClock::~VirtualPeerClock() {
    g_pumped = nullptr;
}

}  // namespace mixer_testing
