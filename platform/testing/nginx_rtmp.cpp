/*
 * Runs one nginx process as a child of the test, with a configuration written afresh at each
 * start. start() picks a port, forks and waits until the port accepts; stop() ends and reaps the
 * child, and the destructor calls it too. The folder and the port outlive a stop, so url() and
 * recording() give the same results after a restart.
 */
#include "platform/testing/nginx_rtmp.h"

#include "platform/testing/port_probe.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace testing_support {
namespace {
constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
constexpr const char* kNginx = "/usr/sbin/nginx";

}  // namespace

NginxRtmp::NginxRtmp() = default;

NginxRtmp::~NginxRtmp() {
    stop();
}

std::string NginxRtmp::url(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live/" + stream;
}

std::string NginxRtmp::recording(const std::string& stream) const {
    // This path can be built from the stream's name alone because the configuration turns
    // record_unique off.
    return dir_.path() + "/rec/" + stream + ".flv";
}

bool NginxRtmp::start() {
    if (access(kNginx, X_OK) != 0 || access(kModule, R_OK) != 0) return false;
    if (port_ <= 0) port_ = free_tcp_port();  // a restart keeps its port
    if (port_ <= 0) return false;
    // After a restart both folders exist already; the failed mkdir then does no harm.
    mkdir((dir_.path() + "/rec").c_str(), 0755);
    mkdir((dir_.path() + "/logs").c_str(), 0755);
    std::ostringstream conf;
    // With no daemon and no master process, the forked child stays the server itself, so pid_ is
    // the process to signal and wait for.
    conf << "load_module " << kModule << ";\n"
         << "daemon off;\nmaster_process off;\n"
         << "pid " << dir_.path() << "/nginx.pid;\n"
         << "error_log " << dir_.path() << "/logs/error.log warn;\n"
         << "events { worker_connections 64; }\n"
         << "rtmp {\n  server {\n    listen 127.0.0.1:" << port_ << ";\n"
         << (ipv6_ ? "    listen [::1]:" + std::to_string(port_) + ";\n" : "")
         << "    chunk_size 4096;\n"
         << "    application live {\n      live on;\n      meta copy;\n      record all;\n"
         << "      record_path " << dir_.path() << "/rec;\n"
         << "      record_unique off;\n    }\n  }\n}\n";
    const std::string conf_path = dir_.write("nginx.conf", conf.str());
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        const std::string prefix = dir_.path() + "/";
        execl(kNginx, "nginx", "-p", prefix.c_str(), "-c", conf_path.c_str(), (char*)nullptr);
        // Reached only when exec fails. _exit skips the exit handlers that the child copied from
        // the test.
        _exit(127);
    }
    const bool up = wait_until([this] { return tcp_port_accepts(port_); }, std::chrono::seconds(5));
    if (!up) stop();
    return up;
}

void NginxRtmp::stop() {
    // Makes a second stop, or one without a start, do nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGQUIT);
    int status = 0;
    // Up to 300 checks 10 ms apart give the server about 3 s to finish its recordings before it is
    // killed.
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace testing_support
