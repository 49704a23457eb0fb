// A port setting's text, as anyone's environment may hold it: the rule takes only a number that
// reads back as the very same text, in range, and never reads past the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/port_settings.h"
#include "platform/port_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An environment's value ends at its first NUL.
    const std::string text = std::string(reinterpret_cast<const char*>(data), size).c_str();
    const long port = host::port_setting_value(text.c_str());
    const long base = host::port_base_value(text.c_str());
    if (port != -1 && (port < 1 || port > 65535 || std::to_string(port) != text)) std::abort();
    if (base != -1 && (base < 1 || base > host::kPortBaseMax || base != port)) std::abort();
    const std::string problem = host::port_setting_problem("PEMO_PORT_1000", text.c_str());
    if (problem.empty() != (port > 0 || text.empty())) std::abort();
    // The same text as port 2000's own setting beside a base of 27200 (port 1000 at 27200, 2000's
    // own place 27201 given up): a port on 27200 is refused as shared, any other good one is not.
    setenv("PEMO_PORT_BASE", "27200", 1);
    setenv("PEMO_PORT_2000", text.c_str(), 1);
    const std::vector<std::string> problems = host::port_setting_problems();
    const bool shared = port == 27200 || (port >= 27202 && port < 27200 + host::kPortTableSize);
    if (port > 0 && problems.empty() == shared) std::abort();
    if (port <= 0 && !text.empty() && problems.empty()) std::abort();
    unsetenv("PEMO_PORT_BASE");
    unsetenv("PEMO_PORT_2000");
    return 0;
}
