/*
 * Runs a real nginx as a child process from a configuration written at start(). Answers registered
 * earlier wait in posts_, and start() turns each into a location block, so one added later never
 * reaches the running server. start() also opens the silent socket, whose descriptor the
 * destructor closes after stopping nginx.
 */
#include "panelui/tests/support/test_nginx.h"
#include "platform/testing/port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// A listening socket that accepts connections (the kernel does) and never answers.
int silent_listener(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free one and getsockname() reads
    // back which.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 16) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// The HTTPS port is chosen here, so host_setting() is usable before start(); the stalled port
// stays 0 until start() opens its listener.
TestNginx::TestNginx(const TestTls& tls) : tls_(tls), port_(free_tcp_port()), stall_port_(0) {}

TestNginx::~TestNginx() {
    if (process_) process_->stop();
    if (stall_fd_ >= 0) close(stall_fd_);
}

void TestNginx::serve_file(const std::string& path, const std::string& contents) {
    dir_.write("www" + path, contents);
}

void TestNginx::answer_post(const std::string& path, const std::string& body, int status) {
    posts_[path] = {status, body};
}

bool TestNginx::start() {
    const std::string d = dir_.path();
    // Creates the document root even when no file was served.
    dir_.write("www/.keep", "");
    std::string locations;
    for (const auto& [path, answer] : posts_) {
        const std::string& body = answer.second;
        std::string quoted;
        for (char c : body) {
            // The body sits in a single-quoted nginx string, so a quote or backslash needs a
            // backslash before it: it's becomes it\'s.
            if (c == '\'' || c == '\\') quoted += '\\';
            quoted += c;
        }
        locations += "    location = " + path + " {\n      default_type application/json;\n" +
                     "      return " + std::to_string(answer.first) + " '" + quoted + "';\n    }\n";
    }
    stall_fd_ = silent_listener(&stall_port_);
    // With no daemon and no master process, nginx stays in the foreground as the very child that
    // process_ watches and stops. Logs, pid and temporary paths all point into the test's folder.
    const std::string conf =
        "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
        "/error.log info;\nuser " + getpwuid(getuid())->pw_name +
        ";\nevents { worker_connections 64; }\nhttp {\n  access_log " + d +
        "/access.log;\n  client_body_temp_path " + d + "/tmp_body;\n  proxy_temp_path " + d +
        "/tmp_proxy;\n  fastcgi_temp_path " + d + "/tmp_fcgi;\n  uwsgi_temp_path " + d +
        "/tmp_uwsgi;\n  scgi_temp_path " + d +
        "/tmp_scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(port_) +
        " ssl;\n    server_name localhost;\n    ssl_certificate " + tls_.server_cert() +
        ";\n    ssl_certificate_key " + tls_.server_key() + ";\n    root " + d + "/www;\n" +
        locations + "  }\n}\n";
    const std::string conf_path = dir_.write("nginx.conf", conf);
    process_ = std::make_unique<ChildProcess>();
    if (!process_->start({"/usr/sbin/nginx", "-p", d, "-c", conf_path}, {}, d + "/out.log"))
        return false;
    // The wait also ends when nginx exits, so a rejected configuration fails at once instead of
    // after 20 seconds; the second running() check tells the two outcomes apart.
    return wait_until([&] { return tcp_port_accepts(port_) || !process_->running(); },
                      std::chrono::seconds(20)) &&
           process_->running();
}

std::string TestNginx::access_log() const {
    return dir_.read("access.log") + dir_.read("error.log") + dir_.read("out.log");
}
