// The tests' side of the command link: an engine that answered one request late must not leave
// every later wait reading the answer to the request before its own (the fixture then reported
// "no answer on the command port" for an engine that answered every request).
#include "mediacore/tests/support/engine_link.h"

#include <gtest/gtest.h>

#include "platform/testing/sandbox.h"

namespace {

// A port that plays the engine: answers each request it is told to with that request's serial.
class ScriptedEngine {
  public:
    ScriptedEngine() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at);
        socklen_t length = sizeof at;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        timeval wait{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~ScriptedEngine() { close(fd_); }
    int port() const { return port_; }
    // Takes one request; false when none came.
    bool take(uint8_t* serial) {
        char buffer[2048];
        socklen_t length = sizeof from_;
        const ssize_t n =
            recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from_), &length);
        if (n < 19) return false;
        LinkFrame f{};
        frame_hex_decode(buffer, f);
        *serial = f.serial;
        return true;
    }
    void answer(uint8_t serial) {
        const std::string json = R"({"isSucess":"false"})";
        LinkFrame f{0, serial, 0xE1, 0x08, 0x55, static_cast<uint8_t>(json.size() + 1), 0, 0};
        const LinkFrameText text = frame_text(f, 'F');
        std::string bytes(text.data(), text.size());
        bytes += json;
        bytes += static_cast<char>(0x61);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from_),
               sizeof from_);
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    sockaddr_in from_{};
};

TEST(EngineLinkWait, ALateAnswerIsPassedOverAndTheOwnOneFound) {
    ScriptedEngine engine;
    engine_test::PanelLink link(engine.port());
    LinkFrame frame{};
    std::string json;
    uint8_t first = 0, second = 0;
    link.send_json(0xE1, 0x08, 0x55, R"({"language":1})");
    ASSERT_TRUE(engine.take(&first));
    EXPECT_FALSE(link.answer(frame, json, 1)) << "not answered yet";
    link.send_json(0xE1, 0x08, 0x55, R"({"language":1})");
    ASSERT_TRUE(engine.take(&second));
    // The engine catches up: the late answer first, then the one to the second request.
    engine.answer(first);
    engine.answer(second);
    ASSERT_TRUE(link.answer(frame, json, 1));
    EXPECT_EQ(frame.serial, second);
    EXPECT_EQ(json, R"({"isSucess":"false"})");
}

}  // namespace
