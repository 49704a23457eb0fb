/*
 * Checks the memory, CPU and network readings against /proc and /sys files that each test writes
 * under a sandbox root, so the results do not depend on the machine. The module keeps state
 * between calls (the last counters, the rates, which failures were reported), and the fixture
 * resets it before every test. CPU load takes two samples with a callback between them, and the
 * tests change the file inside that callback. Rates and repeated messages depend on time, so those
 * tests install a clock that moves only when they move it, and take it out at the end.
 */
#include "panelui/network/sys_stats.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "common/time_util.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

struct Stats : ::testing::Test {
    SandboxRoot root;
    // The module's state outlives a fixture object; without the reset, the first network pass of a
    // test would be measured against the counters of an earlier one.
    void SetUp() override { sys_stats_reset(); }
    void counters(long long rx, long long tx) {
        root.write("/sys/class/net/eth0/statistics/rx_bytes", std::to_string(rx) + "\n");
        root.write("/sys/class/net/eth0/statistics/tx_bytes", std::to_string(tx) + "\n");
    }
};

// The result is the share of MemTotal that is not MemAvailable, cut to a whole number: (3 - 2) / 3
// gives 33. MemFree is left out, or the first case would give 99 and not 75. A zero or absent
// total gives the fixed 50, not the previous result, as the 75 before it shows.
TEST_F(Stats, MemoryUse) {
    struct Case {
        const char* meminfo;
        int percent;
    };
    const Case cases[] = {
        {"MemTotal:       1000000 kB\nMemFree: 1 kB\nMemAvailable:    250000 kB\n", 75},
        {"MemTotal: 0 kB\nMemAvailable: 0 kB\n", 50},
        {"MemAvailable: 10 kB\n", 50},
        {"MemTotal: 3 kB\nMemAvailable: 2 kB\n", 33},
    };
    EXPECT_EQ(mem_usage_measure(), 50);  // no file
    for (const Case& c : cases) {
        root.write("/proc/meminfo", c.meminfo);
        EXPECT_EQ(mem_usage_measure(), c.percent) << c.meminfo;
    }
}

TEST_F(Stats, CpuLoadFormulaAndFailures) {
    const auto nothing = [] {};
    EXPECT_EQ(cpu_usage_measure(nothing), 50);  // no /proc/stat
    // First sample: the eight fields add up to 1000, idle and iowait to 800. With a callback that
    // does nothing both samples are equal, so the total grows by 0 and the division has to be
    // avoided.
    root.write("/proc/stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
    EXPECT_EQ(cpu_usage_measure(nothing), 0);  // unchanged times: no load
    // Total (first eight fields) +1000, idle + iowait +200: 80 %; guest fields do not count.
    EXPECT_EQ(cpu_usage_measure(
                  [&] { root.write("/proc/stat", "cpu  600 100 300 900 100 0 0 0 77 77\n"); }),
              80);
    // The first sample succeeds and the file is gone for the second. This gives 60, while a
    // failure of the first sample gives 50.
    EXPECT_EQ(cpu_usage_measure([&] { std::remove((root.path() + "/proc/stat").c_str()); }), 60);
}

// The rates' clock: the passes' times are the case under test.
uint64_t g_stats_clock_ms = 1'700'000'000'000;
// The clock hook is a plain function without captures, so its time lives in a global. Tests only
// add to it, and it keeps its value from one test to the next.
uint64_t stats_clock() {
    return g_stats_clock_ms;
}

TEST_F(Stats, RatesStartFromTheFirstPassAndKeepTheLastOnFailure) {
    set_test_clock(stats_clock);
    counters(50'000'000, 9'000'000);
    net_speed_measure();  // stores only
    EXPECT_EQ(sys_rx_kbps_get(), 0.0f);
    EXPECT_EQ(sys_tx_kbps_get(), 0.0f);
    counters(50'000'000 + 2048, 9'000'000 + 1024);
    g_stats_clock_ms += 300;
    // 300 ms are 0 whole seconds, so the divisor falls back to 1024: 2048 bytes give 2.0 and 1024
    // bytes give 1.0.
    net_speed_measure();  // under 1000 ms: divisor 1024
    EXPECT_FLOAT_EQ(sys_rx_kbps_get(), 2.0f);
    EXPECT_FLOAT_EQ(sys_tx_kbps_get(), 1.0f);

    std::remove((root.path() + "/sys/class/net/eth0/statistics/rx_bytes").c_str());
    // One missing counter is enough to leave the pass without a result. The stored counters must
    // stay as well, because the next pass measures from them.
    net_speed_measure();  // eth0 gone: the rates stay
    EXPECT_FLOAT_EQ(sys_rx_kbps_get(), 2.0f);

    counters(50'000'000 + 2048 + 8192, 9'000'000 + 1024);
    g_stats_clock_ms += 2100;
    // 2100 ms count as 2 seconds: 8192 / (2 * 1024) = 4.0. The unchanged transmit counter gives 0.
    net_speed_measure();
    // Over 2 s: divisor (whole seconds) * 1024.
    EXPECT_FLOAT_EQ(sys_rx_kbps_get(), 4.0f);
    EXPECT_EQ(sys_tx_kbps_get(), 0.0f);
    set_test_clock(nullptr);
}

TEST_F(Stats, CounterFileFailures) {
    EXPECT_EQ(net_if_bytes_read("eth0", true), -1);
    root.write("/sys/class/net/eth0/statistics/tx_bytes", "garbage\n");
    EXPECT_EQ(net_if_bytes_read("eth0", false), -1);
    root.write("/sys/class/net/eth0/statistics/tx_bytes", "1234\n");
    EXPECT_EQ(net_if_bytes_read("eth0", false), 1234);
}

// The console's texts as they are when they are valid UTF-8 (the Chinese ones too: a log read on
// a UTF-8 terminal or editor shows them), else "(not UTF-8)".
std::string checked_utf8(const std::string& text) {
    // Converting UTF-8 to itself changes nothing, but iconv returns -1 at an invalid or cut-off
    // sequence, which makes it a validity check.
    iconv_t cd = iconv_open("UTF-8", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no UTF-8 converter)";
    std::string in = text;
    // The spare room keeps a full output buffer from being mistaken for invalid text.
    std::string out(in.size() + 16, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    const size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    return done == static_cast<size_t>(-1) ? "(not UTF-8)" : text;
}

// Each missing source is reported at once, then once a minute with a count, and again at once
// after it came back and went missing anew.
TEST_F(Stats, MissingSourcesAreReportedInTheirOwnWordsAndBounded) {
    set_test_clock(stats_clock);
    const auto nothing = [] {};
    const auto passes = [&](int n) {
        for (int pass = 0; pass < n; ++pass) {
            cpu_usage_measure(nothing);
            net_speed_measure();
            mem_usage_measure();
        }
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The clock stands still, so only the first of the three passes may print.
    passes(3);
    std::string err = checked_utf8(testing::internal::GetCapturedStderr());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(occurrences(err, "Error opening /proc/stat: No such file or directory\n"), 1u) << err;
    EXPECT_EQ(occurrences(err, "fopen: No such file or directory\n"), 1u) << err;
    EXPECT_EQ(occurrences(err, "错误：无法打开网卡 eth0 的统计文件（请检查网卡名称是否正确）\n"),
              2u)
        << "the receive and transmit counters: " << err;
    EXPECT_EQ(out, "read net speed faild \r");

    // Passes two and three were held back; with the pass below they make the 3 failed reads in the
    // line.
    g_stats_clock_ms += 60000;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    passes(1);
    err = checked_utf8(testing::internal::GetCapturedStderr());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("Error opening /proc/stat: No such file or directory (3 failed reads since "
                       "the last line)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(out, "read net speed faild (3 failed reads since the last line) \r");

    root.write("/sys/class/net/eth1/statistics/rx_bytes", "garbage\n");
    root.write("/proc/stat", "cpu  100 0 100 700 100 0 0 0 0 0\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(net_if_bytes_read("eth1", true), -1);
    // This successful read ends the failure, so the next one is reported at once and without a
    // count, although the clock has not moved.
    cpu_usage_measure(nothing);
    std::remove((root.path() + "/proc/stat").c_str());
    cpu_usage_measure(nothing);
    err = checked_utf8(testing::internal::GetCapturedStderr());
    EXPECT_NE(err.find("错误：读取网卡 eth1 字节数失败\n"), std::string::npos) << err;
    EXPECT_NE(err.find("sys_stats: /proc/stat can be read again\n"), std::string::npos) << err;
    EXPECT_EQ(occurrences(err, "Error opening /proc/stat: No such file or directory\n"), 1u)
        << "missing anew: reported at once" << err;
    set_test_clock(nullptr);
}

}  // namespace
