#include "platform/port_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/port_table.h"

namespace host {
namespace {

// Digits without a leading zero, `low` to `high`; else -1. At most five digits are read, so no
// text overflows the number.
long digits_in_range(const char* text, long low, long high) {
    if (text == nullptr) return -1;
    const size_t length = std::strlen(text);
    if (length == 0 || length > 5 || text[0] == '0') return -1;
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high ? value : -1;
}

constexpr const char* kBaseName = "PEMO_PORT_BASE";

// Where the settings put one port of the table, and what put it there.
struct Placed {
    int documented;
    long actual;
    std::string by;  // "PEMO_PORT_1000=27201", "PEMO_PORT_BASE=27200" or "" (the documented port)
};

std::vector<Placed> placed_ports() {
    const char* base_text = std::getenv(kBaseName);
    const long base = port_base_value(base_text);
    std::vector<Placed> ports;
    for (int offset = 0; offset < kPortTableSize; ++offset) {
        const int documented = kPortTable[offset];
        const std::string name = "PEMO_PORT_" + std::to_string(documented);
        const char* own_text = std::getenv(name.c_str());
        if (const long own = port_setting_value(own_text); own > 0)
            ports.push_back({documented, own, name + "=" + own_text});
        else if (base > 0)
            ports.push_back({documented, base + offset, std::string(kBaseName) + "=" + base_text});
        else
            ports.push_back({documented, documented, ""});
    }
    return ports;
}

std::string placed_by(const Placed& p) {
    return p.by.empty() ? "the documented port " + std::to_string(p.documented) : p.by;
}

// Two ports of the table on one number: the second program or socket to open it would fail, or
// a program would run without one of its ports. Each pair is named by the settings behind it.
void add_shared_ports(std::vector<std::string>& problems) {
    const std::vector<Placed> ports = placed_ports();
    for (size_t i = 0; i < ports.size(); ++i)
        for (size_t j = i + 1; j < ports.size(); ++j) {
            if (ports[i].actual != ports[j].actual) continue;
            problems.push_back(placed_by(ports[i]) + " and " + placed_by(ports[j]) +
                               " give ports " + std::to_string(ports[i].documented) + " and " +
                               std::to_string(ports[j].documented) + " one port (" +
                               std::to_string(ports[i].actual) + ")");
        }
}

}  // namespace

long port_setting_value(const char* text) {
    return digits_in_range(text, 1, 65535);
}

long port_base_value(const char* text) {
    return digits_in_range(text, 1, kPortBaseMax);
}

std::string port_setting_problem(const std::string& name, const char* text) {
    if (text == nullptr || *text == '\0') return "";
    const bool base = name == kBaseName;
    if ((base ? port_base_value(text) : port_setting_value(text)) > 0) return "";
    return name + "=" + text + (base ? " is not a port base (1-" : " is not a port (1-") +
           std::to_string(base ? kPortBaseMax : 65535) + ")";
}

std::vector<std::string> port_setting_problems() {
    std::vector<std::string> problems;
    std::vector<std::string> names = {kBaseName};
    for (int documented : kPortTable)
        names.push_back("PEMO_PORT_" + std::to_string(documented));
    for (const std::string& name : names) {
        std::string problem = port_setting_problem(name, std::getenv(name.c_str()));
        if (!problem.empty()) problems.push_back(std::move(problem));
    }
    add_shared_ports(problems);
    return problems;
}

bool port_settings_usable(const char* program) {
    const std::vector<std::string> problems = port_setting_problems();
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    return problems.empty();
}

}  // namespace host
