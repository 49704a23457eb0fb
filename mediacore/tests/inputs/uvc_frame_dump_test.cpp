// The camera frame dumps: below the device root, appended frame by frame, and never written
// through a link or into anything but a regular file.
#include "mediacore/inputs/uvc/uvc_frame_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;

TEST(UvcFrameDump, FramesAreAppendedBelowTheDeviceRoot) {
    SandboxRoot root;
    // Creates system/bin below the sandbox root, so the first dump finds its directory.
    root.write("system/bin/.keep", "");
    testing::internal::CaptureStdout();
    // Three bytes and then two leave five in the file, so the second call has to add to the first
    // one's data. The return value is the number of bytes written.
    EXPECT_EQ(uvc_save_one_frame_raw(reinterpret_cast<const uint8_t*>("abc"), 3), 3);
    EXPECT_EQ(uvc_save_one_frame_raw(reinterpret_cast<const uint8_t*>("de"), 2), 2);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("====dbg save1FrameRawData len:3\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("====dbg save1FrameRawData len:2\n"), std::string::npos) << printed;
    EXPECT_EQ(root.read("system/bin/test5.yuv"), "abcde");

    // Unlike the frame dump, uvc_dump_open empties an existing file: without that, "new" over "old
    // contents" would read back as "new contents".
    root.write("tmp/dump.bin", "old contents");
    FILE* file = uvc_dump_open("/tmp/dump.bin");
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    uvc_dump_close(file);
    EXPECT_EQ(root.read("tmp/dump.bin"), "new");
    uvc_dump_close(nullptr);
}

TEST(UvcFrameDump, ALinkOrAFifoAtThePathIsRefusedAndLeftAlone) {
    SandboxRoot root;
    root.write("system/bin/.keep", "");
    root.write("target.txt", "keep me");
    const std::string dump = root.path() + "/system/bin/test5.yuv";
    struct Case {
        const char* name;
        // A void function, because ASSERT_EQ returns from the function it stands in without a
        // value.
        void (*plant)(const std::string& at, const std::string& target);
    };
    const Case cases[] = {
        {"link",
         [](const std::string& at, const std::string& target) {
             ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
         }},
        {"fifo",
         [](const std::string& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // symlink and mkfifo both fail on a path that exists, so the link of the first case must
        // go before the second.
        unlink(dump.c_str());
        c.plant(dump, root.path() + "/target.txt");
        testing::internal::CaptureStdout();
        // A blocking open of a FIFO for writing waits for a reader, and none comes here, so the
        // refusal must also return promptly.
        EXPECT_EQ(uvc_save_one_frame_raw(reinterpret_cast<const uint8_t*>("x"), 1), -1);
        EXPECT_EQ(uvc_dump_open("/system/bin/test5.yuv"), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(root.read("target.txt"), "keep me");
    }
    unlink(dump.c_str());
}

}  // namespace
