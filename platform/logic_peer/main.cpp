// logic_peer: the simulated logic of the encode channels, for running the media engine and the
// kit tools off the device. Runs until interrupted.
//
//   logic_peer [--rate N] [--input FILE [--input-size WxH]] [--never-release] [--write-two]
//
// The device root comes from PEMO_DEVICE_ROOT; the root "/" is refused.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/logic_peer/logic_peer.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) {
    g_stop = 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: logic_peer [--rate N] [--input FILE [--input-size WxH]] "
                 "[--never-release] [--write-two]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    logic_peer::LogicPeerOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--rate" && has_value) {
            options.rate = std::atof(argv[++i]);
        } else if (arg == "--input" && has_value) {
            options.input_file = argv[++i];
        } else if (arg == "--input-size" && has_value) {
            if (std::sscanf(argv[++i], "%dx%d", &options.input_width, &options.input_height) != 2)
                return usage();
        } else if (arg == "--never-release") {
            options.never_release = true;
        } else if (arg == "--write-two") {
            options.write_two = true;
        } else {
            return usage();
        }
    }
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    logic_peer::LogicPeer peer;
    std::string reason;
    if (!peer.start(options, &reason)) {
        std::fprintf(stderr, "logic_peer: %s\n", reason.c_str());
        return 1;
    }
    std::printf("logic_peer: watching the encoder slots at %.2f pictures/s\n", options.rate);
    std::fflush(stdout);
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.stop();
    for (size_t i = 0; i < options.slots.size(); ++i) {
        const logic_peer::SlotCounters c = peer.counters(i);
        std::printf("logic_peer: slot 0x%03x: %u filled, %u unknown, %u released\n",
                    options.slots[i], c.filled, c.unknown, c.released);
    }
    return 0;
}
