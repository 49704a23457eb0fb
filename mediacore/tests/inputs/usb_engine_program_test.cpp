// The real engine program in a sandbox with a fake USB camera and microphone plugged: the camera
// command starts and stops both, as the control program sends it, and the status says streaming
// only for pictures that reach the decoder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "common/link_frame.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"
#include "platform/tinyalsa/wav_file.h"

namespace {

using testing_support::wait_until;

// Sends one frame without payload and returns the answer's frame (false on time-out).
bool ask(int port, uint8_t serial, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2,
         LinkFrame* answer) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    timeval wait{0, 200 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    LinkFrame f{0, serial, cmd, d0, d1, d2, 0, 0};
    const LinkFrameText text = frame_text(f, 'T');
    sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char buffer[256];
    bool got = false;
    for (int i = 0; i < 5 && !got; ++i) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n >= 19 && buffer[0] == '<' && buffer[1] == 'F') {
            frame_hex_decode(buffer, *answer);
            got = answer->serial == serial;
        }
    }
    close(fd);
    return got;
}

std::string camera_units() {
    // SPS (High, level 3.1), PPS, IDR; then a P slice.
    const uint8_t bytes[] = {0, 0, 0, 1, 0x67, 0x64, 0, 0x1F, 0xAC, 0, 0, 0,    1,    0x68, 3,
                             0, 0, 0, 1, 0x65, 0x88, 7, 0,    0,    0, 1, 0x41, 0x9A, 8};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(UsbEngineProgram, CameraCommandStartsAndStopsCameraAndMicrophone) {
    testing_support::SandboxRoot root;
    root.write("/dev/camera2.h264", camera_units());
    root.write("/dev/video2", "card USB Camera\nmode H264 1280x720 1/30\nh264 camera2.h264\n");
    root.write("/sys/bus/usb/devices/1-2/video4linux/video2/name", "USB Camera");
    root.write("/proc/asound/card1/stream0",
               "USB Microphone : USB Audio\n\nCapture:\n  Altset 1\n    Format: S16_LE\n"
               "    Channels: 1\n    Rates: 44100\n");
    root.write("/proc/asound/card1/pcm0c/info", "");
    root.write("/dev/snd/.keep", "");
    ASSERT_TRUE(wav_write_tone(root.path() + "/dev/snd/pcmC1D0c.wav", 1, 44100, 1.0, 440));

    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port});
    ASSERT_EQ(engine.failure(), "");
    LinkFrame answer{};
    uint8_t serial = 0;
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i)
        up = ask(command_port, ++serial, 0xC1, 0x02, 0, 0, &answer);
    ASSERT_TRUE(up) << "no answer on the command port";

    ASSERT_TRUE(ask(command_port, ++serial, 0xC0, 0xE1, 1, 0, &answer));  // start, input 0
    auto log_has = [&](const char* text) {
        return root.exists("/tmp/vaskolt.log") &&
               root.read("/tmp/vaskolt.log").find(text) != std::string::npos;
    };
    EXPECT_TRUE(
        wait_until([&] { return log_has("v4l2 device start width:1280, height:720, fps:30"); },
                   std::chrono::seconds(20)));
    EXPECT_TRUE(wait_until([&] { return log_has("start card:1 ok, channel:1, sample_rate:44100"); },
                           std::chrono::seconds(20)));
    // The camera's SPS allocated the decode channel, but this sandbox has no decode device: the
    // run ends without taking a unit, so no picture reaches the decoder and the status does not
    // say streaming.
    EXPECT_TRUE(
        wait_until([&] { return log_has("decoder ended index:0"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(ask(command_port, ++serial, 0xC1, 0x02, 0, 0, &answer));
    EXPECT_EQ(answer.d3 & 2, 0);

    ASSERT_TRUE(ask(command_port, ++serial, 0xC0, 0xE1, 0, 0, &answer));  // stop
    EXPECT_TRUE(wait_until([&] { return log_has("free 0 usb_audio_dev card:1"); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(wait_until([&] { return log_has("free uvc slot 0 video2: input disabled"); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(engine.running());
}

}  // namespace
