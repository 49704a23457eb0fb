// A PTZ camera on this machine for trying camera control off the device: answers VISCA (raw or
// over IP) on a loopback port and prints every datagram it gets. Point a camera channel at
// 127.0.0.1 and the printed port; Ctrl-C ends it.
//
//   fake_visca_camera [--port N] [--address 127.0.0.x] [--focus-mode 2|3] [--silent]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panelui/tests/support/fake_visca_camera.h"

int main(int argc, char** argv) {
    int port = 0;
    std::string address = "127.0.0.1";
    int focus_mode = 2;
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--port" && has_value) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--address" && has_value) {
            address = argv[++i];
        } else if (arg == "--focus-mode" && has_value) {
            focus_mode = std::atoi(argv[++i]);
        } else if (arg == "--silent") {
            silent = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--port N] [--address 127.0.0.x] [--focus-mode 2|3] "
                         "[--silent]\n",
                         argv[0]);
            return 2;
        }
    }
    if (address.rfind("127.", 0) != 0 || port < 0 || port > 65535) {
        std::fprintf(stderr, "the fake camera listens on a loopback address and a valid port\n");
        return 2;
    }
    testing_support::FakeViscaCamera camera(static_cast<uint16_t>(port), address.c_str(), true);
    if (!camera.ok()) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    camera.set_focus_mode(static_cast<uint8_t>(focus_mode));
    camera.set_silent(silent);
    std::printf("fake VISCA camera on %s:%d%s\n", address.c_str(), camera.port(),
                silent ? " (silent)" : "");
    std::fflush(stdout);
    for (;;)
        pause();
}
