// The mixer peer for running the appliance off the device: attaches the two shared-memory rings of
// the mixer link (keys on <device root>/tmp, as the control program's) and answers every command
// from a model of the mixer's state, so the layers, picture-in-picture, chroma key, logo, still
// and background that the pages set are there when they ask again. Start it before the control
// program; SIGINT or SIGTERM ends it and removes the segments.
//
//   fake_mixer [--key-folder DIR]
#include <signal.h>

#include <cstdio>
#include <string>

#include "panelui/mixer/mixer_link.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"
#include "platform/port_settings.h"

int main(int argc, char** argv) {
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("fake_mixer")) return 2;
    // Its peer's link reads the port settings: a mistyped one is refused as every tool does.
    if (!host::port_settings_usable("fake_mixer")) return 2;
    std::string folder = host::device_path(kMixerKeyPathDefault);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key-folder" && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--key-folder DIR]\n", argv[0]);
            return arg == "--help" ? 0 : 2;
        }
    }
    // The signals are taken by sigwait below, never by a handler.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    mixer_testing::FakeMixerPeer peer(folder);
    if (!peer.ok()) {
        std::fprintf(stderr, "cannot create the mixer segments keyed on %s (in use?)\n",
                     folder.c_str());
        return 1;
    }
    peer.set_recording(false);
    peer.start();
    std::printf("fake mixer on the segments keyed on %s\n", folder.c_str());
    std::fflush(stdout);
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    return 0;
}
