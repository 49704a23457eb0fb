// System statistics for the cloud status report: CPU load, eth0 receive and transmit rates
// (measured by the statistics thread, about every 4 s) and memory use (measured when asked).
//
// Files are read below the device root: /proc/stat, /proc/meminfo and
// /sys/class/net/<interface>/statistics/{rx,tx}_bytes. The thread writes each result as one
// atomic word; the main thread reads them with no lock.
#pragma once

#include <cstdint>
#include <functional>

// Starts the statistics thread once.
void sys_stats_start();

// A source that cannot be read is reported when it goes missing, then at most once a minute with
// the count of failed reads, and once more when it can be read again; the values fall back
// meanwhile. The reports: on standard error "Error opening /proc/stat" and "fopen" (for
// /proc/meminfo) with the system's reason, and the counter files' two Chinese texts in UTF-8; on
// standard output "read net speed faild" when the rates cannot be measured.
//
// One counter file; -1 on failure.
long long net_if_bytes_read(const char* interface, bool receive);
// Measures both eth0 rates against the previous call (the first call only stores the counters and
// reports 0). When a counter cannot be read it leaves the rates.
void net_speed_measure();
// CPU load between two reads of /proc/stat with `between` run in between (the thread sleeps 1 s
// there): 50 when the first read fails, 60 when the second does.
int cpu_usage_measure(const std::function<void()>& between);
int cpu_usage_measure();
// Memory use in percent from /proc/meminfo; 50 when it cannot be read or MemTotal is 0.
int mem_usage_measure();

int sys_cpu_load_get();
float sys_rx_kbps_get();
float sys_tx_kbps_get();
// Back to the start-up state (tests).
void sys_stats_reset();
