#include "panelui/tests/support/fake_mixer_peer.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/time_util.h"

namespace mixer_testing {
namespace {

constexpr int kIds[2] = {65, 66};  // the control program reads 65 and writes 66
constexpr size_t kSegment = sizeof(ByteRing);
constexpr uint8_t kPayloadCmd = 240;
constexpr int kAttempts = 32;

int key_of(uint8_t cmd, uint8_t sub) {
    return cmd << 8 | sub;
}

FakeMixerPeer* g_pumped = nullptr;

void pump_then_advance(uint32_t ms) {
    if (g_pumped) g_pumped->pump();
    VirtualClock::advance(ms);
}

}  // namespace

FakeMixerPeer::FakeMixerPeer() {
    for (int attempt = 0; attempt < kAttempts && !ok(); ++attempt) {
        char pattern[] = "/tmp/mixer-peer-XXXXXX";
        if (!mkdtemp(pattern)) continue;
        const std::string folder = pattern;
        int ids[2] = {-1, -1};
        bool taken = false;
        for (int i = 0; i < 2; ++i) {
            const key_t key = ftok(folder.c_str(), kIds[i]);
            ids[i] = key == -1 ? -1 : shmget(key, kSegment, IPC_CREAT | IPC_EXCL | 0666);
            if (ids[i] == -1) taken = true;
        }
        if (taken) {
            // Another test's folder gave the same keys: try a new folder.
            for (int id : ids)
                if (id != -1) shmctl(id, IPC_RMID, nullptr);
            rmdir(folder.c_str());
            continue;
        }
        void* in = shmat(ids[0], nullptr, 0);
        void* out = shmat(ids[1], nullptr, 0);
        shm_ids_[0] = ids[0];
        shm_ids_[1] = ids[1];
        key_path_ = folder;
        if (in == reinterpret_cast<void*>(-1) || out == reinterpret_cast<void*>(-1)) break;
        to_panel_ = ring_over(in);
        from_panel_ = ring_over(out);
        ring_init(*to_panel_);
        ring_init(*from_panel_);
    }
}

FakeMixerPeer::~FakeMixerPeer() {
    stop();
    if (g_pumped == this) g_pumped = nullptr;
    if (to_panel_) shmdt(to_panel_);
    if (from_panel_) shmdt(from_panel_);
    for (int id : shm_ids_)
        if (id != -1) shmctl(id, IPC_RMID, nullptr);
    if (!key_path_.empty()) rmdir(key_path_.c_str());
}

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
    const size_t length = data.size() + 1;
    std::vector<uint8_t> bytes =
        frame_bytes(LinkFrame{0, serial, cmd, sub, d1, static_cast<uint8_t>(length & 0xFF),
                              static_cast<uint8_t>(length >> 8), 0});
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

void FakeMixerPeer::fill_rings_with_noise() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    for (ByteRing* ring : {to_panel_, from_panel_}) {
        uint8_t b = 0;
        while (ring_put(*ring, static_cast<uint8_t>('<' + (b++ % 3)))) {
        }
    }
}

void FakeMixerPeer::answer(const PeerFrame& request) {
    if (silent_) return;
    PeerAnswer a;
    auto it = responders_.find(key_of(request.frame.cmd, request.frame.d0));
    if (it != responders_.end()) {
        a = it->second(request);
    } else {
        a.d0 = request.frame.d0;
        a.d1 = request.frame.d1;
        a.d2 = request.frame.d2;
        a.d3 = request.frame.d3;
    }
    if (a.with_payload) {
        inject_payload(request.frame.cmd, a.d0, a.d1, a.data, request.frame.serial);
        return;
    }
    put(frame_bytes(LinkFrame{request.frame.addr, request.frame.serial, request.frame.cmd, a.d0,
                              a.d1, a.d2, a.d3, 0}));
}

void FakeMixerPeer::frame_done() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    received_.push_back(current_);
    answer(current_);
}

void FakeMixerPeer::parse_byte(uint8_t byte) {
    if (payload_left_ > 0) {
        current_.payload.push_back(byte);
        if (--payload_left_ == 0) frame_done();
        return;
    }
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
            current_ = PeerFrame{};
            for (int i = 0; i < 8; ++i)
                current_.frame.bytes()[i] = hex_pair_to_byte(hex_[2 * i], hex_[2 * i + 1]);
            if (!frame_sum_ok(current_.frame)) {
                ++bad_frames_;
                return;
            }
            if (current_.frame.cmd == kPayloadCmd) {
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

void FakeMixerPeer::pump() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!from_panel_) return;
    uint8_t byte;
    while (ring_get(*from_panel_, byte))
        parse_byte(byte);
}

void FakeMixerPeer::start() {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        while (running_) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void FakeMixerPeer::stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
}

std::vector<PeerFrame> FakeMixerPeer::received() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return received_;
}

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
    g_pumped = &peer;
    set_test_delay(&pump_then_advance);
}

VirtualPeerClock::~VirtualPeerClock() {
    g_pumped = nullptr;
}

}  // namespace mixer_testing
