// A stand-in for the mixer peer process, for tests: it creates the two shared-memory segments of
// the mixer link under keys of a fresh folder of its own (so parallel tests never share them),
// attaches them from the far side, reads the "<T" frames the control program writes (with the
// payloads of cmd 240), records them and answers each with an "<F" frame that echoes its serial.
// It can also put event frames, payload answers and raw bytes into the control program's ring.
//
// Two ways to run it: start() pumps on a thread of its own in real time; or a VirtualPeerClock
// pumps it from every delay_ms of the code under test, so waits of seconds run at once and are
// measured in virtual milliseconds. The segments are removed when the peer goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_ring.h"
#include "common/link_frame.h"
#include "common/virtual_clock.h"

namespace mixer_testing {

struct PeerFrame {
    LinkFrame frame;
    std::vector<uint8_t> payload;  // for cmd 240: the bytes announced by d2/d3, sum included
};

// What the peer answers to one request: the answer frame's d0-d3 (cmd and serial are the
// request's) and, when `with_payload`, a payload of `data` and its sum whose length goes into
// d2/d3.
struct PeerAnswer {
    uint8_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
    bool with_payload = false;
    std::vector<uint8_t> data;
};

// The mixer's own state as far as the control program can see it through the link. The peer
// keeps it from the commands it receives (240/x layer, EDID, chroma and serial writes, takes,
// stored views, effect, logo, still and background, the HDMI connectors, the output format; 104/6,
// the factory reset, puts them back to a fresh mixer's) and answers the queries (241/x, 104/25,
// 104/27, 16/137, 146/x, 147/x, 119/75, 116/1) from it.
struct MixerModel {
    static constexpr size_t kLayerBlock = 21;  // the 241/0 and 241/6 block
    uint8_t layers[2][2][kLayerBlock] = {};    // [0 PST, 1 PGM][layer]
    uint8_t stored[16][2][kLayerBlock] = {};   // stored views: the PST layers
    uint8_t empty[16] = {};
    uint8_t current_view = 0;
    uint8_t effect = 1;
    uint8_t board_version = 1;
    uint8_t input_formats[2][40] = {};  // the 241/10 block of each input group
    uint8_t edid[4][256] = {};
    uint8_t serial[20] = {};
    uint8_t chroma[17] = {};
    // The HDMI connector each input follows (119/74 sets it, 119/75 reports it with the pair).
    uint8_t connectors[6] = {};
    // Logo, still and background pictures (146/x and 147/x): d1 and d2 of each setting, kept under
    // the sub of its set command (its query is the next sub).
    uint8_t overlay[2][40][2] = {};
    // The output format it runs (116/0 sets it; a mixer started afresh runs the device's default).
    uint8_t output_format = 76;
    int takes = 0;
};

class FakeMixerPeer {
  public:
    FakeMixerPeer();
    // Segments keyed on an existing folder (a sandboxed program's <root>/tmp); the folder stays.
    explicit FakeMixerPeer(const std::string& key_folder);
    ~FakeMixerPeer();
    FakeMixerPeer(const FakeMixerPeer&) = delete;
    FakeMixerPeer& operator=(const FakeMixerPeer&) = delete;

    // The folder to give mixer_link_key_path_set.
    const std::string& key_path() const { return key_path_; }
    bool ok() const { return to_panel_ != nullptr && from_panel_ != nullptr; }
    // The ring the control program reads (key id 65) and the one it writes (key id 66).
    ByteRing& to_panel() { return *to_panel_; }
    ByteRing& from_panel() { return *from_panel_; }

    // Answering. By default every frame is answered with its own data bytes.
    using Responder = std::function<PeerAnswer(const PeerFrame& request)>;
    void respond(uint8_t cmd, uint8_t sub, Responder responder);
    // A fixed answer with data bytes d1-d3 (d0 = sub).
    void respond_with(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3);
    // A 241-style payload answer: d1 as requested, the data followed by its sum.
    void respond_with_payload(uint8_t cmd, uint8_t sub, std::vector<uint8_t> data);
    // A silent peer reads and records but answers nothing.
    void set_silent(bool silent) { silent_ = silent; }
    // A peer that runs for hours (the tool) keeps no record of the frames it received.
    void set_recording(bool recording) { recording_ = recording; }

    // Reads every complete frame the control program has written, records and answers it.
    void pump();
    void start();
    void stop();

    // Event frames and answers of the peer's own.
    void inject_frame(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                      uint8_t serial = 0);
    // A frame announcing data.size() + 1 bytes, then the data and its sum.
    void inject_payload(uint8_t cmd, uint8_t sub, uint8_t d1, const std::vector<uint8_t>& data,
                        uint8_t serial = 0);
    void inject_raw(const std::vector<uint8_t>& bytes);
    // Fills both rings with bytes as a peer that went away might leave them.
    void fill_rings_with_noise();

    std::vector<PeerFrame> received();
    // Only the frames of one command (and sub when given).
    std::vector<PeerFrame> received(uint8_t cmd, int sub = -1);
    void clear_received();
    // Complete frames whose sum was wrong (a broken frame, e.g. bytes dropped on a full ring).
    int bad_frames() const { return bad_frames_; }

    // The mixer's state; change it only while the peer is not running on its thread.
    MixerModel& model() { return model_; }

    // Builds an answer frame's text and payload bytes.
    static std::vector<uint8_t> frame_bytes(const LinkFrame& frame);

  private:
    bool create_segments(const std::string& folder);
    void put(const std::vector<uint8_t>& bytes);
    void parse_byte(uint8_t byte);
    void frame_done();
    void answer(const PeerFrame& request);
    PeerAnswer model_answer(const PeerFrame& request);

    std::string key_path_;
    bool owns_folder_ = false;
    int shm_ids_[2] = {-1, -1};
    ByteRing* to_panel_ = nullptr;
    ByteRing* from_panel_ = nullptr;

    std::recursive_mutex mutex_;
    std::map<int, Responder> responders_;
    std::atomic<bool> silent_{false};
    std::atomic<bool> recording_{true};
    std::vector<PeerFrame> received_;
    MixerModel model_;
    int bad_frames_ = 0;

    // Parser of "<T" frames.
    int state_ = 0;
    int index_ = 0;
    char hex_[16] = {};
    PeerFrame current_;
    size_t payload_left_ = 0;

    std::thread thread_;
    std::atomic<bool> running_{false};
};

// A virtual clock whose every delay_ms first lets the peer answer, then advances the time.
class VirtualPeerClock {
  public:
    explicit VirtualPeerClock(FakeMixerPeer& peer);
    ~VirtualPeerClock();
    static uint64_t now() { return VirtualClock::now(); }

  private:
    VirtualClock clock_;
};

}  // namespace mixer_testing
