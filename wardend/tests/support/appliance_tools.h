// What the appliance tests look at: the tools' answers (run with a run's ports and device root),
// values in those answers, and files that grow while an output runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "supervised_run.h"

namespace testing_support {

// What a shell command line prints (standard output and error).
std::string shell_output(const std::string& line);
std::string env_value(const SupervisedRun& run, const std::string& name);
// A tool's output (standard output and error), run with the run's ports and device root (and its
// clock, where the run sets it).
std::string tool(const SupervisedRun& run, const std::string& command);
// One request to a program's UDP port (`port`: the setting that names it, "PEMO_PORT_1000"),
// answered in-process, as the tools ask but without their start-up and their quiet time after the
// answer: the first answer's payload text (a bare acknowledgement passed over), "" when none came
// within `wait_ms`. `sent` runs once the request is out, before its answer is awaited.
std::string link_ask(const SupervisedRun& run, const char* port, uint8_t cmd, uint8_t d0,
                     uint8_t d1, const std::string& json, int wait_ms,
                     const std::function<void()>& sent = nullptr);
// The JSON text of a program's JSON answer (link_ask's), without the trailer byte behind it; ""
// for none.
std::string json_text(const std::string& payload);
// What the engine runs, as `mediacore_cmd status` prints it: the "text" of the engine's status
// answer (E1 7F 00, its JSON text); "" when it is not readable.
std::string status_text(const std::string& json);
// The engine's status text, asked in-process as `mediacore_cmd status` asks it.
std::string engine_status_text(const SupervisedRun& run);
// `json` in single quotes for a tool's command line.
std::string quoted(const std::string& json);
// A switch or a number in an answer, as the engine ("true", "12") or the remote (true, 12) gives
// it: -1 when the key is missing.
long answer_value(const std::string& text, const std::string& key);
std::string file_text(const std::string& path);
// A text value in an answer ("key":"value"): "" when the key is missing.
std::string text_member(const std::string& answer, const std::string& key);

struct FileMark {
    off_t size = -1;
    struct timespec mtime {};
};
FileMark mark_of(const std::string& path);
// nginx records a stream while it is published: written after `since` and still growing.
bool published_after(const std::string& flv, const FileMark& since);

// A device root as the appliance tests run it: the codec device, a light programme (1280 x 720 at
// 30) in the engine's settings and a USB disk to record on, as scripts/fake-usb.sh plugs it.
// Without the codec device the engine starts but encodes nothing.
bool appliance_root_prepare(const std::string& root, bool with_codec = true);

// scripts/run.sh with the run's settings: its ports, its device root, the programs under the run's
// own names, what the test build holds (nothing is built). Its output goes to `log`. With
// `silent`, both programs are scripts that only loop (for what concerns only the supervisor).
bool run_script_start(SupervisedRun& run, ChildProcess& script, const std::string& log,
                      const std::vector<std::string>& args = {}, bool silent = false);
// The supervisor the script runs, from its lock file; 0 when none holds it.
pid_t run_script_supervisor(const SupervisedRun& run);
// run.sh started and waited for as a person waits: "appliance running", then the engine and the
// control program answering, on the programme the device root holds. False when any of it did
// not come.
bool run_script_answering(SupervisedRun& run, ChildProcess& script, const std::string& log);
// run.sh started and waited for as a person waits: "appliance running", then the engine and the
// control program answering (the supervisor starts them some 10 s after itself); then the light
// programme (1280 x 720 at 30) set through the remote. False when any of it did not come.
bool run_script_up(SupervisedRun& run, ChildProcess& script, const std::string& log);
// However a test ended: the script stopped as a person stops it (SIGTERM), then any supervisor it
// left.
void run_script_down(SupervisedRun& run, ChildProcess& script);

}  // namespace testing_support
