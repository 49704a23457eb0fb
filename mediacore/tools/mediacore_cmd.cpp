// mediacore_cmd: sends the control program's commands to a running media engine over its command
// port (UDP 127.0.0.1, port 10000, PEMO_PORT_10000 or --port N) and prints every answer whole:
// the frame (address, serial, command, data bytes) and its payload (a JSON reply as text, with
// its code and msg).
//
//   mediacore_cmd json CMD CODE SUB TEXT   E0 (set) or E1 (query) with the JSON text TEXT, e.g.
//                                          json E0 01 05 '{"ispush":true}'   push on
//                                          json E1 01 01 '{}'                push state
//                                          json E0 08 01 '{"isStart":true}'  record start
//   mediacore_cmd status                 what the engine runs: format, pictures, each RTMP
//                                        destination, the recording, NDI|HX (E1 7F 00)
//   mediacore_cmd ndi-search             prints the sources found, one "name;address" a line
//   mediacore_cmd ndi-start INPUT NAME   receives the named source on input 0 or 1
//   mediacore_cmd ndi-stop INPUT
//   mediacore_cmd uvc-start INPUT        USB camera input 0 or 1
//   mediacore_cmd uvc-stop INPUT
//   mediacore_cmd uvc-status             prints "enabled and streaming" or "idle"
//   mediacore_cmd raw CMD SUB D1 [HEX]   any frame (bytes in hex); HEX is the payload without
//                                        its sum byte, which is added
//
// Exit status: 0 when an answer came and the engine did not refuse (or, for ndi-start/stop, the
// request was sent), 1 when none came or the answer's "code" is not "0", 2 for a bad command
// line or a bad port setting (PEMO_PORT_BASE, PEMO_PORT_<n>).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "common/link_answer.h"
#include "common/link_udp_client.h"
#include "platform/host_paths.h"
#include "platform/port_settings.h"

namespace {

constexpr size_t kPayloadMax = 4096;
constexpr int kFirstAnswerMs = 3000;
// A set may restart the programme's encode channel, or start the input channels of a recording,
// before it answers: the engine waits up to 5 s for each.
constexpr int kSetAnswerMs = 20000;
constexpr int kQuietMs = 500;
// A search takes about 5 s and a probe of each source up to 4.5 s more.
constexpr int kSearchMs = 120000;

int usage(FILE* to) {
    std::fprintf(
        to,
        "usage: mediacore_cmd [--port N] COMMAND\n"
        "  json CMD CODE SUB TEXT   E0 (set) or E1 (query) with JSON TEXT, bytes in hex, e.g.\n"
        "                           json E1 01 00 '{\"language\":1}'   the video settings\n"
        "                           json E0 01 05 '{\"ispush\":true}'  push on\n"
        "                           json E0 08 01 '{\"isStart\":true}' record start\n"
        "  status                   what the engine runs: format, pictures, each RTMP\n"
        "                           destination, the recording, NDI|HX\n"
        "  ndi-search | ndi-start INPUT NAME | ndi-stop INPUT\n"
        "  uvc-start INPUT | uvc-stop INPUT | uvc-status\n"
        "  raw CMD SUB D1 [HEX]     any frame; HEX is the payload without its sum byte\n"
        "Every answer is printed: the frame, then its payload (JSON as text).\n"
        "Exit status: 0 answered, 1 no answer or refused (\"code\" not \"0\"), 2 bad line or\n"
        "a bad port setting (PEMO_PORT_BASE, PEMO_PORT_<n>).\n"
        "docs/commands.md lists every command with its members and answers.\n"
        "The engine's command port is UDP 127.0.0.1:10000 (PEMO_PORT_10000, --port).\n");
    return to == stdout ? 0 : 2;
}

// A bad command line: what is wrong, naming the argument, then the usage.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "mediacore_cmd: %s\n", why.c_str());
    return usage(stderr);
}

bool parse_byte(const char* text, uint8_t* out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    if (!end || *end || end == text || value > 0xFF) return false;
    *out = static_cast<uint8_t>(value);
    return true;
}

// Each argument a hex byte; the first that is not is named.
bool parse_bytes(const std::vector<const char*>& texts, std::vector<uint8_t*> outs,
                 std::string* bad) {
    for (size_t i = 0; i < texts.size(); ++i) {
        if (parse_byte(texts[i], outs[i])) continue;
        *bad = std::string("\"") + texts[i] + "\" is not a byte in hex (00 to FF)";
        return false;
    }
    return true;
}

bool parse_input(const char* text, uint8_t* out) {
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "1") == 0) {
        *out = static_cast<uint8_t>(text[0] - '0');
        return true;
    }
    std::fprintf(stderr, "mediacore_cmd: INPUT \"%s\" is not 0 (IN 5) or 1 (IN 6)\n", text);
    return false;
}

// Whether the command takes `n` words (its own name included): nullptr when it does, what it
// takes when not, "" for an unknown command.
const char* arity_problem(const std::string& what, int n) {
    struct Form {
        const char* name;
        int least, most;
        const char* words;
    };
    static const Form kForms[] = {
        {"json", 5, 5, "json takes CMD CODE SUB TEXT"},
        {"status", 1, 1, "status takes no arguments"},
        {"ndi-search", 1, 1, "ndi-search takes no arguments"},
        {"ndi-start", 3, 3, "ndi-start takes INPUT NAME"},
        {"ndi-stop", 2, 2, "ndi-stop takes INPUT"},
        {"uvc-start", 2, 2, "uvc-start takes INPUT"},
        {"uvc-stop", 2, 2, "uvc-stop takes INPUT"},
        {"uvc-status", 1, 1, "uvc-status takes no arguments"},
        {"raw", 4, 5, "raw takes CMD SUB D1 [HEX]"},
    };
    for (const Form& f : kForms)
        if (what == f.name) return n >= f.least && n <= f.most ? nullptr : f.words;
    return "";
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

void print_answer(const LinkAnswer& a) {
    std::printf("%s\n", link_answer_frame_line(a.frame).c_str());
    if (!a.payload.empty()) std::printf("  %s\n", link_answer_payload_text(a).c_str());
    std::fflush(stdout);
}

// One request and its answers over one socket.
class Session {
  public:
    bool open(int port) {
        std::string error;
        if (client_.open("127.0.0.1", port, &error)) return true;
        std::fprintf(stderr, "mediacore_cmd: %s\n", error.c_str());
        return false;
    }
    // The frame, then (when given) the payload with its sum byte added and its length in d2/d3.
    bool send(uint8_t cmd, uint8_t d0, uint8_t d1, std::vector<uint8_t> payload, uint8_t d2 = 0) {
        LinkFrame frame{0, 1, cmd, d0, d1, d2, 0, 0};
        if (!payload.empty()) {
            payload.push_back(0);
            payload_checksum(payload.data(), payload.size());
            frame.d2 = static_cast<uint8_t>(payload.size());
            frame.d3 = static_cast<uint8_t>(payload.size() >> 8);
        }
        return client_.send(link_request_bytes(frame, payload));
    }
    // Prints every answer until `first_ms` passes without one, then until a quiet time; true when
    // any came. With `wanted` set, waits for an answer of that command (keeping it in `kept`)
    // and is true only when it came.
    bool print_answers(int first_ms, uint8_t wanted = 0, LinkAnswer* kept = nullptr) {
        bool found = false;
        const bool any = client_.collect(reader_, first_ms, wanted ? first_ms : kQuietMs,
                                         [&](const LinkAnswer& a) {
                                             print_answer(a);
                                             refused_ = refused_ || link_answer_refused(a);
                                             if (!wanted || a.frame.cmd != wanted) return true;
                                             if (kept) *kept = a;
                                             found = true;
                                             return false;
                                         });
        std::fputs(link_answer_leftovers(reader_).c_str(), stdout);
        return wanted ? found : any;
    }
    // Waits for one answer with a payload without printing it; false when none came.
    bool collect_quietly(int first_ms, LinkAnswer* kept) {
        bool found = false;
        client_.collect(reader_, first_ms, first_ms, [&](const LinkAnswer& a) {
            if (a.payload.empty()) return true;
            *kept = a;
            found = true;
            return false;
        });
        return found;
    }
    // True once an answer refused the request.
    bool refused_seen() const { return refused_; }

  private:
    bool refused_ = false;
    LinkUdpClient client_;
    LinkAnswerReader reader_;
};

// The status answer's "text": the lines as the engine wrote them.
bool print_status(const LinkAnswer& a) {
    rapidjson::Document doc;
    std::string text(a.payload.begin(), a.payload.end());
    // The JSON text, without the trailer byte behind it.
    const std::string::size_type end = text.find_last_of('}');
    if (end != std::string::npos) text.erase(end + 1);
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("text") ||
        !doc["text"].IsString()) {
        std::fprintf(stderr, "mediacore_cmd: the engine's status answer is not readable\n");
        return false;
    }
    std::fputs(doc["text"].GetString(), stdout);
    return true;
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
    // A mistyped port setting must not send to another port: another appliance may hold it.
    if (!host::port_settings_usable("mediacore_cmd")) return 2;
    std::vector<const char*> args;
    int port = host::port(10000);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(stdout);
        if (std::strcmp(argv[i], "--port") == 0) {
            if (i + 1 >= argc) return usage_error("--port needs a port number");
            port = static_cast<int>(host::port_setting_value(argv[++i]));
            if (port < 0)
                return usage_error(std::string("--port \"") + argv[i] + "\" is not a port");
        } else {
            args.push_back(argv[i]);
        }
    }
    const int n = static_cast<int>(args.size());
    if (n < 1) return usage_error("no COMMAND given");
    const std::string what = args[0];
    if (const char* problem = arity_problem(what, n)) {
        if (*problem == '\0') return usage_error("unknown COMMAND \"" + what + "\"");
        return usage_error(std::string(problem) + ", not " + std::to_string(n - 1) + " argument" +
                           (n == 2 ? "" : "s"));
    }
    std::string bad;
    Session link;
    if (!link.open(port)) return 1;
    LinkAnswer answer;
    uint8_t input = 0;
    if (what == "json" && n == 5) {
        uint8_t cmd, code, sub;
        if (!parse_bytes({args[1], args[2], args[3]}, {&cmd, &code, &sub}, &bad))
            return usage_error(bad);
        if (cmd != 0xE0 && cmd != 0xE1)
            return usage_error(std::string("json's CMD \"") + args[1] + "\" is not E0 or E1");
        const std::vector<uint8_t> text(args[4], args[4] + std::strlen(args[4]));
        if (text.size() >= kPayloadMax) {
            std::fprintf(stderr, "mediacore_cmd: TEXT is longer than %zu bytes\n", kPayloadMax - 1);
            return 2;
        }
        if (!link.send(cmd, code, sub, text)) return 1;
        if (!link.print_answers(cmd == 0xE0 ? kSetAnswerMs : kFirstAnswerMs)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        if (!link.refused_seen()) return 0;
        std::fprintf(stderr, "mediacore_cmd: the engine refused the request (see \"msg\")\n");
        return 1;
    }
    if (what == "status" && n == 1) {
        const std::string ask = R"({"language":1})";
        if (!link.send(0xE1, 0x7F, 0x00, std::vector<uint8_t>(ask.begin(), ask.end())) ||
            !link.collect_quietly(kFirstAnswerMs, &answer)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        return print_status(answer) ? 0 : 1;
    }
    if (what == "ndi-search" && n == 1) {
        if (!link.send(0xF0, 0x69, 0, {1})) return 1;
        if (!link.print_answers(kSearchMs, 0xF1, &answer)) {
            std::fprintf(stderr, "mediacore_cmd: no source list came\n");
            return 1;
        }
        return print_sources(answer.payload);
    }
    if (what == "ndi-start" && n == 3 && parse_input(args[1], &input)) {
        std::vector<uint8_t> request = {1};
        request.insert(request.end(), args[2], args[2] + std::strlen(args[2]));
        if (request.size() > 1024) {
            std::fprintf(stderr, "mediacore_cmd: NAME is longer than 1023 bytes\n");
            return 2;
        }
        return link.send(0xF0, 0x62, input, request) ? 0 : 1;  // the engine does not answer
    }
    if (what == "ndi-stop" && n == 2 && parse_input(args[1], &input))
        return link.send(0xF0, 0x62, input, {0}) ? 0 : 1;
    if ((what == "uvc-start" || what == "uvc-stop") && n == 2 && parse_input(args[1], &input)) {
        const uint8_t on = what == "uvc-start" ? 1 : 0;
        if (!link.send(0xC0, 0xE1, on, {}, input) ||
            !link.print_answers(kFirstAnswerMs, 0xC0, &answer)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        std::printf("camera input %d %s\n", input, answer.frame.d1 ? "enabled" : "disabled");
        return 0;
    }
    if (what == "uvc-status" && n == 1) {
        if (!link.send(0xC1, 0x02, 0, {}) || !link.print_answers(kFirstAnswerMs, 0xC1, &answer)) {
            std::fprintf(stderr, "mediacore_cmd: no answer\n");
            return 1;
        }
        std::printf("%s\n", answer.frame.d3 & 2 ? "enabled and streaming" : "idle");
        return 0;
    }
    if (what == "raw" && (n == 4 || n == 5)) {
        uint8_t cmd, sub, d1;
        std::vector<uint8_t> bytes;
        if (!parse_bytes({args[1], args[2], args[3]}, {&cmd, &sub, &d1}, &bad))
            return usage_error(bad);
        if (n == 5 && !parse_hex(args[4], &bytes))
            return usage_error(std::string("HEX \"") + args[4] + "\" is not pairs of hex digits");
        if (!link.send(cmd, sub, d1, bytes)) return 1;
        if (link.print_answers(kFirstAnswerMs)) return 0;
        std::fprintf(stderr, "mediacore_cmd: no answer\n");
        return 1;
    }
    return usage(stderr);
}
