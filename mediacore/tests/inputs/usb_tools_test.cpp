// The fake USB devices of scripts/fake-usb.sh, seen through uvc_probe and uac_capture.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::build_dir;
using testing_support::ChildProcess;
using testing_support::TempDir;

std::string source_top() {
    return testing_support::source_dir();
}

// Runs one program to its end in the fake device folder and returns its output. A failed start
// returns an empty string and leaves `*status` untouched, which is why the test starts it at -1.
std::string run(const TempDir& root, const std::vector<std::string>& argv, int* status) {
    ChildProcess p;
    // Counts across calls, so each run logs to a file of its own: run1.log, run2.log and so on.
    static int runs = 0;
    const std::string log = root.path() + "/run" + std::to_string(++runs) + ".log";
    if (!p.start(argv, {{"PEMO_DEVICE_ROOT", root.path()}}, log)) return "";
    *status = p.wait_exit(std::chrono::seconds(120));
    return p.output();
}

TEST(UsbTools, ProbeAndCaptureFakeDevices) {
    TempDir root;
    int status = -1;
    const std::string script = source_top() + "/scripts/fake-usb.sh";
    run(root,
        {script, "plug-camera", root.path(), "4", "--size", "1280x720", "--fps", "30", "--seconds",
         "1"},
        &status);
    ASSERT_EQ(status, 0);
    std::string out = run(root, {build_dir() + "/bin/uvc_probe", "--capture", "2", "4"}, &status);
    EXPECT_NE(out.find("chosen H264 1280x720@30.00"), std::string::npos) << out;
    EXPECT_NE(out.find("frames "), std::string::npos) << out;
    // The newline ties the refused text to a count of exactly zero at the end of its line.
    EXPECT_EQ(out.find("frames 0\n"), std::string::npos) << out;
    EXPECT_EQ(status, 0);
    // Nothing was plugged as camera 5, so only the message is checked; 128 must also give a
    // failing exit status.
    out = run(root, {build_dir() + "/bin/uvc_probe", "5"}, &status);
    EXPECT_NE(out.find("no mode"), std::string::npos) << out;
    out = run(root, {build_dir() + "/bin/uvc_probe", "128"}, &status);
    EXPECT_NE(status, 0);

    run(root, {script, "plug-mic", root.path(), "2", "--seconds", "1"}, &status);
    ASSERT_EQ(status, 0);
    out = run(root, {build_dir() + "/bin/uac_capture", "--seconds", "2", "2"}, &status);
    EXPECT_NE(out.find("pcm_bytes="), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
    run(root, {script, "unplug", root.path(), "mic", "2"}, &status);
    // With the microphone gone the tool must still print its totals, both zero.
    out = run(root, {build_dir() + "/bin/uac_capture", "--seconds", "1", "2"}, &status);
    EXPECT_NE(out.find("pcm_bytes=0 aac_frames=0"), std::string::npos) << out;
}

}  // namespace
