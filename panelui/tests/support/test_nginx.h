// An nginx of the test's own: HTTPS with the test CA's server certificate on a free loopback
// port, serving files of a temporary folder (GET) and fixed JSON answers to POSTs, plus a path
// that never answers (a stalled server, on a second port). Killed when the object goes. Usable by
// every test that needs an HTTPS peer (cloud posts, update service, time sync).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "panelui/tests/support/test_tls.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

class TestNginx {
  public:
    explicit TestNginx(const TestTls& tls);
    ~TestNginx();
    // Before start(): a file served at `path` (GET) and the answer body (with its status) of a
    // POST to `path`.
    void serve_file(const std::string& path, const std::string& contents);
    void answer_post(const std::string& path, const std::string& body, int status = 200);
    bool start();
    int port() const { return port_; }
    // "localhost:<port>", the form of a host setting.
    std::string host_setting() const { return "localhost:" + std::to_string(port_); }
    // "localhost:<port>" of a listener that accepts connections and never says a word.
    std::string stalled_host_setting() const { return "localhost:" + std::to_string(stall_port_); }
    std::string access_log() const;
    std::string file_path(const std::string& path) const { return dir_.path() + "/www" + path; }

  private:
    testing_support::TempDir dir_;
    const TestTls& tls_;
    int port_;
    int stall_port_;
    std::map<std::string, std::pair<int, std::string>> posts_;
    std::unique_ptr<testing_support::ChildProcess> process_;
    int stall_fd_ = -1;
};
