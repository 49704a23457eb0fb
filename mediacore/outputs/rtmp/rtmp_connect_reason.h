// Why a push destination could not be reached, in words an operator can act on: a host name that
// does not resolve, a port nothing listens on, a server that does not answer, or a server that
// ends the connection at the application or stream (an unknown application, a refused key).
#pragma once

#include <string>

// Where the connect stopped.
enum class RtmpConnectStage {
    Url,      // the URL is not one the library can use
    Resolve,  // the host name did not resolve
    Connect,  // the TCP connection or the handshake failed
    Stream,   // connected, but the application or the stream was not taken
};

// The reason shown in the log and the status view. `library_error` is the RTMP library's last
// error line on the connecting thread ("" when it said nothing).
std::string rtmp_connect_reason(RtmpConnectStage stage, const std::string& host, int port,
                                const std::string& library_error);
