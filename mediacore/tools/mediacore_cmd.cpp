// mediacore_cmd: sends the control program's NDI and USB camera commands to a running media
// engine over its command port (UDP 127.0.0.1, port 10000 or PEMO_PORT_10000) and prints what
// comes back.
//
//   mediacore_cmd ndi-search             prints the sources found, one "name;address" a line
//   mediacore_cmd ndi-start INPUT NAME   receives the named source on input 0 or 1
//   mediacore_cmd ndi-stop INPUT
//   mediacore_cmd uvc-start INPUT        USB camera input 0 or 1
//   mediacore_cmd uvc-stop INPUT
//   mediacore_cmd uvc-status             prints "enabled and streaming" or "idle"
//   mediacore_cmd raw CMD SUB D1 [HEX]   any frame (bytes in hex); HEX is the payload without
//                                        its sum byte, which is added; prints the answer frames
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/link_frame.h"
#include "platform/host_paths.h"

namespace {

constexpr size_t kPayloadMax = 4096;

int usage() {
    std::fprintf(stderr,
                 "usage: mediacore_cmd ndi-search | ndi-start INPUT NAME | ndi-stop INPUT |\n"
                 "                     uvc-start INPUT | uvc-stop INPUT | uvc-status |\n"
                 "                     raw CMD SUB D1 [HEX]\n");
    return 2;
}

bool parse_byte(const char* text, uint8_t* out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!end || *end || end == text || value > 0xFF) return false;
    *out = static_cast<uint8_t>(value);
    return true;
}

bool parse_input(const char* text, uint8_t* out) {
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0) {
        *out = static_cast<uint8_t>(text[0] - '0');
        return true;
    }
    std::fprintf(stderr, "mediacore_cmd: INPUT is 0 (IN 5) or 1 (IN 6)\n");
    return false;
}

bool parse_hex(const char* text, std::vector<uint8_t>* out) {
    const size_t n = std::strlen(text);
    if (n % 2) return false;
    for (size_t i = 0; i < n; i += 2) {
        const char pair[3] = {text[i], text[i + 1], 0};
        uint8_t byte;
        if (!parse_byte(pair, &byte)) return false;
        out->push_back(byte);
    }
    return out->size() < kPayloadMax;
}

// One command and its answers over one socket.
class Link {
  public:
    bool open() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd_ < 0) return false;
        to_.sin_family = AF_INET;
        to_.sin_port = htons(static_cast<uint16_t>(host::port(10000)));
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return true;
    }
    ~Link() {
        if (fd_ >= 0) close(fd_);
    }
    // d2 is the payload length's low byte when a payload follows.
    bool send(uint8_t cmd, uint8_t d0, uint8_t d1, std::vector<uint8_t> payload, uint8_t d2 = 0) {
        LinkFrame frame{};
        frame.serial = 1;
        frame.cmd = cmd;
        frame.d0 = d0;
        frame.d1 = d1;
        frame.d2 = d2;
        if (!payload.empty()) {
            payload.push_back(0);
            payload_checksum(payload.data(), payload.size());
            frame.d2 = static_cast<uint8_t>(payload.size());
            frame.d3 = static_cast<uint8_t>(payload.size() >> 8);
        }
        const LinkFrameText text = frame_text(frame, 'T');
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to_),
                      sizeof to_) == static_cast<ssize_t>(bytes.size());
    }
    // Waits up to `ms` for an answer frame of command `cmd` (0: any) and its payload.
    bool answer(uint8_t cmd, int ms, LinkFrame* frame, std::vector<uint8_t>* payload) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            if (take(cmd, frame, payload)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            uint8_t buffer[8192];
            const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) received_.insert(received_.end(), buffer, buffer + got);
        }
    }

  private:
    // Finds "<F" + 16 hex digits + ">" with its whole payload in what came so far.
    bool take(uint8_t cmd, LinkFrame* frame, std::vector<uint8_t>* payload) {
        for (size_t at = 0; at + kLinkFrameTextSize <= received_.size(); ++at) {
            if (received_[at] != '<' || received_[at + 1] != 'F' ||
                received_[at + kLinkFrameTextSize - 1] != '>')
                continue;
            LinkFrame f{};
            frame_hex_decode(reinterpret_cast<const char*>(&received_[at]), f);
            if (!frame_sum_ok(f)) continue;
            const size_t length = f.cmd == 0xF1 ? (f.d2 | f.d3 << 8) : 0;
            const size_t end = at + kLinkFrameTextSize + length;
            if (end > received_.size()) return false;  // the payload is still to come
            if (cmd == 0 || f.cmd == cmd) {
                *frame = f;
                payload->assign(received_.begin() + at + kLinkFrameTextSize,
                                received_.begin() + end);
                received_.erase(received_.begin(), received_.begin() + end);
                return true;
            }
            received_.erase(received_.begin(), received_.begin() + end);
            at = static_cast<size_t>(-1);
        }
        return false;
    }

    int fd_ = -1;
    sockaddr_in to_{};
    std::vector<uint8_t> received_;
};

void print_frame(const LinkFrame& f, const std::vector<uint8_t>& payload) {
    std::printf("%02X %02X %02X %02X %02X %02X", f.serial, f.cmd, f.d0, f.d1, f.d2, f.d3);
    for (uint8_t b : payload)
        std::printf(" %02X", b);
    std::printf("\n");
}

// The source list: status, count, then "name;address;" per source, then the sum byte.
int print_sources(const std::vector<uint8_t>& payload) {
    if (payload.size() < 3 || !payload_checksum_ok(payload.data(), payload.size())) {
        std::fprintf(stderr, "mediacore_cmd: damaged source list\n");
        return 1;
    }
    const std::string text(payload.begin() + 2, payload.end() - 1);
    size_t at = 0;
    for (int i = 0; i < payload[1]; ++i) {
        const size_t name_end = text.find(';', at);
        if (name_end == std::string::npos) break;
        const size_t address_end = text.find(';', name_end + 1);
        if (address_end == std::string::npos) break;
        std::printf("%s;%s\n", text.substr(at, name_end - at).c_str(),
                    text.substr(name_end + 1, address_end - name_end - 1).c_str());
        at = address_end + 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    Link link;
    if (!link.open()) {
        std::perror("mediacore_cmd: socket");
        return 1;
    }
    LinkFrame frame{};
    std::vector<uint8_t> payload;
    uint8_t input = 0;
    if (what == "ndi-search" && argc == 2) {
        if (!link.send(0xF0, 0x69, 0, {1})) return 1;
        // A search takes about 5 s and a probe of each source up to 4.5 s more.
        if (!link.answer(0xF1, 120000, &frame, &payload)) {
            std::fprintf(stderr, "mediacore_cmd: no source list came\n");
            return 1;
        }
        return print_sources(payload);
    }
    if (what == "ndi-start" && argc == 4 && parse_input(argv[2], &input)) {
        std::vector<uint8_t> request = {1};
        request.insert(request.end(), argv[3], argv[3] + std::strlen(argv[3]));
        if (request.size() > 1024) {
            std::fprintf(stderr, "mediacore_cmd: NAME is longer than 1023 bytes\n");
            return 2;
        }
        return link.send(0xF0, 0x62, input, request) ? 0 : 1;  // the engine does not answer
    }
    if (what == "ndi-stop" && argc == 3 && parse_input(argv[2], &input))
        return link.send(0xF0, 0x62, input, {0}) ? 0 : 1;
    if ((what == "uvc-start" || what == "uvc-stop") && argc == 3 && parse_input(argv[2], &input)) {
        const uint8_t on = what == "uvc-start" ? 1 : 0;
        if (!link.send(0xC0, 0xE1, on, {}, input) || !link.answer(0xC0, 3000, &frame, &payload)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        std::printf("camera input %d %s\n", input, frame.d1 ? "enabled" : "disabled");
        return 0;
    }
    if (what == "uvc-status" && argc == 2) {
        if (!link.send(0xC1, 0x02, 0, {}) || !link.answer(0xC1, 3000, &frame, &payload)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        std::printf("%s\n", frame.d3 & 2 ? "enabled and streaming" : "idle");
        return 0;
    }
    if (what == "raw" && (argc == 5 || argc == 6)) {
        uint8_t cmd, sub, d1;
        std::vector<uint8_t> bytes;
        if (!parse_byte(argv[2], &cmd) || !parse_byte(argv[3], &sub) || !parse_byte(argv[4], &d1) ||
            (argc == 6 && !parse_hex(argv[5], &bytes)))
            return usage();
        if (!link.send(cmd, sub, d1, bytes)) return 1;
        bool any = false;
        while (link.answer(0, 3000, &frame, &payload)) {
            print_frame(frame, payload);
            any = true;
        }
        return any ? 0 : 1;
    }
    return usage();
}
