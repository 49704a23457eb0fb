// What the push puts on the wire, seen through a relay between the pusher and a real nginx-rtmp:
// Set Chunk Size 4096 before the first media message, and every media message intact when the
// same tag went to another destination first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "mediacore/outputs/rtmp/rtmp_pusher_ctrl.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"

namespace {

using namespace testing_support;

// Relays one TCP connection from a port of its own to nginx and keeps what the client sent.
class CaptureRelay {
  public:
    explicit CaptureRelay(int upstream_port) : upstream_(upstream_port) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        listen(listen_fd_, 1);
        thread_ = std::thread([this] { run(); });
    }
    ~CaptureRelay() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }
    int port() const { return port_; }
    std::string sent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

  private:
    void run() {
        pollfd waiting{listen_fd_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, 50) <= 0) {
        }
        if (stop_) return;
        const int client = accept(listen_fd_, nullptr, nullptr);
        const int server = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(upstream_));
        if (client < 0 || connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(client);
            close(server);
            return;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[65536];
        while (!stop_) {
            if (poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0 || write(server, buffer, static_cast<size_t>(n)) != n) break;
                std::lock_guard<std::mutex> lock(mutex_);
                sent_.append(buffer, static_cast<size_t>(n));
            }
            if (fds[1].revents) {
                const ssize_t n = read(server, buffer, sizeof buffer);
                if (n <= 0 || write(client, buffer, static_cast<size_t>(n)) != n) break;
            }
        }
        close(client);
        close(server);
    }

    int upstream_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string sent_;
    std::thread thread_;
};

struct RtmpMessage {
    int type = 0;
    std::string body;
};

// The messages of a client's RTMP byte stream (after the handshake), following its own
// Set Chunk Size messages. Stops at an incomplete chunk.
std::vector<RtmpMessage> parse_client_stream(const std::string& bytes) {
    struct ChunkStream {
        uint32_t length = 0, timestamp = 0;
        int type = 0;
        bool extended = false;
        std::string partial;
    };
    std::vector<RtmpMessage> messages;
    std::map<uint32_t, ChunkStream> streams;
    size_t chunk_size = 128;
    size_t pos = 1 + 1536 + 1536;  // C0, C1, C2
    auto u8 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | u8(at + i);
        return v;
    };
    while (pos < bytes.size()) {
        const int fmt = u8(pos) >> 6;
        uint32_t csid = u8(pos) & 0x3F;
        size_t at = pos + 1;
        if (csid == 0) {
            if (at + 1 > bytes.size()) break;
            csid = 64 + u8(at);
            at += 1;
        } else if (csid == 1) {
            if (at + 2 > bytes.size()) break;
            csid = 64 + u8(at) + 256u * u8(at + 1);
            at += 2;
        }
        ChunkStream& cs = streams[csid];
        const size_t header = fmt == 0 ? 11 : fmt == 1 ? 7 : fmt == 2 ? 3 : 0;
        if (at + header > bytes.size()) break;
        if (fmt <= 2) {
            cs.timestamp = be(at, 3);
            cs.extended = cs.timestamp == 0xFFFFFF;
        }
        if (fmt <= 1) {
            cs.length = be(at + 3, 3);
            cs.type = u8(at + 6);
        }
        at += header;
        if (cs.extended) at += 4;
        const size_t take = std::min<size_t>(chunk_size, cs.length - cs.partial.size());
        if (at + take > bytes.size()) break;
        cs.partial.append(bytes, at, take);
        pos = at + take;
        if (cs.partial.size() == cs.length) {
            messages.push_back(RtmpMessage{cs.type, cs.partial});
            if (cs.type == 1 && cs.length == 4) chunk_size = be(at, 4) & 0x7FFFFFFF;
            cs.partial.clear();
        }
    }
    return messages;
}

TEST(RtmpChunkSizeTest, ChunkSizeGoesOutBeforeMediaAndSharedTagsArriveIntact) {
    NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    const int kFps = 30;
    // Units of several 4096-byte chunks each, key units larger still.
    const auto units = make_h264_units(640, 360, kFps, 2 * kFps, kFps, "high", 4000000);
    const auto aac = make_aac_frames(1000, 20);
    ASSERT_FALSE(units.empty());
    CaptureRelay relay(nginx.port());

    rtmp_pusher_ctrl_init();
    rtmp_pusher_set_enable(1);
    // The relayed destination comes second, so it gets each tag after another send used it.
    const std::string direct = nginx.url("direct");
    const std::string relayed =
        "rtmp://127.0.0.1:" + std::to_string(relay.port()) + "/live/relayed";
    rtmp_pusher_all_url_config_change(direct.c_str(), relayed.c_str(), nullptr, nullptr);
    ASSERT_TRUE(
        wait_until([] { return rtmp_pusher_connection_count() == 2; }, std::chrono::seconds(30)));
    for (size_t i = 0; i < units.size(); ++i) {
        rtmp_pusher_push_video(units[i].data(), static_cast<int>(units[i].size()));
        rtmp_pusher_push_audio(aac[i % aac.size()].data(),
                               static_cast<int>(aac[i % aac.size()].size()));
        // Fed at the stream's own rate, as the encoder hands units over (the pace under test).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kFps));
    }
    // Every unit after the first key unit reaches the relay (the queue keeps up at this pace).
    std::vector<RtmpMessage> messages;
    auto video_frames = [&] {
        messages = parse_client_stream(relay.sent());
        size_t n = 0;
        for (const RtmpMessage& m : messages)
            if (m.type == 9 && m.body.size() > 1 && m.body[1] == 1) ++n;
        return n;
    };
    EXPECT_TRUE(
        wait_until([&] { return video_frames() >= units.size() / 2; }, std::chrono::seconds(30)));
    rtmp_pusher_ctrl_uninit();

    size_t first_media = messages.size(), chunk_size_at = messages.size();
    for (size_t i = 0; i < messages.size(); ++i) {
        const RtmpMessage& m = messages[i];
        if (m.type == 1 && chunk_size_at == messages.size()) {
            chunk_size_at = i;
            EXPECT_EQ(m.body, std::string("\x00\x00\x10\x00", 4));
        }
        if ((m.type == 8 || m.type == 9) && first_media == messages.size()) first_media = i;
    }
    ASSERT_LT(first_media, messages.size());
    EXPECT_LT(chunk_size_at, first_media);

    // Each NAL unit of each coded frame is one of the pushed ones, byte for byte.
    std::set<std::string> nal_units;
    for (const Unit& unit : units) {
        const std::string text(unit.begin(), unit.end());
        size_t start = text.find(std::string("\x00\x00\x01", 3));
        while (start != std::string::npos) {
            const size_t next = text.find(std::string("\x00\x00\x01", 3), start + 3);
            std::string nal = text.substr(
                start + 3, next == std::string::npos ? std::string::npos : next - start - 3);
            nal_units.insert(nal);
            while (!nal.empty() && nal.back() == 0)
                nal.pop_back();  // the leading zero of a 4-byte start code
            nal_units.insert(nal);
            start = next;
        }
    }
    size_t checked = 0;
    for (const RtmpMessage& m : messages) {
        if (m.type != 9 || m.body.size() < 5 || m.body[1] != 1) continue;
        for (size_t at = 5; at + 4 <= m.body.size();) {
            const size_t length = (size_t(uint8_t(m.body[at])) << 24) |
                                  (size_t(uint8_t(m.body[at + 1])) << 16) |
                                  (size_t(uint8_t(m.body[at + 2])) << 8) | uint8_t(m.body[at + 3]);
            ASSERT_LE(at + 4 + length, m.body.size());
            EXPECT_EQ(nal_units.count(m.body.substr(at + 4, length)), 1u) << "NAL at " << at;
            at += 4 + length;
            ++checked;
        }
    }
    EXPECT_GT(checked, units.size() / 2);
}

}  // namespace
