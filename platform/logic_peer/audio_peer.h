// The simulated logic's audio side: it drains the playback FIFOs and fills the capture FIFOs of
// the audio window (rings in the /dev/mem stand-in, platform/logic_audio_fifo.h).
//
// Playback index i is drained at 24 words per millisecond (48000 stereo frames per second) into
// `<root>/tmp/logic-playback-<i>.wav` (48 kHz 16-bit stereo; the header's sizes are brought up to
// date every second and at the stop). A capture channel, once the engine has started it, is
// filled at the same rate from its WAV file (16-bit 48 kHz, looped) or, for channel 0 without a
// file, a 1 kHz tone. One thread does all of it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace logic_peer {

class AudioPeer {
  public:
    AudioPeer();
    ~AudioPeer();
    AudioPeer(const AudioPeer&) = delete;
    AudioPeer& operator=(const AudioPeer&) = delete;

    // `captures`: capture channel -> WAV file. False with the reason when the window or a file
    // cannot be opened.
    bool start(const std::map<int, std::string>& captures, std::string* reason);
    void stop();
    // Words drained from playback index i so far.
    uint64_t played_words(int index) const;
    // Fill passes that came more than kLateFillMs after the one before: the machine held the
    // peer back, and the sound of that time went into the FIFOs in one burst.
    uint32_t late_passes() const;
    static constexpr int kLateFillMs = 10;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace logic_peer
