// Starts the real engine program in a sandbox and watches what it does from outside.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

class EngineProgram {
  public:
    explicit EngineProgram(const std::string& program) {
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~EngineProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

TEST(EngineProgram, StartsLogsKeepsItsHeartbeatAndWritesTheDefaults) {
    const std::string built = testing_support::build_dir() + "/bin/mediacore";
    ASSERT_EQ(access(built.c_str(), X_OK), 0) << built;

    testing_support::SandboxRoot root;
    // A copy under a name of its own, so that no supervisor test that looks for "mediacore" by
    // name can meet this process.
    const std::string program = root.path() + "/mc-test-" + std::to_string(getpid());
    std::filesystem::copy_file(built, program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    root.write("tmp/.keep", "");
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");

    // The supervisor's listener, on a port of our own.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("PEMO_PORT_9999", std::to_string(ntohs(addr.sin_port)).c_str(), 1);
    // The command port too, so that this engine never takes the documented one.
    setenv("PEMO_PORT_10000", std::to_string(testing_support::free_udp_port()).c_str(), 1);

    EngineProgram engine(program);
    unsetenv("PEMO_PORT_9999");
    unsetenv("PEMO_PORT_10000");

    timeval wait{5, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    int link = accept(listener, nullptr, nullptr);
    ASSERT_GE(link, 0) << "no heartbeat connection";
    setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string received;
    char chunk[16];
    while (received.size() < 10) {  // the first beat and the one 2 seconds later
        ssize_t n = recv(link, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        received.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_EQ(received, "HelloHello");
    close(link);
    close(listener);

    const std::string log_name = "tmp/vaskolt.log";
    EXPECT_TRUE(testing_support::wait_until(
        [&] { return root.read(log_name).find("]main wait\r\n") != std::string::npos; }));
    std::string log = root.read(log_name);
    EXPECT_NE(log.find("][main.cpp:"), std::string::npos);
    EXPECT_NE(log.find("]main run time:"), std::string::npos);
    EXPECT_LT(log.find("]main run time:"), log.find("]main wait"));
    EXPECT_EQ(root.read("run/media/udisk-mmcblk0p1/config/common.json").substr(0, 15),
              "{\"wight\":3840,\"");
    EXPECT_TRUE(engine.running());
}

}  // namespace
