// A program whose start is refused (a port it needs is taken, a port setting is not a port, an
// instance already holds the device root) ends with its refusal and leaves the device root as it
// found it: no folder, lock file, log or settings file of that start stays behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"
#include "support/supervised_run.h"

using namespace testing_support;

namespace {

// Every path below `root` with its kind and, for a file, its text: what a start could have made
// or changed.
std::set<std::string> tree_of(const std::string& root) {
    std::set<std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = entry.path().string().substr(root.size());
        if (entry.is_directory()) {
            tree.insert(relative + "/");
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            tree.insert(relative + " = " + text);
        }
    }
    return tree;
}

// The paths of `a` missing from `b` (or changed there), names only: a file's text may be binary.
std::string missing_from(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string text;
    for (const std::string& line : a)
        if (b.count(line) == 0) text += "  " + line.substr(0, line.find(" = ")) + "\n";
    return text.empty() ? "  (nothing)\n" : text;
}

// A socket bound on the loopback to a free port of `type` (listening when a stream), kept open
// while the object lives: the port is taken.
struct TakenPort {
    int fd = -1;
    int port = 0;
    explicit TakenPort(int type) {
        fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) return;
        if (type == SOCK_STREAM && listen(fd, 1) != 0) return;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~TakenPort() {
        if (fd >= 0) close(fd);
    }
};

// The lock file of `program` below `root`, held by this test as a running instance holds it.
struct HeldLock {
    int fd = -1;
    HeldLock(const std::string& root, const std::string& program) {
        std::filesystem::create_directories(root + "/tmp");
        fd = open((root + "/tmp/" + program + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const std::string pid = std::to_string(getpid()) + "\n";
        if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    ~HeldLock() {
        if (fd >= 0) close(fd);
    }
};

enum class Cause { PortTaken, PortNotAPort, LockHeld };

struct Case {
    const char* program;
    Cause cause;
    const char* setting;  // the port setting the cause is about
    int socket_type;      // of that port
    int status;           // the refusal's exit status
    const char* says;
};

TEST(StartRefusal, EachRefusedStartLeavesTheDeviceRootAsItWas) {
    become_subreaper();
    const Case cases[] = {
        {"panelui", Cause::PortTaken, "PEMO_PORT_1000", SOCK_DGRAM, 2,
         "cannot be bound: Address already in use"},
        {"panelui", Cause::PortNotAPort, "PEMO_PORT_1000", SOCK_DGRAM, 2, "is not a port"},
        {"panelui", Cause::LockHeld, "PEMO_PORT_1000", SOCK_DGRAM, 2, "panelui already running"},
        {"mediacore", Cause::PortTaken, "PEMO_PORT_10000", SOCK_DGRAM, 1,
         "command port %PORT% is taken"},
        {"mediacore", Cause::PortNotAPort, "PEMO_PORT_10000", SOCK_DGRAM, 2, "is not a port"},
        {"mediacore", Cause::LockHeld, "PEMO_PORT_10000", SOCK_DGRAM, 1,
         "mediacore already running"},
        {"wardend", Cause::PortTaken, "PEMO_PORT_9999", SOCK_STREAM, 1,
         "heartbeat port %PORT% is taken"},
        {"wardend", Cause::PortTaken, "PEMO_PORT_9998", SOCK_STREAM, 1,
         "heartbeat port %PORT% is taken"},
        {"wardend", Cause::PortNotAPort, "PEMO_PORT_9998", SOCK_STREAM, 2, "is not a port"},
        {"wardend", Cause::LockHeld, "PEMO_PORT_9999", SOCK_STREAM, 1, "wardend already running"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.program) + ", " +
                                 (c.cause == Cause::PortTaken      ? "port taken"
                                  : c.cause == Cause::PortNotAPort ? "port setting not a port"
                                                                   : "lock held");
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string root = dir.path() + "/root";
        std::filesystem::create_directories(root);
        // Its own process name, so that no supervisor on this machine takes it for the real one.
        const std::string program = dir.path() + "/" + unique_program_name("trefuse");
        ASSERT_EQ(symlink(built_program(c.program).c_str(), program.c_str()), 0);

        // Every port the program may open before its refusal is a free one of this test; the
        // cause's port is taken for the whole run.
        EnvList env = {{"PEMO_DEVICE_ROOT", root},
                       {"PEMO_PORT_1000", std::to_string(free_udp_port())},
                       {"PEMO_PORT_2000", std::to_string(free_udp_port())},
                       {"PEMO_PORT_10000", std::to_string(free_udp_port())},
                       {"PEMO_PORT_9999", std::to_string(free_tcp_port())},
                       {"PEMO_PORT_9998", std::to_string(free_tcp_port())}};
        TakenPort taken(c.socket_type);
        ASSERT_GT(taken.port, 0);
        std::string says = c.says;
        for (auto& entry : env) {
            if (entry.first != c.setting) continue;
            if (c.cause == Cause::PortTaken) entry.second = std::to_string(taken.port);
            if (c.cause == Cause::PortNotAPort) entry.second = "0" + entry.second;
            if (says.find("%PORT%") != std::string::npos)
                says.replace(says.find("%PORT%"), 6, entry.second);
        }
        std::unique_ptr<HeldLock> lock;
        if (c.cause == Cause::LockHeld) {
            lock = std::make_unique<HeldLock>(root, c.program);
            ASSERT_GE(lock->fd, 0);
        }
        const std::set<std::string> before = tree_of(root);

        ChildProcess child;
        ASSERT_TRUE(child.start({program}, env, dir.path() + "/refused.log", dir.path()));
        const int status = child.wait_exit(std::chrono::seconds(60));
        ASSERT_NE(status, -1) << "still running:\n" << child.output();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status << "\n"
                                                                          << child.output();
        EXPECT_NE(child.output().find(says), std::string::npos) << says << "\n" << child.output();
        const std::set<std::string> after = tree_of(root);
        EXPECT_TRUE(after == before) << "made or changed:\n"
                                     << missing_from(after, before) << "gone or changed:\n"
                                     << missing_from(before, after);
    }
}

}  // namespace
