// A private nginx with the RTMP module on 127.0.0.1 and a free port, recording every published
// stream as FLV into its own temporary folder. Started by a test, stopped with the object.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/testing/sandbox.h"

namespace testing_support {

class NginxRtmp {
  public:
    NginxRtmp();
    ~NginxRtmp();
    NginxRtmp(const NginxRtmp&) = delete;
    NginxRtmp& operator=(const NginxRtmp&) = delete;

    // False when nginx or its RTMP module is missing or the server did not come up. A start after
    // a stop listens on the same port again.
    bool start();
    // Before start: listen on [::1] too, at the same port (start fails without IPv6 loopback).
    void also_on_ipv6_loopback() { ipv6_ = true; }
    // Stops the server (gracefully, so recordings are closed).
    void stop();

    int port() const { return port_; }
    // The server's process (it runs without a master process), -1 while stopped.
    pid_t pid() const { return pid_; }
    // "rtmp://127.0.0.1:<port>/live/<stream>"
    std::string url(const std::string& stream) const;
    // Path of the FLV that nginx records for a stream.
    std::string recording(const std::string& stream) const;
    const std::string& folder() const { return dir_.path(); }

  private:
    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ipv6_ = false;
};

}  // namespace testing_support
