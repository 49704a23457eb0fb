#include "platform/testing/sandbox.h"

#include "platform/testing/port_probe.h"
#include "platform/testing/port_reserve.h"

#include <netinet/in.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/host_paths.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "appliance-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

namespace {

// The control program keys its two mixer segments on "<root>/tmp" (ids 65 and 66) and never
// removes them. A program run inside a temporary root would leave them behind for good, so they go
// with the folder: segments that nobody has attached any more.
void remove_left_segments(const std::string& top) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->path().filename() != "tmp") continue;
        for (int id : {65, 66}) {
            key_t key = ftok(it->path().c_str(), id);
            int shm = key == -1 ? -1 : shmget(key, 0, 0);
            shmid_ds info{};
            if (shm != -1 && shmctl(shm, IPC_STAT, &info) == 0 && info.shm_nattch == 0)
                shmctl(shm, IPC_RMID, nullptr);
        }
    }
}

}  // namespace

TempDir::TempDir(const std::string& existing) : path_(existing), owned_(false) {}

TempDir::~TempDir() {
    if (path_.empty() || !owned_) return;
    remove_left_segments(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
// Paths are always taken below the folder: a leading '/' would make fs::path::operator/ replace the
// folder and write to the host.
fs::path below(const std::string& folder, const std::string& relative) {
    size_t start = relative.find_first_not_of('/');
    return fs::path(folder) / (start == std::string::npos ? "" : relative.substr(start));
}
}  // namespace

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    fs::path full = below(path_, relative);
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << contents;
    return full.string();
}

std::string TempDir::read(const std::string& relative) const {
    std::ifstream in(below(path_, relative), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool TempDir::exists(const std::string& relative) const {
    return fs::exists(below(path_, relative));
}

namespace {
constexpr char kDeathTestFolder[] = "APPLIANCE_DEATH_TEST_FOLDER";
}  // namespace

DeathTestFolder::DeathTestFolder() {
    const char* parents = std::getenv(kDeathTestFolder);
    parent_ = parents == nullptr || *parents == 0;
    dir_ = parent_ ? std::make_unique<TempDir>() : std::make_unique<TempDir>(std::string(parents));
    if (parent_) setenv(kDeathTestFolder, dir_->path().c_str(), 1);
}

DeathTestFolder::~DeathTestFolder() {
    if (parent_) unsetenv(kDeathTestFolder);
}

SandboxRoot::SandboxRoot() : previous_(host::device_root()) {
    host::set_device_root(path());
}

SandboxRoot::~SandboxRoot() {
    host::set_device_root(previous_);
}

namespace {

// True when a socket of `type` can take 127.0.0.1:`port` now (0: the kernel picks one); the port
// taken is returned through `taken`.
bool bindable(int type, int port, int* taken) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof addr;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok) *taken = ntohs(addr.sin_port);
    close(fd);
    return ok;
}

// The first port of the kernel's range for the local ends of connections (32768 by default).
int ephemeral_low() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    return range >> low >> high ? low : 32768;
}

// Ports are handed out below the kernel's range of local ends: a client that connects in a loop
// to a port nothing listens on yet may otherwise be given that very port as its own end and be
// connected to itself (TCP's simultaneous open), and the server then finds its port taken. A port
// is handed out once per process, from a random place so that test programs running side by side
// seldom try the same one.
int free_port(int type) {
    // Above the table's documented ports (10000 the highest): a port moved onto one of them
    // that stays is refused by the port rule.
    constexpr int kFirst = 10001;
    static std::mutex lock;
    static std::set<int> given;
    static std::minstd_rand pick(static_cast<unsigned>(std::random_device{}()) ^
                                 static_cast<unsigned>(getpid()));
    std::lock_guard<std::mutex> hold(lock);
    const int last = ephemeral_low() - 1;
    int port = -1;
    if (last - kFirst >= 1000) {
        for (int tries = 0; tries < 5000; ++tries) {
            const int candidate = kFirst + static_cast<int>(pick() % unsigned(last - kFirst + 1));
            if (given.count(candidate) == 0 && bindable(type, candidate, &port) &&
                port_reserve(candidate))
                break;
            port = -1;
        }
    }
    if (port < 0 && !bindable(type, 0, &port)) return -1;
    given.insert(port);
    return port;
}

}  // namespace

int free_tcp_port() {
    return free_port(SOCK_STREAM);
}
int free_udp_port() {
    return free_port(SOCK_DGRAM);
}

int tcp_connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool tcp_port_accepts(int port) {
    const int fd = tcp_connect_loopback(port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string udp_bound_address(int port) {
    std::ifstream table("/proc/net/udp");
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local;  // "12:", "0100007F:2710"
        fields >> slot >> local;
        const std::string::size_type colon = local.find(':');
        if (colon != std::string::npos && local.compare(colon + 1, std::string::npos, wanted) == 0)
            return local.substr(0, colon);
    }
    return "";
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string lines_with(const std::string& text, const std::vector<std::string>& words) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);)
        for (const std::string& word : words)
            if (line.find(word) != std::string::npos) {
                out += line + "\n";
                break;
            }
    return out;
}

std::string build_dir() {
    const char* env = std::getenv("APPLIANCE_BUILD_DIR");
    if (env && *env) return env;
    // Test programs live in <build>/bin beside the programs they run: a test started by hand, from
    // any folder, finds them from its own location.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = '\0';
    std::string path(self);
    for (int level = 0; level < 2; ++level) {
        const std::string::size_type slash = path.rfind('/');
        if (slash == std::string::npos) return ".";
        path.erase(slash == 0 ? 1 : slash);
    }
    return path;
}

std::string source_dir() {
    return APPLIANCE_SOURCE_DIR;
}

}  // namespace testing_support
