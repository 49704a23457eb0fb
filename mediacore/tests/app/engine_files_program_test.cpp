// Every settings record, profile and list the running engine reads or writes, enumerated: the
// list below is checked against what the engine really opens in a sandbox (seen with inotify), and
// with a link to a file outside and with a FIFO at each of its names the engine answers its
// command port as usual, writes nothing through the link and names each refused file in its log.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mediacore/tests/support/engine_link.h"
#include "mediacore/tests/support/engine_program.h"
#include "mediacore/tests/support/engine_session.h"
#include "mediacore/tests/support/test_media.h"
#include "platform/testing/nginx_rtmp.h"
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

// Every touch of the files and folders below `folder` (an open, a folder scan, a write, a file
// made or removed), seen with inotify on each folder there: "<name> <event>" a line.
class Touches {
  public:
    explicit Touches(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        const uint32_t mask =
            IN_OPEN | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        // Listed before any watch: the listing's own folder opens are not the engine's.
        std::vector<std::string> folders{folder};
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_directory(error)) folders.push_back(it->path().string());
        for (const std::string& f : folders)
            inotify_add_watch(fd_, f.c_str(), mask);
    }
    ~Touches() { ::close(fd_); }
    Touches(const Touches&) = delete;
    Touches& operator=(const Touches&) = delete;

    // What was touched so far, leaving out the files named in `ignored`.
    std::string seen(const std::vector<std::string>& ignored) {
        alignas(inotify_event) char buffer[8192];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const std::string name = e->len ? e->name : "<folder>";
                bool skip = false;
                for (const std::string& i : ignored)
                    skip = skip || name == i;
                if (!skip) seen_ += name + " " + std::to_string(e->mask) + "\n";
            }
        }
        return seen_;
    }

  private:
    int fd_;
    std::string seen_;
};

std::string status_of(const engine_test::EngineSession& session) {
    return testing_support::run_capture(testing_support::build_dir() +
                                        "/bin/mediacore_cmd --port " +
                                        std::to_string(session.command_port()) + " status 2>&1");
}

// A folder on the way to a file the engine makes, writes, removes or scans while it pushes and
// records, made a link to an outside folder that holds what the sandbox had there.
struct LinkedFolder {
    const char* folder;
    // What a record start answers, the status and the story say; nullptr: the recording runs,
    // its file below the root.
    const char* refusal;
    enum Runs {
        Pushes,           // the programme is encoded and pushed
        SettingsRefused,  // the SD card's settings folder is on the way too: saves are refused
        NoPictures,       // nothing is encoded
    } runs;
};

#define LEAVES "the way to the record folder leaves the device root "
const LinkedFolder kLinkedFolders[] = {
    // The recording's folder and file, made and written.
    {"run/media/udisk-sda1/pemo-dax/record",
     LEAVES "(/run/media/udisk-sda1/pemo-dax/record is a link)", LinkedFolder::Pushes},
    {"run/media/udisk-sda1/pemo-dax",
     LEAVES "(/run/media/udisk-sda1/pemo-dax on its way is a link)", LinkedFolder::Pushes},
    // The disk's mount folder, measured; the mount table and block devices, scanned.
    {"run/media/udisk-sda1", LEAVES "(/run/media/udisk-sda1 is a link)", LinkedFolder::Pushes},
    {"run/media", LEAVES "(/run/media/udisk-sda1: /run/media on its way is a link)",
     LinkedFolder::SettingsRefused},
    {"run", LEAVES "(/run/media/udisk-sda1: /run on its way is a link)",
     LinkedFolder::SettingsRefused},
    {"etc", LEAVES "(/etc/mtab: /etc on its way is a link)", LinkedFolder::Pushes},
    {"sys/block", LEAVES "(/sys/block is a link)", LinkedFolder::Pushes},
    {"sys", LEAVES "(/sys/block: /sys on its way is a link)", LinkedFolder::Pushes},
    // The /dev/mem stand-in, made and written by the engine and the simulated logic.
    {"dev", "encode channel 0 does not run", LinkedFolder::NoPictures},
    // Scans of sound cards, USB cameras and NDI sources: the recording runs without them.
    {"proc/asound", nullptr, LinkedFolder::Pushes},
    {"proc", nullptr, LinkedFolder::Pushes},
    {"sys/bus/usb/devices", nullptr, LinkedFolder::Pushes},
    {"sys/bus/usb", nullptr, LinkedFolder::Pushes},
    {"sys/bus", nullptr, LinkedFolder::Pushes},
    {"var/ndi/sources", nullptr, LinkedFolder::Pushes},
    {"var/ndi", nullptr, LinkedFolder::Pushes},
    {"var", nullptr, LinkedFolder::Pushes},
};
#undef LEAVES

// What the scans would find: a USB microphone, a USB camera, an NDI source.
void plant_scanned_files(const SandboxRoot& root) {
    root.write("proc/asound/cards", " 1 [Device         ]: USB-Audio - USB Audio Device\n");
    root.write("proc/asound/card1/stream0",
               "USB Audio Device at usb-1-1, full speed : USB Audio\n");
    root.write("proc/asound/card1/pcm0c/info", "");
    root.write("sys/bus/usb/devices/1-1/video4linux/video0/name", "camera\n");
    root.write("sys/bus/usb/devices/usb1/manufacturer", "maker\n");
    root.write("var/ndi/sources/studio/name", "STUDIO (cam)\n");
}

// While the engine pushes to nginx-rtmp and records, each folder on the way to each of its
// files is a link to an outside folder in turn: nothing outside is opened, scanned, made, written
// or removed; a recording that would land outside is refused with the name that led out, in the
// answer, the status and the story; one that runs writes its file below the root.
TEST(EngineFiles, ALinkOnTheWayOfARecordingOrAScanLeadsNothingOutsideTheRoot) {
    testing_support::NginxRtmp nginx;
    if (!nginx.start()) GTEST_SKIP() << "nginx with the RTMP module is not available";
    for (const LinkedFolder& member : kLinkedFolders) {
        const std::string folder = member.folder;
        SCOPED_TRACE(folder);
        SandboxRoot root;
        testing_support::TempDir outside;
        std::string before;
        std::unique_ptr<Touches> touches;
        engine_test::EngineSession session(root);
        session.before_engine([&] {
            // What the engine program's fixture writes, written first so that nothing of the
            // test itself goes through the link.
            root.write("tmp/.keep", "");
            root.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
            root.write("dev/hwcodecIP", "");
            plant_scanned_files(root);
            const std::string inside = root.path() + "/" + folder;
            std::filesystem::create_directories(inside);
            std::filesystem::copy(inside, outside.path(), std::filesystem::copy_options::recursive);
            std::filesystem::remove_all(inside);
            ASSERT_EQ(symlink(outside.path().c_str(), inside.c_str()), 0);
            before = testing_support::folder_listing(outside.path());
            touches = std::make_unique<Touches>(outside.path());
        });
        engine_test::EngineOptions options;
        options.bare_root = true;
        ASSERT_EQ(session.start(R"({"wight":640,"height":360,"fps":30,"BitRate":2048})", options),
                  "");
        const std::string settings = engine_test::programme_only_record_settings(640, 360, 30);
        std::string stream = folder;
        std::replace(stream.begin(), stream.end(), '/', '-');
        if (member.runs == LinkedFolder::SettingsRefused) {
            EXPECT_NE(session.ask(0xE0, 0x08, 0x02, settings).find(R"("msg":"save failed")"),
                      std::string::npos)
                << session.json();
            // The programme encodes on the settings it started with (a loaded machine takes a
            // while): the record start is then refused for the way to its folder alone.
            EXPECT_TRUE(wait_until(
                [&] {
                    return session.ask(0xE1, 0x7F, 0x00, R"({"language":1})")
                               .find(R"("encoding":true)") != std::string::npos;
                },
                std::chrono::seconds(90)))
                << session.engine().output();
        } else if (member.runs == LinkedFolder::NoPictures) {
            const std::string answer =
                session.ask(0xE0, 0x08, 0x02, settings, std::chrono::seconds(90));
            EXPECT_NE(answer.find(R"("msg":"encoder failed: )"), std::string::npos)
                << answer << "\n"
                << session.engine().output();
            EXPECT_TRUE(wait_until([&] {
                return session.engine().output().find(
                           "/dev/mem: it leaves the device root (/dev on its way is a link)") !=
                       std::string::npos;
            })) << session.engine().output();
        } else {
            ASSERT_TRUE(session.acknowledged(0x08, 0x02, settings)) << session.json();
        }
        if (member.runs == LinkedFolder::Pushes) {
            const std::string urls = R"({"deviceData":[{"url":")" + nginx.url(stream) +
                                     R"(","status":1}],"language":1})";
            ASSERT_TRUE(session.acknowledged(0x01, 0x06, urls)) << session.json();
            ASSERT_TRUE(session.acknowledged(0x01, 0x05, R"({"ispush":true,"language":1})"))
                << session.json();
        }
        const std::string answer = session.ask(0xE0, 0x08, 0x01, R"({"language":1,"isStart":true})",
                                               std::chrono::seconds(90));
        const std::string recordings = root.path() + "/" + engine_test::kUsbRecordFolder;
        if (member.refusal) {
            EXPECT_NE(answer.find(std::string(R"("msg":"record failed: )") + member.refusal + "\""),
                      std::string::npos)
                << answer;
            std::string status;
            EXPECT_TRUE(wait_until([&] {
                return (status = status_of(session))
                           .find(std::string("record     off (") + member.refusal + ")") !=
                       std::string::npos;
            })) << status;
            EXPECT_EQ(status.find("VID_"), std::string::npos) << status;
            EXPECT_TRUE(wait_until([&] {
                return root.read("tmp/appliance.log")
                           .find(std::string("recording refused: ") + member.refusal) !=
                       std::string::npos;
            })) << root.read("tmp/appliance.log");
        } else {
            EXPECT_NE(answer.find(R"("msg":"success")"), std::string::npos) << answer;
            std::string status;
            EXPECT_TRUE(wait_until(
                [&] {
                    const std::string file = engine_test::programme_recording(recordings);
                    status = status_of(session);
                    return engine_test::file_bytes(file) > 50000 &&
                           status.find(": " + file) != std::string::npos;
                },
                std::chrono::seconds(90)))
                << status << session.engine().output();
            struct stat st {};
            const std::string file = engine_test::programme_recording(recordings);
            EXPECT_EQ(lstat(file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(std::filesystem::canonical(file).string().rfind(
                          std::filesystem::canonical(root.path()).string() + "/", 0),
                      0u)
                << file;
        }
        if (member.runs == LinkedFolder::Pushes) {
            EXPECT_TRUE(
                wait_until([&] { return engine_test::file_bytes(nginx.recording(stream)) > 50000; },
                           std::chrono::seconds(90)))
                << "the push goes on";
        }
        session.ask(0xE0, 0x08, 0x01, R"({"language":1,"isStart":false})",
                    std::chrono::seconds(30));
        session.stop();
        // The fixture writes the codec device's file after the start: through the link at dev.
        EXPECT_EQ(touches->seen({"hwcodecIP"}), "");
        EXPECT_EQ(testing_support::folder_listing(outside.path()), before);
    }
}

}  // namespace
