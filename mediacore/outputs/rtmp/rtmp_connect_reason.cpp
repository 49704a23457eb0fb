/*
 * Turns the stage where a connect stopped into operator wording. The library's error text only
 * refines the Connect and Stream answers, so an empty or unknown text still gives a usable reason.
 */
#include "mediacore/outputs/rtmp/rtmp_connect_reason.h"

#include <cctype>

namespace {

bool has(const std::string& text, const char* what) {
    return text.find(what) != std::string::npos;
}

// A status code the server sent ("NetConnection.Connect.Rejected", "NetStream.Publish.BadName"),
// or "" when the library's line carries none.
std::string server_code(const std::string& line) {
    // Prefixes are tried in order, so a NetConnection code wins even when a NetStream code stands
    // earlier in the line.
    for (const char* prefix : {"NetConnection.", "NetStream."}) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos) continue;
        size_t end = at;
        // Stops at the first character that is no letter, digit or dot:
        // "(NetStream.Publish.BadName)" gives "NetStream.Publish.BadName".
        while (end < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '.'))
            ++end;
        return line.substr(at, end - at);
    }
    return "";
}

}  // namespace

std::string rtmp_connect_reason(RtmpConnectStage stage, const std::string& host, int port,
                                const std::string& library_error) {
    const std::string where = host + ":" + std::to_string(port);
    switch (stage) {
        case RtmpConnectStage::Url:
            return "not a usable RTMP URL";
        case RtmpConnectStage::Resolve:
            return "unknown host " + host;
        case RtmpConnectStage::Connect:
            // The match is case-sensitive, and "refused" is tested before "unreachable".
            if (has(library_error, "refused")) return "refused: nothing listens on " + where;
            if (has(library_error, "unreachable")) return "network unreachable for " + where;
            return "no answer from " + where;
        case RtmpConnectStage::Stream: {
            const std::string code = server_code(library_error);
            if (!code.empty()) return "the server refused the stream (" + code + ")";
            return "the server at " + where +
                   " ended the connection: unknown application or stream key refused";
        }
    }
    // Reached only by a stage value outside the enumerators, since every case returns.
    return "connect failed";
}
