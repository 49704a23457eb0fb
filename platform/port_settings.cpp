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
    return problems;
}

bool port_settings_usable(const char* program) {
    const std::vector<std::string> problems = port_setting_problems();
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    return problems.empty();
}

}  // namespace host
