// kit_encode end to end: the pattern through the codec device into a file that ffprobe reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace {

// Starts the built kit_encode as a child process inside a temporary device root and lets ffprobe
// judge the file it wrote. The fixture's encode returns the exit status and keeps the child's text
// in output, which explains a failed assertion or is searched for the reason of a refusal. The run
// helper collects what ffprobe prints. A test that expects a stream has to create /dev/hwcodecIP
// below the root before it calls encode.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    // A pipe that could not be opened leaves p null, so the loop is skipped and the result is an
    // empty string.
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (p) pclose(p);
    return out;
}

struct KitEncode : ::testing::Test {
    testing_support::TempDir root;
    // Exit status of kit_encode with `args` in the device root `device_root`.
    int encode(const std::vector<std::string>& args, const std::string& device_root) {
        std::vector<std::string> argv = {testing_support::build_dir() + "/bin/kit_encode"};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::ChildProcess child;
        // A program that can't be started gives -1 and leaves output as the previous call set it.
        if (!child.start(argv, {{"PEMO_DEVICE_ROOT", device_root}}, root.path() + "/log.txt"))
            return -1;
        const int status = child.wait_exit(std::chrono::seconds(120));
        output = child.output();
        return status;
    }
    std::string output;
};

TEST_F(KitEncode, AvcFileHasTheSizeFramesAndKeyPictures) {
    root.write("/dev/hwcodecIP", "");
    const std::string file = root.path() + "/out.264";
    ASSERT_EQ(encode({"--codec", "avc", "--size", "1280x720", "--fps", "60", "--frames", "120",
                      "--gop", "60", "-o", file},
                     root.path()),
              0)
        << output;
    EXPECT_EQ(run("ffprobe -v error -count_frames -show_entries "
                  "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                  file + "'"),
              "h264,1280,720,120\n");
    // ffprobe prints one value per picture, so counting the lines that aren't empty numbers the
    // pictures from 0.
    std::istringstream keys(
        run("ffprobe -v error -select_streams v:0 -show_entries "
            "frame=key_frame -of csv=p=0 '" +
            file + "'"));
    std::vector<int> key_frames;
    std::string line;
    int index = 0;
    while (std::getline(keys, line)) {
        if (line.empty()) continue;  // side-data lines of the first picture
        if (line[0] == '1') key_frames.push_back(index);
        ++index;
    }
    // 120 pictures in groups of 60 start at 0 and 60; the next start would be 120, one past the
    // last picture.
    EXPECT_EQ(key_frames, (std::vector<int>{0, 60}));
}

TEST_F(KitEncode, HevcFileIsReadAsHevc) {
    root.write("/dev/hwcodecIP", "");
    const std::string file = root.path() + "/out.265";
    ASSERT_EQ(encode({"--codec", "hevc", "--size", "640x360", "--fps", "30", "--frames", "20",
                      "--gop", "10", "-o", file},
                     root.path()),
              0)
        << output;
    EXPECT_EQ(run("ffprobe -v error -count_frames -show_entries "
                  "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
                  file + "'"),
              "hevc,640,360,20\n");
}

TEST_F(KitEncode, RefusedWithoutTheDeviceOrWithBadOptions) {
    const std::string file = root.path() + "/out.264";
    const std::vector<std::string> args = {"--codec",  "avc", "--size", "640x360", "--fps", "30",
                                           "--frames", "3",   "--gop",  "10",      "-o",    file};
    EXPECT_NE(encode(args, root.path()), 0);  // no dev/hwcodecIP
    EXPECT_NE(output.find("Can't find dma allocator (trying to use /dev/hwcodecIP)"),
              std::string::npos);
    root.write("/dev/hwcodecIP", "");
    // Same arguments as before, and the device file now exists below the temporary root, but the
    // root handed over is the host's own.
    EXPECT_NE(encode(args, "/"), 0);  // never the real device
    // Both calls use the root that has the device file, so its absence can no longer be the cause
    // of the refusal.
    EXPECT_NE(encode({"--codec", "vp9", "-o", file}, root.path()), 0);
    EXPECT_NE(encode({"--codec", "avc", "--size", "10x10", "-o", file}, root.path()), 0);
}

}  // namespace
