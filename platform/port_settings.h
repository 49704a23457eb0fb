// The one rule for the port settings (host_paths.h): PEMO_PORT_BASE and PEMO_PORT_<n> for each port
// of the table (port_table.h). Every program and every tool that reads a port judges them at its
// start with it, and scripts/run.sh asks the tool port_settings, so that all of them take or refuse
// the same texts. A setting that is not a port is refused by its name rather than passed over: the
// documented or base port it would fall back to may be another appliance's.
//
// A port is digits without a leading zero (no sign, no blank; a shell reads 01000 as octal), 1 to
// 65535; a base the same, 1 to kPortBaseMax. An empty setting counts as unset.
#pragma once

#include <string>
#include <vector>

namespace host {

// The port of a single port setting's text, -1 when it is not one (nullptr and "" too).
long port_setting_value(const char* text);
// The base of PEMO_PORT_BASE's text, -1 when it is not one (nullptr and "" too).
long port_base_value(const char* text);

// What is wrong with setting `name` holding `text` (PEMO_PORT_BASE judged as a base, any other as
// a port): "NAME=TEXT is not a port (1-65535)"; "" when it is fine, unset or empty.
std::string port_setting_problem(const std::string& name, const char* text);

// Every setting of this process's environment that the rule refuses: PEMO_PORT_BASE first, then
// the table's ports in its order; then every two ports of the table that the settings put on one
// port, by the settings behind each ("PEMO_PORT_1000=27201 and PEMO_PORT_BASE=27200 give ports
// 1000 and 2000 one port (27201)"; a port no setting moves is "the documented port 2000").
std::vector<std::string> port_setting_problems();

// The check at the start of a program or tool: true when every port setting is fine; else false
// after one line "PROGRAM: <problem>" on standard error for each bad setting. The caller then ends
// with exit status 2.
bool port_settings_usable(const char* program);

}  // namespace host
