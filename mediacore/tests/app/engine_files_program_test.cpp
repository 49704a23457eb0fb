// Every settings record, profile and list the running engine reads or writes, enumerated: the
// list below is checked against what the engine really opens in a sandbox (seen with inotify), and
// with a link to a file outside and with a FIFO at each of its names the engine answers its
// command port as usual, writes nothing through the link and names each refused file in its log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "platform/testing/opened_files.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::wait_until;

// The engine's own files of settings, profiles and lists, below the device root.
struct EngineFile {
    const char* path;
    const char* says;  // what the log says of a link or FIFO there, before ": not a regular file"
};
const EngineFile kEngineFiles[] = {
    {"tmp/commonsnsave0.sav", "settings file /tmp/commonsnsave0.sav refused"},
    {"tmp/commonsnDevInfo.sav", "settings file /tmp/commonsnDevInfo.sav refused"},
    {"tmp/commonsn/tmp/UserPref.sav", "settings file /tmp/commonsn/tmp/UserPref.sav refused"},
    {"run/media/udisk-mmcblk0p1/config/common.json",
     "run/media/udisk-mmcblk0p1/config/common.json refused"},
    {"tmp/encode_0.cfg", nullptr},  // replaced whole before each run reads it
    {"Stream.bin", "Stream.bin'"},  // "Can't open file for writing: '<root>/Stream.bin'"
};

// Files opened in the sandbox that hold no settings: the engine's program, logs and consoles, its
// instance lock (taken without following a link), the simulated devices and kernel files, the
// simulated logic's sound dumps and what the test itself writes.
bool other_file(const std::string& path) {
    const auto starts = [&](const char* head) { return path.rfind(head, 0) == 0; };
    const std::string output = "-output.txt";
    const bool is_output = path.size() >= output.size() &&
                           path.compare(path.size() - output.size(), output.size(), output) == 0;
    return testing_support::opened_file_holds_no_settings(path) || starts("mc-test") ||
           starts("tmp/logic-") || is_output;
}

engine_test::EngineOptions with_encoding() {
    engine_test::EngineOptions options;
    options.logic_peer = true;
    options.peer_rate = 30;
    return options;
}

bool engine_answers(int command_port) {
    engine_test::PanelLink link(command_port);
    LinkFrame frame{};
    std::string json;
    return wait_until(
        [&] {
            link.send_json(0xE1, 0x01, 0x01, "{}");
            return link.answer(frame, json);
        },
        std::chrono::seconds(60));
}

TEST(EngineFiles, TheListIsWhatTheRunningEngineOpens) {
    SandboxRoot root;
    root.write("tmp/.keep", "");
    root.write("run/media/udisk-mmcblk0p1/config/.keep", "");
    root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
    // A file that is not there is not opened: each one read is there, empty (a foreign record).
    for (const EngineFile& f : kEngineFiles)
        if (f.says && std::string(f.path) != "Stream.bin") root.write(f.path, "");
    testing_support::OpenedFiles opened(root.path());
    ASSERT_TRUE(opened.ok());
    const int command_port = testing_support::free_udp_port();
    engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port},
                                      with_encoding());
    ASSERT_EQ(engine.failure(), "");
    ASSERT_TRUE(engine_answers(command_port)) << engine.output();
    ASSERT_TRUE(wait_until([&] { return root.exists("Stream.bin"); }, std::chrono::seconds(90)))
        << engine.output();
    std::vector<std::string> listed;
    for (const EngineFile& f : kEngineFiles)
        listed.push_back(f.path);
    EXPECT_EQ(opened.against_list(listed, other_file, std::chrono::seconds(30)),
              std::vector<std::string>{});
}

// Both kinds at every name at once, one engine per kind: the engine answers as usual, every link's
// target stays as it was, and every file it reads names its refusal.
TEST(EngineFiles, ALinkOrAFifoAtEachNameNeitherHoldsTheEngineNorIsWrittenThrough) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        SandboxRoot root;
        testing_support::TempDir outside;
        std::vector<std::string> victims;
        for (const EngineFile& f : kEngineFiles) {
            const std::string at = root.write(f.path, "");  // its folders made
            ASSERT_EQ(unlink(at.c_str()), 0);
            const std::string victim = "outside bytes of " + std::string(f.path);
            victims.push_back(outside.write(std::to_string(victims.size()), victim));
            ASSERT_EQ(fifo ? mkfifo(at.c_str(), 0644) : symlink(victims.back().c_str(), at.c_str()),
                      0)
                << at;
        }
        const int command_port = testing_support::free_udp_port();
        engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port},
                                          with_encoding());
        ASSERT_EQ(engine.failure(), "");
        EXPECT_TRUE(engine_answers(command_port)) << engine.output();
        const auto said = [&](const std::string& text) {
            return (root.read("tmp/vaskolt.log") + engine.output()).find(text) != std::string::npos;
        };
        const std::string kind = fifo ? "(a FIFO)" : "(a link)";
        for (const EngineFile& f : kEngineFiles) {
            if (!f.says) continue;
            const std::string refusal = std::string(f.says) + ": not a regular file " + kind;
            EXPECT_TRUE(wait_until([&] { return said(refusal); }, std::chrono::seconds(90)))
                << f.path << "\n"
                << root.read("tmp/vaskolt.log") << engine.output();
        }
        EXPECT_TRUE(engine_answers(command_port)) << "still answering";
        // The stream file stops every encode run: the operator's story and the status say why.
        const std::string stopped =
            "encoding stopped: Stream.bin refused: not a regular file " + kind;
        EXPECT_TRUE(wait_until([&] {
            return root.read("tmp/appliance.log").find(stopped) != std::string::npos;
        })) << root.read("tmp/appliance.log");
        engine_test::PanelLink link(command_port);
        LinkFrame frame{};
        std::string status;
        EXPECT_TRUE(wait_until([&] {
            link.send_json(0xE1, 0x7F, 0x00, R"({"language":1})");
            return link.answer(frame, status) &&
                   status.find("Stream.bin refused") != std::string::npos;
        })) << status;
        for (size_t i = 0; i < victims.size(); ++i)
            EXPECT_EQ(outside.read(std::to_string(i)),
                      "outside bytes of " + std::string(kEngineFiles[i].path));
        EXPECT_TRUE(engine.running());
    }
}

// A link at each folder on the way, to a folder outside that holds the same names: the engine
// reads none of them and writes nothing there, and names each file it refused and why. Where the
// linked folder holds the engine's own instance lock (/tmp) it does not start, and says why.
TEST(EngineFiles, ALinkAtAFolderOnTheWayLeadsNowhereOutsideTheRoot) {
    std::vector<std::string> names;
    for (const EngineFile& f : kEngineFiles)
        names.push_back(f.path);
    for (const std::string& folder : testing_support::folders_on_the_way(names)) {
        SCOPED_TRACE(folder);
        SandboxRoot root;
        testing_support::TempDir outside;
        for (const EngineFile& f : kEngineFiles) {
            const std::string path = f.path;
            root.write(path.substr(0, path.rfind('/') + 1) + ".keep", "");
            if (path.rfind(folder + "/", 0) == 0)
                outside.write(path.substr(folder.size() + 1), "outside bytes of " + path);
        }
        root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        std::filesystem::remove_all(root.path() + "/" + folder);
        ASSERT_EQ(symlink(outside.path().c_str(), (root.path() + "/" + folder).c_str()), 0);
        const std::string before = testing_support::folder_listing(outside.path());
        const int command_port = testing_support::free_udp_port();
        engine_test::EngineOptions options;
        options.bare_root = true;
        engine_test::EngineProgram engine(root, {testing_support::free_tcp_port(), command_port},
                                          options);
        ASSERT_EQ(engine.failure(), "");
        const std::string why = "/" + folder + " on its way is a link";
        const auto said = [&](const std::string& text) {
            return (engine.output() + (folder == "tmp" ? "" : root.read("tmp/vaskolt.log")))
                       .find(text) != std::string::npos;
        };
        if (folder == "tmp") {
            EXPECT_TRUE(wait_until([&] { return !engine.running(); }, std::chrono::seconds(60)));
            EXPECT_TRUE(said(why)) << engine.output();
        } else {
            EXPECT_TRUE(engine_answers(command_port)) << engine.output();
            for (const EngineFile& f : kEngineFiles) {
                if (!f.says || std::string(f.path).rfind(folder + "/", 0) != 0) continue;
                const std::string refusal =
                    std::string(f.says) + ": leaves the device root (" + why + ")";
                EXPECT_TRUE(wait_until([&] { return said(refusal); }, std::chrono::seconds(90)))
                    << refusal << "\n"
                    << root.read("tmp/vaskolt.log") << engine.output();
            }
            EXPECT_TRUE(engine.running());
        }
        engine.stop();
        EXPECT_EQ(testing_support::folder_listing(outside.path()), before);
    }
}

}  // namespace
