// Where the programs find the device's files and ports.
//
// On the device every absolute path is used as it stands and every port is the documented one. Off
// the device (a developer's machine, CI) the same code runs inside a sandbox: absolute device paths
// resolve below a device root and ports can be moved, so that nothing touches the host and parallel
// tests do not collide.
//
// Being the device is declared by the device's own build (the CMake option APPLIANCE_DEVICE), never
// inferred from a missing setting: any other build is off the device whatever its settings say, and
// there a program without a device root of its own refuses to start (device_root.h).
//
// Settings (environment):
//   PEMO_DEVICE_ROOT   folder that stands for "/" (default "/": the device's own root, which only
//                      the device's build takes)
//   PEMO_PORT_<n>      the port that replaces documented port <n> (e.g. PEMO_PORT_9999=21000)
//   PEMO_PORT_BASE     moves every port of the port table at once (port_table.h)
// Which texts these two take is one rule, port_settings.h; an empty setting counts as unset.
#pragma once

#include <string>

namespace host {

// The device root; "/" on the device. A copy, so a test that changes the root cannot pull the
// text from under a thread that is reading it.
std::string device_root();
// Changes the device root for this process (tests); also exported to child processes.
void set_device_root(const std::string& root);
// True only in the device's build with the device root "/": the programs run on the device itself.
bool on_device();

// An absolute device path resolved below the device root ("/dev/mem" -> "<root>/dev/mem").
std::string device_path(const std::string& absolute);

// The path a program writes an output file named `name` to. On the device the working folder is
// "/", so a relative name is used as it stands there; off the device a relative name lands below
// the device root instead of in whatever folder the program was started from. Absolute names are
// used as given.
std::string output_path(const std::string& name);

// Off the device: makes the device folder `absolute` (and every missing parent) below the device
// root, as the device has it, so that the programs can write into it. On the device nothing is
// made (a missing SD card folder means there is no card). True when the folder exists afterwards;
// else false with the reason in `error` (when given).
bool ensure_device_folder(const std::string& absolute, std::string* error = nullptr);

// The port that stands for a documented port number: its own setting, else the base plus its place
// in the table, else the documented one. A bad setting is passed over here (said once); the
// programs and tools refuse it at their start.
int port(int documented);
// Moves a documented port for this process and its children (tests).
void set_port(int documented, int actual);

}  // namespace host
