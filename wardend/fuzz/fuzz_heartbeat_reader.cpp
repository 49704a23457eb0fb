// The supervisor's heartbeat reader: clients connect and send arbitrary bytes, some stay silent,
// some close at once; any bytes from the watched program's process (here the fuzzer itself) must
// reset the program's counter, silence must not.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "wardend/supervisor.h"

namespace {

WatchedProgram g_watched;

int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

bool set_up() {
    g_watched.prefix = "xerlo ";
    // The fuzzer is the watched program: its own connections are the program's.
    std::ifstream comm("/proc/self/comm");
    std::getline(comm, g_watched.process_name);
    g_watched.program = g_watched.process_name;
    g_watched.pid = getpid();
    g_watched.port = free_port();
    std::thread([] { supervisor_listener(g_watched); }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return true;
}

int connect_client() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(g_watched.port));
    for (int tries = 0; tries < 50; ++tries) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    (void)ready;
    // A silent client first, then the bytes from a second one.
    const int silent = connect_client();
    const int talker = connect_client();
    g_watched.counter = 5;
    if (size > 0) {
        if (send(talker, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) abort();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (g_watched.counter != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (g_watched.counter != 0) abort();  // bytes that came were not read
    }
    close(talker);
    close(silent);
    return 0;
}
