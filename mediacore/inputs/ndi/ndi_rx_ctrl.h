// NDI reception on the inputs 0 and 1 (IN5 and IN6) and the search for NDI sources.
//
// The search (`ndi_find_source`, on the engine's search thread) finds the sources on the network,
// probes each for its video format and keeps up to 20 in a table guarded by one lock; look-ups
// copy records out under that lock. `ndi_start` / `ndi_stop` (engine's command thread) replace or
// remove the input's receive object. A running object has a connect thread that looks for its
// source every 3 s until it is found or stopped, then a video and an audio thread:
//   video: access units of H.264 sources go to the input's decode channel (the channel is
//          allocated on the first sequence parameter set); other formats go to the callback as is;
//   audio: the synchroniser asked for 1024 frames at least 14 ms apart; a block whose first
//          channel is all silence (or that is no planar float) is dropped, any other becomes
//          1024 stereo 16-bit frames carrying the first channel on both sides, for the playback
//          index of the input and, AAC-encoded, record channel 5 (input 0) or 6 (input 1). The
//          recorder stamps each block by its arrival, so a dropped stretch is a gap in the sound.
// While connected, the connect thread watches the source: one that sent pictures and sends none
// for 3 s is lost, said once in the log and the appliance's story with why (gone from the
// network, or still listed but silent), and said again when its pictures come back; the input's
// status (`ndi_input_status_text`) tells the same.
// A stop joins every thread of the input before it stops the decode channel.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct ndi_found_source {
    uint32_t position;
    char name[1024];   // at most 1023 characters
    char address[32];  // at most 31 characters
    uint32_t fourcc;   // probed video FourCC, 0 when no frame came
    int32_t width, height;
    float fps;
};

constexpr int kNdiSourcesMax = 20;
constexpr int kNdiInputs = 2;

// The least time between two audio captures of a receive object.
constexpr uint64_t kNdiAudioCaptureGapMs = 14;
// True when a capture that ended at `last_ms` (wall clock) may be followed by another at `now_ms`;
// a clock set back counts as due.
bool ndi_audio_capture_due(uint64_t last_ms, uint64_t now_ms);

// Listens min(seconds, 10) s and probes the sources found, all within kNdiSearchAnswerMs of its
// start; the number found. The table holds the last search's sources until this one has listed
// the network (0 found: then empty); without a finder it answers 0 and leaves the table as it was.
uint32_t ndi_find_source(uint32_t seconds);
// Copies the record at `position` (below the count); false when there is none.
bool ndi_source_at(uint32_t position, ndi_found_source* out);
// Copies the first record whose name equals `name` exactly, and whose address equals `address`
// when one is given (two sources may share a name); false when there is none.
bool ndi_source_lookup(const char* name, ndi_found_source* out, const char* address = nullptr);
// Clears the table (tests).
void ndi_sources_clear();

// Replaces input's receive object and connects it to the named source (at `address` when one is
// given): 1 when its connect thread started, 0 when the source is not in the table or no name is
// given.
int ndi_start(int input, const char* name, const char* address = nullptr);
// Disconnects and removes input's receive object, if any.
void ndi_stop(int input);

// What an input receives, for the engine's status: "off", "looking for \"NAME\"", "\"NAME\"
// (ADDRESS): connected, no pictures yet", "\"NAME\" (ADDRESS): receiving WxH at R/s" or
// "\"NAME\" (ADDRESS): lost (WHY)".
std::string ndi_input_status_text(int input);

// Pictures of a source that sent some and then none for this long: the source is lost.
constexpr int64_t kNdiSourceSilentMs = 3000;

// Not used by the engine: searches 10 s, prints what it found and receives on input 0 (its
// object named "ndi_rec_pull0", with the engine's callbacks) the first source whose name contains
// "232" ("test play:[<name>]"). The input's receive object is replaced as by `ndi_start`; 1 when
// one was connected, else 0.
int ndi_test_search_and_play();

// Where the start code of the first delimiter or parameter set or slice begins; 0 when none.
int ndi_h264_start_offset(const uint8_t* data, int length);

// The two frame callbacks of the receive objects.
void ndi_pull_decode_video(int input, const uint8_t* data, int length, int width, int height,
                           uint32_t fourcc, float rate);
void ndi_pull_decode_audio(int input, const uint8_t* data, int length);

// What the callbacks feed; the default table is the engine's controllers.
struct NdiInputSinks {
    std::function<bool(int channel)> decode_allocated;
    std::function<int(int channel, int width, int height, int fps, int level)> decode_alloc;
    std::function<void(int channel, const uint8_t* data, int length)> decode_push;
    std::function<void(int channel)> decode_stop;
    std::function<void(int record_channel, const uint8_t* frame, int length)> record_push;
    std::function<void(int index, const uint8_t* pcm, int length)> play_push;
};
NdiInputSinks ndi_input_sinks_default();
// The table the callbacks use (tests replace it before starting an input).
NdiInputSinks& ndi_input_sinks();

class ndi_rx_ctrl {
  public:
    using VideoCallback = void (*)(int input, const uint8_t* data, int length, int width,
                                   int height, uint32_t fourcc, float rate);
    using AudioCallback = void (*)(int input, const uint8_t* data, int length);

    explicit ndi_rx_ctrl(int input);
    // Disconnects first.
    ~ndi_rx_ctrl();
    ndi_rx_ctrl(const ndi_rx_ctrl&) = delete;
    ndi_rx_ctrl& operator=(const ndi_rx_ctrl&) = delete;

    void set_name(const std::string& name) { name_ = name; }
    void set_callbacks(VideoCallback video, AudioCallback audio) {
        video_cb_ = video;
        audio_cb_ = audio;
    }
    // 1 when the name (with the address, when one is given) is in the table and the connect
    // thread started, else 0.
    int connect_source(const char* name, const char* address = nullptr);
    // Stops and joins every thread, then stops the input's decode channel.
    void disconnect_source();
    bool running() const { return running_.load(); }
    // Not used by the engine: prints "<who> g_ndi_rx_ctrl_process_flag=<flag>" and answers the
    // running flag.
    uint8_t process_flag_print(const char* who) const;
    // Not used by the engine: the connected source's size as last received (0 x 0 before any).
    void received_size(int* width, int* height);
    // A copy of the connected source's record (size and rate as last received).
    ndi_found_source connected();
    // The input's reception as ndi_input_status_text says it.
    std::string status_text();

  private:
    void connect_process();
    void recv_video(void* framesync);
    void recv_audio(void* framesync);
    // Runs on the connect thread while the video and audio threads receive: notes a source that
    // went silent (looking at the network's list with `finder`) and one that came back.
    void watch_source(void* finder);
    // Sleeps up to `ms`; false when the object was stopped meanwhile.
    bool pause_ms(int ms);

    enum class Reception { kLooking, kConnected, kReceiving, kLost };

    std::string requested_;
    std::string requested_address_;  // empty: the first source of the name
    ndi_found_source connected_{};
    Reception reception_ = Reception::kLooking;  // under connected_lock_
    std::string lost_why_;  // why it is lost or not running; under connected_lock_
    std::mutex connected_lock_;
    // Steady-clock milliseconds of the last new picture (0: none since the connect).
    std::atomic<int64_t> last_picture_ms_{0};
    std::mutex audio_lock_;  // around the synchroniser's audio calls
    std::atomic<uint8_t> running_{0};
    std::mutex wake_lock_;
    std::condition_variable wake_;
    std::thread connect_thread_;
    std::string name_;
    int input_;
    VideoCallback video_cb_ = nullptr;
    AudioCallback audio_cb_ = nullptr;
};
