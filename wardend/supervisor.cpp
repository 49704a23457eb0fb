#include "wardend/supervisor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "common/time_util.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

constexpr int kSilenceLimit = 10;
constexpr size_t kProcessNameMax = 15;

// A program name that is safe to put on a shell line: letters, digits, '_', '-', '.'.
bool plain_name(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// True when the process has ended and only waits to be reaped (or is gone already).
bool process_is_zombie(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return true;
    char state = text[close + 2];
    return state == 'Z' || state == 'X';
}

int open_listener(WatchedProgram& w) {
    const char* p = w.prefix.c_str();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("%screate socket error,errno is : %d, errstring is :%s\n", p, errno,
                    std::strerror(errno));
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(w.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("%sbind error,error code is %d,error string is :%s\n", p, errno,
                    std::strerror(errno));
        close(fd);
        return -1;
    }
    if (listen(fd, 10) != 0) {
        std::printf("%slisten error,error code is %d,error string is %s\n", p, errno,
                    std::strerror(errno));
        close(fd);
        return -1;
    }
    std::printf("%sbind and listen success,wait accept...\n", p);
    std::fflush(stdout);
    return fd;
}

}  // namespace

void watched_program_init(WatchedProgram& w, const std::string& prefix,
                          const std::string& default_program, const char* name_env,
                          int documented_port) {
    const char* configured = name_env ? std::getenv(name_env) : nullptr;
    w.prefix = prefix;
    w.program = (configured && *configured) ? configured : default_program;
    w.process_name = w.program.substr(0, kProcessNameMax);
    w.port = host::port(documented_port);
    w.counter = 0;
}

void supervisor_listener(WatchedProgram& w) {
    const char* p = w.prefix.c_str();
    int server = open_listener(w);
    if (server < 0) return;
    for (;;) {
        int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            std::printf("%saccept error, error is %d,errstring is %s\n", p, errno,
                        std::strerror(errno));
            continue;
        }
        std::printf("%saccept suceed\r", p);
        std::fflush(stdout);
        char buffer[1024];
        for (;;) {
            std::memset(buffer, 0, sizeof buffer);
            ssize_t n = recv(client, buffer, sizeof buffer - 1, 0);
            if (n > 0) {
                std::printf("%s%s\r\n", p, buffer);
                std::fflush(stdout);
                w.counter = 0;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                std::printf("%sDisconnect\r", p);
                std::fflush(stdout);
                close(client);
                break;
            }
            delay_ms(100);
        }
    }
}

void supervisor_tick(WatchedProgram& engine, WatchedProgram& panel) {
    for (;;) {
        delay_ms(1000);
        int e = ++engine.counter;
        int c = ++panel.counter;
        std::printf("giTimeOut=%d giTimeOut_xerlo=%d\r\n", e, c);
        std::fflush(stdout);
    }
}

int process_id_lookup(const std::string& process_name) {
    if (!plain_name(process_name)) return 0;
    char command[150];
    std::snprintf(command, sizeof command, "pgrep -x %s", process_name.c_str());
    bool ok = false;
    std::string output = host::shell_capture(command, &ok, host::Sandbox::Run);
    if (!ok) return -1;
    // pgrep also lists zombies (a killed program whose parent has not reaped it yet); killing one
    // of those would leave the live program running, so the first live process counts.
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        int pid = std::atoi(line.substr(0, 127).c_str());
        if (pid > 0 && !process_is_zombie(pid)) return pid;
    }
    return 0;
}

void supervisor_restart(WatchedProgram& w) {
    const char* p = w.prefix.c_str();
    int pid = process_id_lookup(w.process_name);
    if (pid > 0) {
        std::printf("%spid = %d\r\n", p, pid);
        kill(pid, SIGKILL);
        std::printf("%skill: %d\n", p, pid);
    }
    std::fflush(stdout);
    if (plain_name(w.program)) {
        char command[128];
        std::snprintf(command, sizeof command, "%s &", w.program.c_str());
        host::shell_run(command, host::Sandbox::Run);
    }
    w.counter = 0;
}

void supervisor_restarter(WatchedProgram& w) {
    for (;;) {
        if (w.counter >= kSilenceLimit) supervisor_restart(w);
        delay_ms(100);
    }
}

std::string shexec(const std::string& command) {
    std::printf("shexec, cmd: %s\n", command.c_str());
    bool ok = false;
    std::string output = host::shell_capture(command, &ok);
    if (!ok) std::printf("error, cannot popen cmd: %s\n", command.c_str());
    return output;
}

int supervisor_main() {
    static WatchedProgram engine;
    static WatchedProgram panel;
    watched_program_init(engine, "", "mediacore", "PEMO_ENGINE_PROGRAM", 9999);
    watched_program_init(panel, "xerlo ", "panelui", "PEMO_PANEL_PROGRAM", 9998);

    // Threads in this order; when one cannot be created none of the following ones is.
    void (*const bodies[])() = {
        [] { supervisor_listener(engine); },  [] { supervisor_tick(engine, panel); },
        [] { supervisor_restarter(engine); }, [] { supervisor_listener(panel); },
        [] { supervisor_restarter(panel); },
    };
    for (auto body : bodies) {
        try {
            std::thread(body).detach();
        } catch (const std::system_error&) {
            std::printf("create thread failed.\n");
            break;
        }
    }
    for (;;)
        delay_ms(10000);
}
