// An update that cannot finish leaves the card as it was, on both roads: a file that cannot be put
// in place, a boot image choice or size check that fails, a card that fills while the archive is
// staged (a tmpfs of the test's own), a download that stalls or is refused. The card is compared
// entry by entry, bytes hashed, before and after.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/cloud/card_install.h"
#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/firmware_update.h"
#include "panelui/cloud/sha256.h"
#include "panelui/tests/support/card_tmpfs.h"
#include "panelui/tests/support/test_nginx.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using panel_testing::run_on_own_tmpfs;
using panel_testing::tree_digest;

namespace {

constexpr const char* kCard = "/run/media/udisk-mmcblk0p1";
constexpr const char* kDisk = "/run/media/udisk-sda1";

// The installed version on the card, and the members of the new one in archive order.
const std::vector<std::pair<std::string, std::string>> kInstalled = {
    {"BOOT.BIN", "old boot"},       {"boot.scr", "old script"}, {"image.ub", "old kernel"},
    {"system.dtb", "old tree"},     {"version", "V2.39"},       {"config/common.json", "{}"},
    {"app/panelui", "old program"},
};
const std::vector<std::pair<std::string, std::string>> kNew = {
    {"version", "V2.41"},       {"BOOT_OLD.BIN", "new boot image"}, {"image.ub", "new kernel!"},
    {"system.dtb", "new tree"}, {"app/panelui", "new program"},
};

enum class Road { Usb, Download };
const char* road_name(Road road) {
    return road == Road::Usb ? "USB" : "download";
}

// The work folder of the running update on the card.
std::string work_folder_of(const std::string& card) {
    for (const auto& entry : std::filesystem::directory_iterator(card))
        if (entry.path().filename().string().rfind(".update-", 0) == 0) return entry.path();
    return "";
}

// Both update roads against a card below a device root of the test's own.
struct CardRoads : ::testing::Test {
    SandboxRoot root;
    TestTls tls;
    TempDir src;
    std::unique_ptr<TestNginx> server;
    std::string card = root.path() + kCard;

    void SetUp() override {
        ASSERT_TRUE(tls.ok());
        cloud_http_global_init();
    }
    void TearDown() override {
        firmware_update_step_observer_set(nullptr);
        unsetenv("PEMO_TLS_CA");
        cloud_settings_reload();
    }
    void card_install_old() {
        for (const auto& [name, bytes] : kInstalled)
            root.write(std::string(kCard) + "/" + name, bytes);
    }
    // A tar archive (the tar tool's) of these members in this order.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
        std::string names;
        for (const auto& [name, bytes] : members) {
            src.write("m/" + name, bytes);
            names += " '" + name + "'";
        }
        const std::string path = src.path() + "/update.bin";
        std::remove(path.c_str());
        EXPECT_TRUE(test_shell("cd '" + src.path() + "/m' && tar -cf '" + path + "'" + names,
                               src.path() + "/tar.log"));
        return path;
    }
    // Serves the archive for the download road; call before forking a child that downloads.
    UpdateInfo serve(const std::string& archive_path) {
        server = std::make_unique<TestNginx>(tls);
        std::ifstream in(archive_path, std::ios::binary);
        server->serve_file("/files/update.bin", std::string((std::istreambuf_iterator<char>(in)),
                                                            std::istreambuf_iterator<char>()));
        EXPECT_TRUE(server->start());
        setenv("PEMO_TLS_CA", tls.ca_cert().c_str(), 1);
        cloud_settings_reload();
        UpdateInfo info;
        info.download_url = "https://" + server->host_setting() + "/files/update.bin";
        info.sha256 = cloud::sha256_file_hex(archive_path);
        return info;
    }
    void put_on_disk(const std::string& archive_path) {
        std::ifstream in(archive_path, std::ios::binary);
        root.write(std::string(kDisk) + "/fw.bin", std::string((std::istreambuf_iterator<char>(in)),
                                                               std::istreambuf_iterator<char>()));
        root.write(std::string(kDisk) + "/fw.bin.sha256",
                   cloud::sha256_file_hex(archive_path) + "  fw.bin\n");
    }
    // Prepares the road for the archive (disk or server) and answers how to run it.
    std::function<int(std::string*)> road(Road which, const std::string& archive_path, int board) {
        if (which == Road::Usb) {
            put_on_disk(archive_path);
            return [board](std::string* why) {
                std::string name;
                return firmware_update_usb(board, &name, why);
            };
        }
        const UpdateInfo info = serve(archive_path);
        return [info, board](std::string* why) {
            return firmware_online_update(info, board, nullptr, why);
        };
    }
};

TEST_F(CardRoads, BothRoadsPutTheNewVersionInPlace) {
    for (Road which : {Road::Usb, Road::Download}) {
        SCOPED_TRACE(road_name(which));
        card_install_old();
        const auto run = road(which, archive(kNew), 0);
        std::string why;
        EXPECT_EQ(run(&why), kTextUpdateDone) << why;
        EXPECT_EQ(why, "") << "a success has no reason (the missing signature file is none)";
        EXPECT_EQ(root.read(std::string(kCard) + "/version"), "V2.41");
        EXPECT_EQ(root.read(std::string(kCard) + "/BOOT.BIN"), "new boot image");
        EXPECT_FALSE(root.exists(std::string(kCard) + "/BOOT_OLD.BIN"));
        EXPECT_EQ(root.read(std::string(kCard) + "/image.ub"), "new kernel!");
        EXPECT_EQ(root.read(std::string(kCard) + "/boot.scr"), "old script");  // not in the archive
        EXPECT_EQ(root.read(std::string(kCard) + "/config/common.json"), "{}");
        EXPECT_EQ(work_folder_of(card), "");
    }
}

// Each fault strikes after the archive was verified and staged, when files are being put in place:
// every change is undone, the work folder goes, the reason is said.
TEST_F(CardRoads, AnInstallThatCannotFinishUndoesEveryChange) {
    std::vector<std::pair<std::string, std::string>> without_old = kNew;
    without_old.erase(without_old.begin() + 1);
    struct Case {
        const char* name;
        Road road;
        const std::vector<std::pair<std::string, std::string>>* members;
        const char* staged_fault;  // at "installing": "remove <name>" or "grow <name>"
        int text;
        const char* reason;
    };
    const Case cases[] = {
        {"USB: a staged file vanishes", Road::Usb, &kNew, "remove system.dtb", kTextUpdateError,
         "cannot put system.dtb in place"},
        {"download: a staged file vanishes", Road::Download, &kNew, "remove app/panelui",
         kTextUpdateError, "cannot put app/panelui in place"},
        {"USB: no BOOT_OLD.BIN for board 0", Road::Usb, &without_old, "", kTextSizeMismatch,
         "no BOOT_OLD.BIN for this board"},
        {"download: no BOOT_OLD.BIN for board 0", Road::Download, &without_old, "",
         kTextSizeMismatch, "no BOOT_OLD.BIN for this board"},
        {"USB: a boot file differs in size on the card", Road::Usb, &kNew, "grow image.ub",
         kTextSizeMismatch, "differ in size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card_install_old();
        const std::string before = tree_digest(card);
        const auto run = road(c.road, archive(*c.members), 0);
        const std::string fault = c.staged_fault;
        firmware_update_step_observer_set([&](const char* step) {
            if (std::string(step) != "installing" || fault.empty()) return;
            const std::string staged =
                work_folder_of(card) + "/new/" + fault.substr(fault.find(' ') + 1);
            if (fault.rfind("remove", 0) == 0)
                ASSERT_EQ(std::remove(staged.c_str()), 0) << staged;
            else
                std::ofstream(staged, std::ios::app) << "+";
        });
        std::string why;
        EXPECT_EQ(run(&why), c.text);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(tree_digest(card), before);
        firmware_update_step_observer_set(nullptr);
    }
}

// The version file goes in last: while the other members are being checked on the card it still
// names the old version.
TEST(CardInstall, TheVersionFileIsPutInPlaceLast) {
    TempDir dir;
    const std::string card = dir.path() + "/card";
    const std::string work = dir.path() + "/work";
    dir.write("card/version", "V2.39");
    dir.write("card/app/panelui", "old program");
    dir.write("work/new/version", "V2.41");
    dir.write("work/new/app/panelui", "new program");
    ArchiveContents contents;
    contents.members = {{"version", false, 5}, {"app", true, 0}, {"app/panelui", false, 11}};
    std::string seen;
    std::string why;
    EXPECT_EQ(card_install(
                  card, work, contents, 1,
                  [&] {
                      seen = dir.read("card/version") + " " + dir.read("card/app/panelui");
                      return true;
                  },
                  &why),
              CardInstall::Done)
        << why;
    EXPECT_EQ(seen, "V2.39 new program");
    EXPECT_EQ(dir.read("card/version"), "V2.41");
}

TEST(CardInstall, VersionFileNames) {
    for (const char* name : {"version", "VERSION", "version.txt", "Version.json"})
        EXPECT_TRUE(card_version_file_is(name)) << name;
    for (const char* name : {"app/version", "versions", "myversion", "image.ub"})
        EXPECT_FALSE(card_version_file_is(name)) << name;
}

// The card runs full while the verified archive is being staged (another writer took the room the
// check found): the update ends naming the shortage and the card holds what it held. The card is a
// tmpfs of the test's own, in a mount namespace of a child's own.
TEST_F(CardRoads, ACardThatFillsWhileStagingIsLeftAsItWas) {
    for (Road which : {Road::Usb, Road::Download}) {
        SCOPED_TRACE(road_name(which));
        const auto run = road(which, archive(kNew), 0);
        const std::string result = src.path() + "/result";
        std::string why;
        const int rc = run_on_own_tmpfs(
            card, 4,
            [&] {
                card_install_old();
                const std::string before = tree_digest(card);
                const std::string filler = card + "/filler";
                firmware_update_step_observer_set([&](const char* step) {
                    if (std::string(step) != "verified") return;
                    std::ofstream out(filler, std::ios::binary);
                    const std::string block(65536, 'f');
                    while (out.write(block.data(), block.size()) && out.flush()) {
                    }
                });
                std::string reason;
                const int text = run(&reason);
                std::remove(filler.c_str());
                std::ofstream(result) << text << "\n"
                                      << reason << "\n"
                                      << (tree_digest(card) == before ? "same" : "changed") << "\n";
                return 0;
            },
            &why);
        if (rc == -1) GTEST_SKIP() << why;
        ASSERT_EQ(rc, 0);
        const std::string said = src.read("result");
        EXPECT_EQ(said.substr(0, said.find('\n')), std::to_string(kTextUpdateError)) << said;
        EXPECT_NE(said.find("not enough space on the card: "), std::string::npos) << said;
        EXPECT_NE(said.find("\nsame\n"), std::string::npos) << said;
    }
}

// A card short of bytes, of inodes (files and folders), or of both: the update is refused before
// anything is staged, with what the card lacks, and the card is left as it was. A card whose inodes
// run out while the archive is staged says so too.
TEST_F(CardRoads, ARefusalSaysWhatTheCardLacks) {
    std::vector<std::pair<std::string, std::string>> big = kNew;
    big[2].second = std::string(3 * 1024 * 1024, 'k');  // image.ub
    struct Case {
        const char* name;
        int card_mb;
        int inodes;  // 0: as many as the tmpfs gives
        const std::vector<std::pair<std::string, std::string>>* members;
        bool fill_inodes;  // files made until none is left once the archive is verified
        std::vector<const char*> said;
        std::vector<const char*> not_said;
        // The download road learns the members only from the archive it could not fetch whole.
        std::vector<const char*> download_said;  // empty: as `said`
    };
    // The old installation and the tmpfs's root take 10 inodes.
    const Case cases[] = {
        {"bytes short", 2, 0, &big, false, {"not enough space on the card: "}, {"inodes"}, {}},
        {"inodes short",
         16,
         14,
         &kNew,
         false,
         {"not enough free inodes on the card: "},
         {"MB needed"},
         {}},
        {"both short",
         2,
         14,
         &big,
         false,
         {"not enough space on the card: ", "; not enough free inodes: "},
         {},
         {"not enough space on the card: "}},
        {"inodes run out while staging",
         16,
         40,  // room for the update, filled once the archive is verified
         &kNew,
         true,
         {"not enough free inodes on the card: ", " 0 free"},
         {"MB needed"},
         {}},
    };
    for (Road which : {Road::Usb, Road::Download}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(road_name(which)) + ": " + c.name);
            const auto run = road(which, archive(*c.members), 0);
            const std::string result = src.path() + "/result";
            std::string why;
            const int rc = run_on_own_tmpfs(
                card, c.card_mb,
                [&] {
                    card_install_old();
                    const std::string before = tree_digest(card);
                    int made = 0;
                    firmware_update_step_observer_set([&](const char* step) {
                        if (!c.fill_inodes || std::string(step) != "verified") return;
                        while (std::ofstream(card + "/inode" + std::to_string(made)))
                            ++made;
                    });
                    std::string reason;
                    const int text = run(&reason);
                    firmware_update_step_observer_set(nullptr);
                    for (int i = 0; i <= made; ++i)
                        std::remove((card + "/inode" + std::to_string(i)).c_str());
                    std::ofstream(result)
                        << text << "\n"
                        << reason << "\n"
                        << (tree_digest(card) == before ? "same" : "changed") << "\n";
                    return 0;
                },
                &why, 300, c.inodes);
            if (rc == -1) GTEST_SKIP() << why;
            ASSERT_EQ(rc, 0);
            const std::string said = src.read("result");
            EXPECT_EQ(said.substr(0, said.find('\n')), std::to_string(kTextUpdateError)) << said;
            const bool download = which == Road::Download && !c.download_said.empty();
            for (const char* text : download ? c.download_said : c.said)
                EXPECT_NE(said.find(text), std::string::npos) << text << " in " << said;
            for (const char* text : c.not_said)
                EXPECT_EQ(said.find(text), std::string::npos) << text << " in " << said;
            EXPECT_NE(said.find("\nsame\n"), std::string::npos) << said;
        }
    }
}

// An HTTPS server that answers a GET with a header announcing 100000 bytes and 1000 of them, then
// says nothing more ("stalled" on its output once it has sent them) until the client hangs up.
constexpr const char* kStallServer = R"(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(4)
print("port", listener.getsockname()[1], flush=True)
connection = context.wrap_socket(listener.accept()[0], server_side=True)
request = b""
while b"\r\n\r\n" not in request:
    request += connection.recv(4096)
connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 1000)
print("stalled", flush=True)
try:
    while connection.recv(4096):
        pass
except OSError:
    pass
)";

// The test clock: the real time, running 20 s ahead at each reading once the server stalled.
std::atomic<bool> g_fast{false};
std::atomic<uint64_t> g_ahead{0};
uint64_t stall_clock() {
    if (g_fast) g_ahead += 20000;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count()) +
           g_ahead;
}

// A refused download shows no percentage at all; one that stalls a minute ends. Both say why and
// leave the card as it was.
TEST_F(CardRoads, AStalledOrRefusedDownloadEndsWithItsReason) {
    card_install_old();
    const std::string before = tree_digest(card);
    struct Case {
        const char* name;
        bool stall;
        const char* reason;
    };
    const Case cases[] = {
        {"404", false, "download refused: HTTP status 404"},
        {"no byte for a minute", true, "download stalled: no data for 60 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateInfo info = serve(archive(kNew));
        ChildProcess stall_server;
        if (c.stall) {
            src.write("stall.py", kStallServer);
            ASSERT_TRUE(stall_server.start(
                {"python3", src.path() + "/stall.py", tls.server_cert(), tls.server_key()}, {},
                src.path() + "/stall.log"));
            std::string port;
            ASSERT_TRUE(wait_until([&] {
                const std::string out = stall_server.output();
                const size_t at = out.find("port ");
                if (at == std::string::npos || out.find('\n', at) == std::string::npos)
                    return false;
                port = out.substr(at + 5, out.find('\n', at) - at - 5);
                return true;
            }));
            info.download_url = "https://localhost:" + port + "/files/update.bin";
        } else {
            info.download_url = "https://" + server->host_setting() + "/files/missing.bin";
        }
        std::vector<int> percents;
        std::string why;
        auto update = std::async(std::launch::async, [&] {
            return firmware_online_update(
                info, 0, [&](int p) { percents.push_back(p); }, &why);
        });
        if (c.stall) {
            EXPECT_TRUE(wait_until(
                [&] { return stall_server.output().find("stalled") != std::string::npos; }));
            g_ahead = 0;
            set_test_clock(stall_clock);
            g_fast = true;
        }
        ASSERT_EQ(update.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        g_fast = false;
        set_test_clock(nullptr);
        EXPECT_EQ(update.get(), kTextUpdateError);
        EXPECT_EQ(why, c.reason);
        if (c.stall) {
            EXPECT_LT(percents.empty() ? 0 : percents.back(), 100);
        } else {
            EXPECT_EQ(percents, std::vector<int>{}) << "an error page is no progress";
        }
        EXPECT_EQ(tree_digest(card), before);
    }
}

}  // namespace
