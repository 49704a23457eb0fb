/*
 * Runs one supervisor in its own temporary directory and reads its state back from its console
 * output. The constructor fixes the names, ports and settings. A test then puts programs into the
 * run's bin directory and may change settings, and only after that calls the start, because the
 * child gets the settings as they stand at that moment. The destructor ends whatever still runs
 * under this run's device root.
 */
#include "supervised_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "wardend/own_processes.h"

namespace testing_support {

namespace {

// Draws again until the port differs from `other`, since the two listeners cannot share one.
int distinct_tcp_port(int other) {
    for (;;) {
        int port = free_tcp_port();
        if (port != other) return port;
    }
}

// A console line that begins with `text`.
bool has_line(const std::string& out, const std::string& text) {
    // A hit in mid-line is passed over and the search resumes one character on, so a later line
    // that does begin with `text` is still found.
    for (size_t pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1))
        if (pos == 0 || out[pos - 1] == '\n' || out[pos - 1] == '\r') return true;
    return false;
}

}  // namespace

std::string built_program(const std::string& name) {
    return build_dir() + "/bin/" + name;
}

SupervisedRun::SupervisedRun()
    : root_(dir_.path() + "/root"),
      engine_name_(unique_program_name("wdeng")),
      panel_name_(unique_program_name("wdpnl")),
      engine_port_(free_tcp_port()),
      panel_port_(distinct_tcp_port(engine_port_)) {
    become_subreaper();
    std::filesystem::create_directories(root_ + "/tmp");
    std::filesystem::create_directories(bin_dir());
    const char* path = std::getenv("PATH");
    // The run's bin directory comes first in PATH, so a program placed there wins over one of the
    // same name elsewhere.
    env_ = {
        {"PATH", bin_dir() + ":" + (path ? path : "/usr/bin:/bin")},
        {"PEMO_DEVICE_ROOT", root_},
        {"PEMO_PORT_9999", std::to_string(engine_port_)},
        {"PEMO_PORT_9998", std::to_string(panel_port_)},
        {"PEMO_ENGINE_PROGRAM", engine_name_},
        {"PEMO_PANEL_PROGRAM", panel_name_},
        // Every other port the programs may open, so that runs never meet.
        {"PEMO_PORT_1000", std::to_string(free_udp_port())},
        {"PEMO_PORT_2000", std::to_string(free_udp_port())},
        {"PEMO_PORT_10000", std::to_string(free_udp_port())},
        {"PEMO_PORT_1259", std::to_string(free_udp_port())},
        {"PEMO_PORT_8099", std::to_string(free_tcp_port())},
    };
}

// The supervisor goes first, or it would start the killed programs again. Names alone do not pick
// the victims: two runs may share them after use_program_names, so the device root must match too.
SupervisedRun::~SupervisedRun() {
    wardend_.stop();
    // A start command that wardend had under way may still bring a program up: look twice more.
    for (int round = 0; round < 3; ++round) {
        for (const auto& name : {engine_name_, panel_name_})
            for (pid_t pid : pids_named(name))
                if (process_device_root(pid) == root_) kill_and_reap(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Files already placed in the bin directory keep their old names, so call this before adding
// programs.
void SupervisedRun::use_program_names(const std::string& engine, const std::string& panel) {
    engine_name_ = engine;
    panel_name_ = panel;
    set_env("PEMO_ENGINE_PROGRAM", engine);
    set_env("PEMO_PANEL_PROGRAM", panel);
}

void SupervisedRun::set_env(const std::string& name, const std::string& value) {
    for (auto& kv : env_) {
        if (kv.first == name) {
            kv.second = value;
            return;
        }
    }
    env_.emplace_back(name, value);
}

void SupervisedRun::link_program(const std::string& name, const std::string& target) {
    std::string link = bin_dir() + "/" + name;
    // symlink fails when the name exists, so an earlier program of that name is removed first.
    unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) != 0) std::perror("symlink");
}

void SupervisedRun::silent_program(const std::string& name) {
    std::string path = dir_.write("bin/" + name, "#!/bin/sh\nwhile :; do sleep 1; done\n");
    chmod(path.c_str(), 0755);
}

void SupervisedRun::beating_program(const std::string& name, int port) {
    // /dev/tcp is a bash redirection, hence not plain sh. The script exits with 1 if it cannot
    // connect, and ends when a write fails.
    std::string path = dir_.write(
        "bin/" + name, "#!/bin/bash\nexec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
                           " || exit 1\nwhile printf Hello >&3; do sleep 1; done\n");
    chmod(path.c_str(), 0755);
}

bool SupervisedRun::start() {
    if (!wardend_.start({built_program("wardend")}, env(), dir_.path() + "/wardend.log", root_))
        return false;
    // "bind and listen success" also occurs inside the "xerlo" message, so a plain search would
    // take one listener for both; has_line counts only line starts.
    return wait_until(
        [&] {
            const std::string out = output();
            return has_line(out, "xerlo bind and listen success") &&
                   has_line(out, "bind and listen success");
        },
        std::chrono::seconds(5));
}

bool SupervisedRun::output_has(const std::string& text) const {
    return output().find(text) != std::string::npos;
}

std::vector<TickLine> SupervisedRun::ticks() const {
    std::vector<TickLine> result;
    const std::string out = output();
    const std::string key = "giTimeOut=";
    // The key's "=" keeps "giTimeOut_xerlo=" from matching as a tick of its own. "giTimeOut=3
    // giTimeOut_xerlo=4" gives {3, 4}; a line with only the first number is dropped.
    for (size_t pos = out.find(key); pos != std::string::npos; pos = out.find(key, pos + 1)) {
        TickLine line{};
        if (std::sscanf(out.c_str() + pos, "giTimeOut=%d giTimeOut_xerlo=%d", &line.engine,
                        &line.panel) == 2)
            result.push_back(line);
    }
    return result;
}

// Started by full path, so the program must already be in the bin directory.
bool SupervisedRun::start_program(ChildProcess& child, const std::string& name) {
    return child.start({bin_dir() + "/" + name}, env(), dir_.path() + "/" + name + ".log", root_);
}

}  // namespace testing_support
