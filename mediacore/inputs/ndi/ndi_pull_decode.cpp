// The frame callbacks of the NDI inputs and their start and stop.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "mediacore/audio/aac_encoder.h"
#include "mediacore/audio/logic/audio_play_ctrl.h"
#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/decoder/unit_delimiter.h"
#include "mediacore/inputs/ndi/ndi_receiver_config.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/outputs/record/recorder.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"

// The JSON that connect_process hands to NDIlib_recv_create_v4 for each receiver. On the receiving
// side it enables rudp and multicast and disables tcp and unicast.
const char* const kNdiReceiverConfig =
    "{\"ndi\":{\"machinename\":\"VasKolt\",\"send\":{\"metadata\":\"< VasKolt source/>\"},"
    "\"groups\":{\"send\":\"Public\",\"recv\":\"Public\"},"
    "\"rudp\":{\"send\":{\"enable\":true},\"recv\":{\"enable\":true}},"
    "\"multicast\":{\"send\":{\"ttl\":1,\"enable\":false,\"netmask\":\"255.255.0.0\","
    "\"netprefix\":\"239.255.0.0\"},\"recv\":{\"enable\":true}},"
    "\"tcp\":{\"send\":{\"enable\":false},\"recv\":{\"enable\":false}},"
    "\"unicast\":{\"send\":{\"enable\":false},\"recv\":{\"enable\":false}}}}";

namespace {

constexpr int kAacOutBytes = 10240;
constexpr int kLogEvery = 150;

struct Inputs {
    std::mutex lock;  // the command thread's start and stop (and tests)
    std::unique_ptr<ndi_rx_ctrl> receivers[kNdiInputs];
    aacenc_handle* encoders[kNdiInputs] = {};  // live as long as the program
    std::atomic<uint32_t> video_calls{0}, audio_calls{0};
};

// Allocated once and never deleted, so no destructor takes the lock or the receivers away at
// program exit while a receive thread may still be using them.
Inputs& inputs() {
    static Inputs* const i = new Inputs();
    return *i;
}

// Folds every number into the two slots: 0 stays 0, and 1, 7 or -1 all become 1. The array
// accesses in this file rely on it having been applied first.
int input_of(int input) {
    return input == 0 ? 0 : 1;
}

// NAL header bytes that begin a unit the decoder takes.
bool is_unit_start(uint8_t byte) {
    static const uint8_t kHeaders[] = {0x09, 0x67, 0x68, 0x65, 0x61, 0x47, 0x48, 0x45,
                                       0x41, 0x27, 0x28, 0x25, 0x21, 0x40, 0x02};
    return std::memchr(kHeaders, byte, sizeof kHeaders) != nullptr;
}

}  // namespace

NdiInputSinks ndi_input_sinks_default() {
    NdiInputSinks s;
    // The singletons are fetched inside the lambdas at each call, so building the default sinks
    // does not create any of them.
    s.decode_allocated = [](int channel) { return DecoderCtrl::instance()->Allocated(channel); };
    s.decode_alloc = [](int channel, int width, int height, int fps, int level) {
        return DecoderCtrl::instance()->AllocDecodeChannel(channel, width, height, fps, level);
    };
    s.decode_push = [](int channel, const uint8_t* data, int length) {
        DecoderCtrl::instance()->PushData(channel, data, length);
    };
    s.decode_stop = [](int channel) { DecoderCtrl::instance()->DecodeStop(channel); };
    s.record_push = [](int channel, const uint8_t* frame, int length) {
        recorder::instance().push_audio(channel, frame, length);
    };
    s.play_push = [](int index, const uint8_t* pcm, int length) {
        audio_play_ctrl::instance()->push_pcm(index, pcm, length);
    };
    return s;
}

// One shared object that callers may change through the reference. The frame callbacks read it
// without a lock, so change it only while no receiver is running.
NdiInputSinks& ndi_input_sinks() {
    static NdiInputSinks sinks = ndi_input_sinks_default();
    return sinks;
}

// Finds the first 00 00 00 01 followed by a known header byte and returns where those four bytes
// begin. For 00 00 00 00 01 67 the 1 is at index 4 with four zeros counted, so the result is 1 and
// the surplus zero is skipped. A three-byte 00 00 01 does not match. The result is also 0 when
// nothing is found, so the caller then passes the whole buffer on.
int ndi_h264_start_offset(const uint8_t* data, int length) {
    if (!data || length <= 0) return 0;
    int zeros = 0;
    for (int i = 0; i < length; ++i) {
        if (data[i] == 0) {
            ++zeros;
            continue;
        }
        if (data[i] == 1 && zeros >= 3 && i + 1 < length && is_unit_start(data[i + 1]))
            return i - 3;
        zeros = 0;
    }
    return 0;
}

void ndi_pull_decode_video(int input, const uint8_t* data, int length, int width, int height,
                           uint32_t, float rate) {
    if (!data || length <= 0) return;
    input = input_of(input);
    // A leading access-unit delimiter is not passed on.
    const int delimiter =
        static_cast<int>(leading_delimiter_size(data, static_cast<size_t>(length)));
    data += delimiter;
    length -= delimiter;
    // The counter is shared by both inputs, whose video threads may run at once, hence the atomic.
    // A line appears once per 150 calls of the two together.
    if (++inputs().video_calls % kLogEvery == 0)
        LOG_I(
            "ndi capture video index:%d, data_len:%d, width:%d, height:%d, fps:%d, data:%02x "
            "%02x %02x %02x %02x",
            input, length, width, height, static_cast<int>(rate), data[0], length > 1 ? data[1] : 0,
            length > 2 ? data[2] : 0, length > 3 ? data[3] : 0, length > 4 ? data[4] : 0);
    const NdiInputSinks& sinks = ndi_input_sinks();
    // The unit that starts a stream for the decode channel allocates it with its level.
    const int level = unit_sequence_level(data, static_cast<size_t>(length));
    // A negative level means this unit does not start a sequence. A channel that is already
    // allocated is left as it is, even if a later sequence carries another level.
    if (level >= 0 && sinks.decode_allocated && !sinks.decode_allocated(input) &&
        sinks.decode_alloc)
        sinks.decode_alloc(input, width, height, static_cast<int>(rate), level);
    if (sinks.decode_push) sinks.decode_push(input, data, length);
}

void ndi_pull_decode_audio(int input, const uint8_t* data, int length) {
    if (!data || length <= 0) return;
    input = input_of(input);
    if (++inputs().audio_calls % kLogEvery == 0)
        LOG_I("ndi capture audio index:%d, data_len:%d", input, length);
    const NdiInputSinks& sinks = ndi_input_sinks();
    // A reference to the slot, so that the assignment below stores the new encoder for the next
    // call.
    aacenc_handle*& encoder = inputs().encoders[input];  // only this input's audio thread
    if (encoder) {
        uint8_t out[kAacOutBytes] = {};
        const int encoded = aacenc_encode(encoder, data, length, out);
        // A result of zero or less means there is no output for this block, and nothing is
        // recorded.
        if (encoded > 0 && sinks.record_push) sinks.record_push(input == 0 ? 5 : 6, out, encoded);
    } else {
        // The block that creates the encoder is not encoded itself: recording starts with the
        // second block, while playback below gets the first one too. If the result is null, the
        // next block tries again.
        encoder = aacenc_init(48000, 2, 1);
    }
    if (sinks.play_push) sinks.play_push(input, data, length);
}

namespace {

// Replaces the input's receive object by one named `object` and connects it to `source` (at
// `address` when one is given).
int start_receiver(int input, const char* object, const char* source,
                   const char* address = nullptr) {
    input = input_of(input);
    Inputs& in = inputs();
    // Held while the old receiver's threads are joined. That cannot deadlock with the frame
    // callbacks because they never take this lock, and they must stay that way.
    std::lock_guard<std::mutex> lock(in.lock);
    if (in.receivers[input]) {
        // Joins the old threads and stops the decode channel before the object goes. The
        // destructor alone would do so only while the receiver is marked as running.
        in.receivers[input]->disconnect_source();
        in.receivers[input].reset();
    }
    in.receivers[input] = std::make_unique<ndi_rx_ctrl>(input);
    // Name and callbacks are set before connecting, because the threads started by connect_source
    // read them without a lock.
    in.receivers[input]->set_name(object);
    in.receivers[input]->set_callbacks(ndi_pull_decode_video, ndi_pull_decode_audio);
    // On a result of 0 the object stays in its slot, so ndi_input_status_text can still give the
    // reason.
    return in.receivers[input]->connect_source(source, address);
}

}  // namespace

int ndi_start(int input, const char* name, const char* address) {
    console_print("ndi_start index:%d,[%s]\n", input, name ? name : "");
    // An empty name returns before anything is replaced, so a receiver already running on this
    // input goes on.
    if (!name || !name[0]) return 0;
    return start_receiver(input, "ndi_rec_pull", name, address);
}

int ndi_test_search_and_play() {
    constexpr uint32_t kSearchSeconds = 10;
    const uint32_t found = ndi_find_source(kSearchSeconds);
    console_print("g_ndi_sources_found num=%d\n", static_cast<int>(found));
    ndi_found_source chosen{};
    bool have = false;
    for (uint32_t i = 0; i < found; ++i) {
        ndi_found_source record{};
        if (!ndi_source_at(i, &record)) break;
        console_print("g_ndi_sources_found[%d].name=%s\n", static_cast<int>(i), record.name);
        // The first match wins; the loop runs on only to print the remaining names.
        if (!have && std::strstr(record.name, "232")) {
            chosen = record;
            have = true;
        }
    }
    if (!have) return 0;
    console_print("test play:[%s]\n", chosen.name);
    return start_receiver(0, "ndi_rec_pull0", chosen.name);
}

std::string ndi_input_status_text(int input) {
    input = input_of(input);
    Inputs& in = inputs();
    std::lock_guard<std::mutex> lock(in.lock);
    // "off" covers both an input that was never started and one that was stopped, since ndi_stop
    // empties the slot.
    return in.receivers[input] ? in.receivers[input]->status_text() : "off";
}

void ndi_stop(int input) {
    console_print("ndi_stop index:%d\n", input);
    input = input_of(input);
    Inputs& in = inputs();
    std::lock_guard<std::mutex> lock(in.lock);
    // A second stop ends here, without another decode_stop.
    if (!in.receivers[input]) return;
    in.receivers[input]->disconnect_source();
    in.receivers[input].reset();
}
