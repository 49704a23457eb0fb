#include "panelui/network/sys_stats.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "common/time_util.h"
#include "platform/host_paths.h"

namespace {

constexpr uint32_t kPauseMs = 3000;

std::atomic<int> g_cpu_load{0};
std::atomic<float> g_rx_kbps{0};
std::atomic<float> g_tx_kbps{0};
// Rate state: only the statistics thread (or a test) measures.
bool g_have_counters = false;
long long g_rx_last = 0;
long long g_tx_last = 0;
uint64_t g_time_last = 0;

struct CpuTimes {
    unsigned long long total = 0;
    unsigned long long idle = 0;
};

// The statistics repeat every few seconds; a source that cannot be read (a sandbox without
// /proc/stat or eth0) is logged when it goes missing and when it comes back, never per pass.
std::mutex g_missing_mutex;
std::set<std::string> g_missing;

void source_missing(const std::string& source, const char* why) {
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    if (g_missing.insert(source).second)
        std::fprintf(stderr,
                     "sys_stats: cannot read %s (%s); reporting the fallback until it can\n",
                     source.c_str(), why);
}

void source_read(const std::string& source) {
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    if (g_missing.erase(source) != 0)
        std::fprintf(stderr, "sys_stats: %s can be read again\n", source.c_str());
}

bool cpu_times_read(CpuTimes* times) {
    FILE* file = std::fopen(host::device_path("/proc/stat").c_str(), "r");
    if (!file) {
        source_missing("/proc/stat", std::strerror(errno));
        return false;
    }
    unsigned long long f[10] = {};
    const int read =
        std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                    &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]);
    std::fclose(file);
    if (read < 4) {
        source_missing("/proc/stat", "no cpu line");
        return false;
    }
    source_read("/proc/stat");
    times->total = 0;
    for (int i = 0; i < 8; ++i)
        times->total += f[i];
    times->idle = f[3] + f[4];
    return true;
}

void sys_stats_thread() {
    for (;;) {
        g_cpu_load = cpu_usage_measure();
        net_speed_measure();
        delay_ms(kPauseMs);
    }
}

}  // namespace

long long net_if_bytes_read(const char* interface, bool receive) {
    const std::string path = host::device_path(std::string("/sys/class/net/") + interface +
                                               "/statistics/" + (receive ? "rx" : "tx") + "_bytes");
    const std::string source = std::string(interface) + (receive ? " rx_bytes" : " tx_bytes");
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        source_missing(source, std::strerror(errno));
        return -1;
    }
    long long value = -1;
    const int read = std::fscanf(file, "%lld", &value);
    std::fclose(file);
    if (read != 1 || value < 0) {
        source_missing(source, "not a byte count");
        return -1;
    }
    source_read(source);
    return value;
}

void net_speed_measure() {
    const long long rx = net_if_bytes_read("eth0", true);
    const long long tx = net_if_bytes_read("eth0", false);
    if (rx < 0 || tx < 0) return;  // the missing counter is logged once; the rates stay
    const uint64_t now = now_ms();
    if (g_have_counters) {
        const uint64_t elapsed = now - g_time_last;
        const double divisor = elapsed < 1000 ? 1024.0 : static_cast<double>(elapsed / 1000) * 1024;
        g_rx_kbps = static_cast<float>(static_cast<double>(rx - g_rx_last) / divisor);
        g_tx_kbps = static_cast<float>(static_cast<double>(tx - g_tx_last) / divisor);
    }
    // The first pass only stores the counters: a rate from counter 0 would be the whole uptime's.
    g_have_counters = true;
    g_rx_last = rx;
    g_tx_last = tx;
    g_time_last = now;
}

int cpu_usage_measure() {
    return cpu_usage_measure([] { delay_ms(1000); });
}

int cpu_usage_measure(const std::function<void()>& between) {
    CpuTimes first, second;
    if (!cpu_times_read(&first)) return 50;
    if (between) between();
    if (!cpu_times_read(&second)) return 60;
    const unsigned long long total = second.total - first.total;
    const unsigned long long idle = second.idle - first.idle;
    if (total == 0 || second.total < first.total || idle > total) return 0;
    return static_cast<int>((total - idle) * 100 / total);
}

int mem_usage_measure() {
    FILE* file = std::fopen(host::device_path("/proc/meminfo").c_str(), "r");
    if (!file) {
        source_missing("/proc/meminfo", std::strerror(errno));
        return 50;
    }
    source_read("/proc/meminfo");
    unsigned long total = 0, available = 0, value = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "MemTotal: %lu kB", &value) == 1) total = value;
        if (std::sscanf(line, "MemAvailable: %lu kB", &value) == 1) available = value;
    }
    std::fclose(file);
    if (total == 0) return 50;
    return static_cast<int>(static_cast<double>(total - available) / static_cast<double>(total) *
                            100.0);
}

void sys_stats_start() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    std::thread(sys_stats_thread).detach();
}

int sys_cpu_load_get() {
    return g_cpu_load;
}
float sys_rx_kbps_get() {
    return g_rx_kbps;
}
float sys_tx_kbps_get() {
    return g_tx_kbps;
}

void sys_stats_reset() {
    g_cpu_load = 0;
    g_rx_kbps = 0;
    g_tx_kbps = 0;
    g_have_counters = false;
    g_rx_last = g_tx_last = 0;
    g_time_last = 0;
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    g_missing.clear();
}
