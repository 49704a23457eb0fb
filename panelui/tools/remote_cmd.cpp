// remote_cmd: a PC's remote control of a running panelui. Sends one remote-control frame to its
// UDP remote port and prints every answer frame decoded (address, serial, command, data bytes)
// with its payload (a JSON reply as text) until the port stays quiet; or reads tally.
//
//   remote_cmd [OPTIONS] FRAME [PAYLOAD]
//       FRAME is the frame text as it goes on the wire, "<T" + 16 hex digits + ">", sent as given
//       (a wrong sum is sent too, with a note).
//   remote_cmd [OPTIONS] CMD D0 [D1 [D2 [D3]]] [PAYLOAD]
//       the frame from its bytes in hex; serial and sum are filled in, and with a payload D2/D3
//       become its length (sum byte included).
//   remote_cmd tally [--host H] [--port N]
//       connects to the tally server (TCP 8099), sends one request line and prints the answer,
//       "TALLY OK " and a digit per input (0 none, 1 programme, 2 preview).
//
//   PAYLOAD is text sent after the frame, followed by its sum byte (JSON commands E0/E1); with
//   --hex it is hex bytes instead (the sum byte is added as well). --payload P gives it where
//   it would read as a data byte.
//   Options: --host H (127.0.0.1), --port N (the remote port 1000, PEMO_PORT_1000), --serial S
//   (hex, 01), --wait MS (time for the first answer: 3000, 12000 for a JSON write E0, whose answer
//   may wait for the media engine, 32000 for an output format E0 10 15 or a bit rate E0 08 00; a
//   record request's answer after its acknowledgement is waited for as long), --hex, --payload P.
//
// Exit status: 0 when an answer came that does not refuse the request, 1 when none came (or no
// tally server) or an answer refused it (the error answer, or a JSON reply whose "code" is not
// 0; the record answer's code 0 or 1 is the record state, 1 while a recording runs, and any
// other code a refusal), 2 for a bad command line or a bad port setting (PEMO_PORT_BASE,
// PEMO_PORT_<n>).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/link_answer.h"
#include "common/link_udp_client.h"
#include "platform/host_paths.h"
#include "platform/port_settings.h"

namespace {

constexpr int kQuietMs = 1000;
constexpr int kAnswerWaitMs = 3000;
// A JSON write's answer may wait for the media engine (a push, a recording, an output format):
// the control program answers within 10 s, an output format (E0 10 15) or a bit rate (E0 08 00),
// which set the engine's programme channel up again, within 30 s.
constexpr int kEngineAnswerWaitMs = 12000;
constexpr int kFormatAnswerWaitMs = 32000;
constexpr int kTallyWaitMs = 3000;
constexpr size_t kTallyAnswerSize = 17;  // "TALLY OK " + six digits + CR LF
constexpr size_t kPayloadMax = 4096;

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: the documented port of the request kind
    uint8_t serial = 1;
    int wait_ms = 0;  // 0: kAnswerWaitMs, or kEngineAnswerWaitMs for a JSON write
    bool hex_payload = false;
    bool payload_given = false;  // --payload
    std::string payload;
    std::vector<std::string> words;
};

int usage(FILE* to) {
    std::fprintf(
        to,
        "usage: remote_cmd [OPTIONS] FRAME [PAYLOAD]        FRAME: \"<T\" + 16 hex digits + \">\"\n"
        "       remote_cmd [OPTIONS] CMD D0 [D1 [D2 [D3]]] [PAYLOAD]   bytes in hex\n"
        "       remote_cmd tally [--host H] [--port N]\n"
        "Sends one remote-control frame to panelui (UDP, port 1000 or PEMO_PORT_1000) and prints\n"
        "every answer: the frame decoded, then its payload (JSON as text), until 1 s of quiet.\n"
        "In the byte form serial and sum are filled in; with a PAYLOAD, D2/D3 are its length\n"
        "(a PAYLOAD that reads as a hex byte would be a data byte: give it with --payload P).\n"
        "PAYLOAD is text followed by its sum byte (--hex: hex bytes). Examples:\n"
        "  remote_cmd 68 01                         device version\n"
        "  remote_cmd '<T000168010000006a>'         the same as frame text\n"
        "  remote_cmd f1 44                         serial number\n"
        "  remote_cmd e1 03 34 '{}'                 a JSON query (the language)\n"
        "Options: --host H (127.0.0.1)  --port N  --serial S (hex)  --wait MS (first answer, "
        "3000;\n"
        "         12000 for a JSON write, which may wait for the media engine;\n"
        "         32000 for an output format, E0 10 15, or a bit rate, E0 08 00)\n"
        "         --hex  --payload P\n"
        "tally connects to TCP 8099 (PEMO_PORT_8099), sends one line and prints the answer\n"
        "\"TALLY OK \" + a digit per input: 0 none, 1 programme, 2 preview.\n"
        "Exit status: 0 answered, 1 no answer or refused (the error answer, or \"code\" not 0;\n"
        "a record answer's code 0 or 1 is the record state, any other a refusal), 2 bad command\n"
        "line or a bad port setting (PEMO_PORT_BASE, PEMO_PORT_<n>).\n");
    return to == stdout ? 0 : 2;
}

bool parse_hex_byte(const std::string& text, uint8_t* out) {
    std::string t = text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() > 2) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    *out = static_cast<uint8_t>(std::strtoul(t.c_str(), nullptr, 16));
    return true;
}

bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>* out) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t b;
        if (!parse_hex_byte(text.substr(i, 2), &b)) return false;
        out->push_back(b);
    }
    return true;
}

// "<T" + 16 hex digits + ">".
bool is_frame_text(const std::string& text) {
    if (text.size() != kLinkFrameTextSize || text.compare(0, 2, "<T") != 0 || text.back() != '>')
        return false;
    for (size_t i = 2; i < kLinkFrameTextSize - 1; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// A bad command line: what is wrong, then the usage; status 2.
int bad_line(const std::string& why) {
    std::fprintf(stderr, "remote_cmd: %s\n", why.c_str());
    return usage(stderr);
}

// A whole number in `text`, else -1.
long whole_number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end == text || *end != '\0' ? -1 : value;
}

// The options and words of the command line; false with the reason in `why`.
bool parse_options(int argc, char** argv, Options* o, std::string* why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takes_value =
            a == "--host" || a == "--port" || a == "--serial" || a == "--wait" || a == "--payload";
        if (takes_value && i + 1 >= argc) {
            *why = a + " needs a value";
            return false;
        }
        const std::string value = takes_value ? argv[++i] : "";
        if (a == "--host") {
            o->host = value;
        } else if (a == "--port") {
            const long port = host::port_setting_value(value.c_str());
            if (port < 0) {
                *why = "--port takes a port (1-65535), not '" + value + "'";
                return false;
            }
            o->port = static_cast<int>(port);
        } else if (a == "--serial") {
            if (!parse_hex_byte(value, &o->serial)) {
                *why = "--serial takes a hex byte, not '" + value + "'";
                return false;
            }
        } else if (a == "--wait") {
            const long wait = whole_number(value.c_str());
            if (wait <= 0 || wait > 3600000) {
                *why = "--wait takes milliseconds above 0, not '" + value + "'";
                return false;
            }
            o->wait_ms = static_cast<int>(wait);
        } else if (a == "--payload") {
            o->payload = value;
            o->payload_given = true;
        } else if (a == "--hex") {
            o->hex_payload = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            *why = "unknown option '" + a + "'";
            return false;
        } else {
            o->words.push_back(a);
        }
    }
    if (o->words.empty()) {
        *why = "give the frame text, or CMD and D0 in hex, or tally";
        return false;
    }
    return true;
}

int tally(const Options& o) {
    const int port = o.port ? o.port : host::port(8099);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(o.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        std::fprintf(stderr, "remote_cmd: unknown host %s\n", o.host.c_str());
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    const int connect_errno = errno;
    freeaddrinfo(found);
    if (!connected) {
        std::fprintf(stderr, "remote_cmd: no tally server at %s:%d: %s\n", o.host.c_str(), port,
                     std::strerror(connect_errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    // Any bytes ask for the tally; one line is what a tally client sends.
    const char request[] = "TALLY\r\n";
    std::string answer;
    if (send(fd, request, sizeof request - 1, MSG_NOSIGNAL) ==
        static_cast<ssize_t>(sizeof request - 1)) {
        char buffer[64];
        while (answer.size() < kTallyAnswerSize) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, kTallyWaitMs) <= 0) break;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (answer.size() < kTallyAnswerSize) {
        std::fprintf(stderr, "remote_cmd: tally answer incomplete (%zu bytes)\n", answer.size());
        return 1;
    }
    answer.resize(kTallyAnswerSize);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    std::printf("%s\n", answer.c_str());
    return 0;
}

// The record answer (E0 08 01 with its envelope) carries the record state as its code, 0 or 1
// (a recording runs); any other code refuses the request. Other answers refuse with any code but 0.
bool is_record_answer(const LinkAnswer& a) {
    return a.frame.cmd == 0xE0 && a.frame.d0 == 8 && a.frame.d1 == 1 && a.payload.size() > 1;
}

bool answer_refuses(const LinkAnswer& a) {
    if (!is_record_answer(a)) return link_answer_refused(a);
    const std::optional<long> code = link_answer_code(a);
    return code && *code != 0 && *code != 1;
}

}  // namespace

int main(int argc, char** argv) {
    // A mistyped port setting must not send to another port: another appliance may hold it.
    if (!host::port_settings_usable("remote_cmd")) return 2;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(stdout);
    Options o;
    std::string why;
    if (!parse_options(argc, argv, &o, &why)) return bad_line(why);
    if (o.words[0] == "tally")
        return o.words.size() == 1 ? tally(o)
                                   : bad_line("'" + o.words[1] + "' is one word too many");

    // The frame: its text as given, or built from its bytes.
    LinkFrame frame{};
    std::string frame_text_given;
    size_t next_word = 0;
    if (is_frame_text(o.words[0])) {
        frame_text_given = o.words[0];
        frame_hex_decode(frame_text_given.c_str(), frame);
        next_word = 1;
    } else {
        uint8_t bytes[5] = {};
        size_t count = 0;
        while (next_word < o.words.size() && count < 5 &&
               parse_hex_byte(o.words[next_word], &bytes[count])) {
            ++count;
            ++next_word;
        }
        if (count < 2) {
            const char* which = count == 0 ? "CMD" : "D0";
            if (next_word < o.words.size())
                return bad_line("'" + o.words[next_word] + "' is not " +
                                (count == 0 ? "a frame text nor " : "") + "a hex byte (" + which +
                                ")");
            return bad_line(std::string("give ") + which + " in hex");
        }
        frame = LinkFrame{0, o.serial, bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], 0};
    }
    const size_t words_max = next_word + (o.payload_given ? 0 : 1);
    if (o.words.size() > words_max)
        return bad_line("'" + o.words[words_max] + "' is one word too many");

    std::vector<uint8_t> payload;
    if (o.payload_given || next_word < o.words.size()) {
        const std::string& text = o.payload_given ? o.payload : o.words[next_word];
        if (o.hex_payload) {
            if (!parse_hex_bytes(text, &payload)) {
                return bad_line("the PAYLOAD '" + text + "' is not hex bytes (--hex)");
            }
        } else {
            payload.assign(text.begin(), text.end());
        }
        payload.push_back(0);
        payload_checksum(payload.data(), payload.size());
        if (payload.size() > kPayloadMax)
            std::fprintf(stderr, "remote_cmd: note: a payload over %zu bytes is refused\n",
                         kPayloadMax);
        if (frame_text_given.empty()) {
            frame.d2 = static_cast<uint8_t>(payload.size());
            frame.d3 = static_cast<uint8_t>(payload.size() >> 8);
        }
    }

    std::vector<uint8_t> request;
    if (!frame_text_given.empty()) {
        if (!frame_sum_ok(frame)) {
            LinkFrame fixed = frame;
            frame_sum_set(fixed);
            std::fprintf(stderr, "remote_cmd: note: the frame's sum is %02x, not %02x\n", fixed.sum,
                         frame.sum);
        }
        request.assign(frame_text_given.begin(), frame_text_given.end());
        request.insert(request.end(), payload.begin(), payload.end());
    } else {
        request = link_request_bytes(frame, payload);
    }

    LinkUdpClient client;
    std::string error;
    const int port = o.port ? o.port : host::port(1000);
    if (!client.open(o.host, port, &error)) {
        std::fprintf(stderr, "remote_cmd: %s\n", error.c_str());
        return 2;
    }
    std::printf("sent %.*s", static_cast<int>(kLinkFrameTextSize),
                reinterpret_cast<const char*>(request.data()));
    // The payload's last byte is its sum: shown, so that a frame for another sender (the cloud's
    // MQTT tools) can be copied from here.
    if (!payload.empty())
        std::printf(" + %zu payload bytes (sum byte %02x)", payload.size(), payload.back());
    std::printf(" to %s:%d\n", o.host.c_str(), port);
    std::fflush(stdout);
    if (!client.send(request)) {
        std::fprintf(stderr, "remote_cmd: send: %s\n", std::strerror(errno));
        return 1;
    }

    LinkAnswerReader reader;
    bool refused = false;
    bool record_answered = false;
    const bool format_write = frame.cmd == 0xE0 && ((frame.d0 == 0x10 && frame.d1 == 0x15) ||
                                                    (frame.d0 == 0x08 && frame.d1 == 0x00));
    const int wait_ms = o.wait_ms           ? o.wait_ms
                        : format_write      ? kFormatAnswerWaitMs
                        : frame.cmd == 0xE0 ? kEngineAnswerWaitMs
                                            : kAnswerWaitMs;
    const auto print = [&refused, &record_answered](const LinkAnswer& a) {
        refused = refused || answer_refuses(a);
        record_answered = record_answered || is_record_answer(a);
        std::printf("%s\n", link_answer_frame_line(a.frame).c_str());
        if (!a.payload.empty())
            std::printf("  payload %zu bytes: %s\n", a.payload.size(),
                        link_answer_payload_text(a).c_str());
        std::fflush(stdout);
        return true;
    };
    bool any = client.collect(reader, wait_ms, kQuietMs, print);
    // A record request is acknowledged at once and answered once the engine decided it.
    if (any && frame.cmd == 0xE0 && frame.d0 == 8 && frame.d1 == 1 && !record_answered)
        client.collect(reader, wait_ms, kQuietMs, print);
    const std::string leftovers = link_answer_leftovers(reader);
    std::fputs(leftovers.c_str(), stdout);
    any = any || !leftovers.empty();
    if (!any) {
        std::fprintf(stderr, "remote_cmd: no answer from %s:%d\n", o.host.c_str(), port);
        return 1;
    }
    if (refused) {
        std::fprintf(stderr, "remote_cmd: the request was refused\n");
        return 1;
    }
    return 0;
}
