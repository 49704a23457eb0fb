// logic_peer: the simulated logic of the encode channels, for running the media engine and the
// kit tools off the device. Runs until interrupted.
//
//   logic_peer [--rate N] [--follow-programme] [--input FILE [--input-size WxH]] [--capture
//   C=FILE.wav]...
//              [--never-release] [--write-two] [--write-ffff] [--register-log FILE|-]
//              [--dump-slot 0x10|0x20=FILE]...
//
// Besides the encoder slots it serves the audio FIFOs (audio_peer.h): the playback FIFOs are
// drained into <root>/tmp/logic-playback-<i>.wav, started capture FIFOs are filled from the
// files given (default: a 1 kHz tone on channel 0). It takes the decoder slots' pictures and
// writes every register store to <root>/tmp/logic-registers.log.
//
// The device root comes from PEMO_DEVICE_ROOT; the root "/" is refused.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_root.h"
#include "platform/logic_peer/audio_peer.h"
#include "platform/logic_peer/logic_peer.h"
#include "platform/logic_peer/peer_options.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
    g_stop = 1;
}

int usage() {
    std::fprintf(
        stderr,
        "usage: logic_peer [--rate N] [--follow-programme] [--input FILE [--input-size WxH]] "
        "[--capture C=FILE.wav]... [--never-release] [--write-two] [--write-ffff] "
        "[--register-log FILE|-] [--dump-slot 0x10|0x20=FILE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("logic_peer")) return 2;
    logic_peer::LogicPeerOptions options;
    std::string reason;
    if (!logic_peer::parse_peer_options(std::vector<std::string>(argv + 1, argv + argc), &options,
                                        &reason)) {
        std::fprintf(stderr, "logic_peer: %s\n", reason.c_str());
        return usage();
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    logic_peer::LogicPeer peer;
    if (!peer.start(options, &reason)) {
        std::fprintf(stderr, "logic_peer: %s\n", reason.c_str());
        return 1;
    }
    logic_peer::AudioPeer audio;
    if (!audio.start(options.captures, &reason)) {
        std::fprintf(stderr, "logic_peer: %s\n", reason.c_str());
        peer.stop();
        return 1;
    }
    std::printf("logic_peer: watching the encoder and decoder slots at %.2f pictures/s%s\n",
                options.rate, options.follow_programme ? ", then the programme's rate" : "");
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audio.stop();
    peer.stop();
    for (size_t i = 0; i < options.slots.size(); ++i) {
        const logic_peer::SlotCounters c = peer.counters(i);
        std::printf(
            "logic_peer: slot 0x%03x: %u filled, %u unknown, %u released, %u ticks with no "
            "picture posted\n",
            options.slots[i], c.filled, c.unknown, c.released, c.missed);
    }
    std::printf("logic_peer: %u picture ticks lost to the peer running late\n", peer.late_ticks());
    std::printf("logic_peer: %u sound fill passes late by more than %d ms\n", audio.late_passes(),
                logic_peer::AudioPeer::kLateFillMs);
    for (size_t i = 0; i < options.decoder_slots.size(); ++i) {
        const logic_peer::SlotCounters c = peer.decoder_counters(i);
        std::printf("logic_peer: decoder slot 0x%03x: %u taken, %u unknown, %u released\n",
                    options.decoder_slots[i], c.filled, c.unknown, c.released);
    }
    return 0;
}
