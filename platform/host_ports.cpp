// The ports of host_paths.h: host::port, host::set_port and the table's places. A file of its own,
// so that only a program that reads a port links it (and judges the port settings at its start).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/host_paths.h"
#include "platform/port_settings.h"
#include "platform/port_table.h"

namespace host {
namespace {

std::mutex g_ports_lock;

// Never destroyed: detached threads may ask a port while exit destroys the statics.
std::map<int, int>& port_overrides() {
    static std::map<int, int>& ports = *new std::map<int, int>;
    return ports;
}

}  // namespace

int port_offset(int documented) {
    for (int i = 0; i < kPortTableSize; ++i)
        if (kPortTable[i] == documented) return i;
    return -1;
}

int port(int documented) {
    std::lock_guard<std::mutex> guard(g_ports_lock);
    auto& overrides = port_overrides();
    auto it = overrides.find(documented);
    if (it != overrides.end()) return it->second;
    const std::string name = "PEMO_PORT_" + std::to_string(documented);
    const char* own_text = std::getenv(name.c_str());
    const long own = port_setting_value(own_text);
    if (own > 0) return static_cast<int>(own);
    // Every program and tool refuses a bad setting at its start (port_settings_usable); one that
    // reads a port without that check passes it over and says so once.
    std::string problem = port_setting_problem(name, own_text);
    int actual = documented;
    if (const int offset = port_offset(documented); offset >= 0) {
        const char* base_text = std::getenv("PEMO_PORT_BASE");
        if (problem.empty()) problem = port_setting_problem("PEMO_PORT_BASE", base_text);
        if (const long base = port_base_value(base_text); base > 0)
            actual = static_cast<int>(base + offset);
    }
    static bool told = false;
    if (!problem.empty() && !told) {
        std::fprintf(stderr, "%s: passed over\n", problem.c_str());
        told = true;
    }
    return actual;
}

void set_port(int documented, int actual) {
    std::lock_guard<std::mutex> guard(g_ports_lock);
    port_overrides()[documented] = actual;
    std::string name = "PEMO_PORT_" + std::to_string(documented);
    setenv(name.c_str(), std::to_string(actual).c_str(), 1);
}

}  // namespace host
