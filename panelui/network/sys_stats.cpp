#include "panelui/network/sys_stats.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "common/device_refusal.h"
#include "common/time_util.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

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
// /proc/stat or eth0) is reported when it goes missing, then at most once a minute with a count,
// and once more when it can be read again.
constexpr uint64_t kMissingLogPeriodMs = 60000;
std::mutex g_missing_mutex;
// Never destroyed: the detached statistics thread may report until the process has ended.
std::map<std::string, RepeatLimit>& g_missing = *new std::map<std::string, RepeatLimit>;

// True when the failure of `source` is due on the console; `suffix` then carries the count.
bool missing_due(const std::string& source, std::string* suffix) {
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    RepeatLimit& limit = g_missing.emplace(source, RepeatLimit(kMissingLogPeriodMs)).first->second;
    uint64_t count = 0;
    if (!limit.note(now_ms(), &count)) return false;
    *suffix = repeat_suffix(count, "failed reads");
    return true;
}

void source_read(const std::string& source) {
    std::lock_guard<std::mutex> lock(g_missing_mutex);
    if (g_missing.erase(source) != 0)
        std::fprintf(stderr, "sys_stats: %s can be read again\n", source.c_str());
}

// "Error opening <path>" or "fopen" with the system's reason, as perror would print it.
void open_failed(const std::string& source, const char* what) {
    const int error = errno;
    std::string suffix;
    if (missing_due(source, &suffix))
        std::fprintf(stderr, "%s: %s%s\n", what, std::strerror(error), suffix.c_str());
}

// The counter file's failures, "cannot open the interface's statistics file (check the interface's
// name)" and "reading the interface's byte count failed", in UTF-8 as every other console line (the
// device's GBK code page showed as garbage in the log).
constexpr const char* kCounterOpenFailed =
    "错误：无法打开网卡 %s 的统计文件（请检查网卡名称是否正确）%s\n";
constexpr const char* kCounterNotANumber = "错误：读取网卡 %s 字节数失败%s\n";

// A statistics file below the device root, never through a link out of it (refusal told).
FILE* stats_file_open(const std::string& path) {
    FILE* file = host::device_fopen(path, "r");
    if (!file) device_refusal_tell(path, errno);
    return file;
}

bool cpu_times_read(CpuTimes* times) {
    FILE* file = stats_file_open(host::device_path("/proc/stat"));
    if (!file) {
        open_failed("/proc/stat", "Error opening /proc/stat");
        return false;
    }
    unsigned long long f[10] = {};
    const int read =
        std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &f[0], &f[1],
                    &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]);
    std::fclose(file);
    if (read < 4) {
        std::string suffix;
        if (missing_due("/proc/stat", &suffix))
            std::fprintf(stderr, "/proc/stat: no cpu line%s\n", suffix.c_str());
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
    std::string suffix;
    FILE* file = stats_file_open(path);
    if (!file) {
        if (missing_due(source, &suffix))
            std::fprintf(stderr, kCounterOpenFailed, interface, suffix.c_str());
        return -1;
    }
    long long value = -1;
    const int read = std::fscanf(file, "%lld", &value);
    std::fclose(file);
    if (read != 1 || value < 0) {
        if (missing_due(source, &suffix))
            std::fprintf(stderr, kCounterNotANumber, interface, suffix.c_str());
        return -1;
    }
    source_read(source);
    return value;
}

void net_speed_measure() {
    const long long rx = net_if_bytes_read("eth0", true);
    const long long tx = net_if_bytes_read("eth0", false);
    if (rx < 0 || tx < 0) {
        // The rates stay as they were last measured.
        std::string suffix;
        if (missing_due("eth0 rates", &suffix))
            std::printf("read net speed faild%s \r", suffix.c_str());
        return;
    }
    source_read("eth0 rates");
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
    FILE* file = stats_file_open(host::device_path("/proc/meminfo"));
    if (!file) {
        open_failed("/proc/meminfo", "fopen");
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
    if (!host::thread_start_detached(sys_stats_thread)) started = false;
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
