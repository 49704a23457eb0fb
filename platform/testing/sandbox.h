// Test helpers: a temporary device root, free loopback ports, polling waits and counting in
// captured text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir();
    // A folder another process made: used, never removed.
    explicit TempDir(const std::string& existing);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file below the folder (creating parent folders) and returns its full path. A
    // leading '/' is taken as the folder itself, so a test never writes outside it.
    std::string write(const std::string& relative, const std::string& contents) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

  private:
    std::string path_;
    bool owned_ = true;
};

// The folder of a test whose death tests run in gtest's "threadsafe" style: each child runs the
// test's body again, and takes the parent's folder (named in the environment) instead of making
// one of its own that its exit would leave behind in /tmp.
class DeathTestFolder {
  public:
    DeathTestFolder();
    ~DeathTestFolder();
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;
    TempDir& dir() { return *dir_; }

  private:
    bool parent_ = false;
    std::unique_ptr<TempDir> dir_;
};

// A temporary folder that is the device root while the object lives.
class SandboxRoot : public TempDir {
  public:
    SandboxRoot();
    ~SandboxRoot();

  private:
    std::string previous_;
};

// A port on 127.0.0.1 that nobody listens on at the time of the call, below the kernel's range for
// the local ends of connections (so no client that connects to it can be given it as its own end),
// and not handed out before in this process.
int free_tcp_port();
int free_udp_port();
// The local IPv4 address (as /proc/net/udp writes it, "0100007F" for 127.0.0.1) of a socket bound
// to UDP `port`; empty while none is.
std::string udp_bound_address(int port);

// Polls `done` every few milliseconds until it is true or `timeout` has passed. The default is
// long because a condition that holds ends the wait at once, and a loaded machine running the
// sanitised build can take many seconds to get there.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// How many times `what` stands in `text` (overlapping ones counted).
size_t occurrences(const std::string& text, const std::string& what);
// The lines of `text` that hold any of `words`, each with its newline.
std::string lines_with(const std::string& text, const std::vector<std::string>& words);

// Folder of the build tree (for the programs that end-to-end tests start): APPLIANCE_BUILD_DIR
// when set, else the folder above the running test program's own bin/.
std::string build_dir();

// Folder of the source tree, where the test data lies (golden pictures, vectors, seeds). It is
// compiled in once here: a test's own __FILE__ may be relative where a compiler cache rewrote it.
std::string source_dir();

}  // namespace testing_support
