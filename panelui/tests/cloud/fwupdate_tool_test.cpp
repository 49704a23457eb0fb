// The fwupdate tool against an update service of the test's own: a verified archive is staged
// and unpacked below the device root (BOOT.BIN from BOOT_OLD.BIN); a tampered one is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FwupdateTool : ::testing::Test {
    TempDir dir;
    TestTls tls;
    std::string root;
    std::string archive;
    void SetUp() override {
        ASSERT_TRUE(tls.ok());
        root = dir.path() + "/root";
        dir.write("root/run/media/udisk-mmcblk0p1/BOOT.BIN", "old boot");
        dir.write("src/BOOT_OLD.BIN", "new boot image");
        dir.write("src/app/panelui", "new program");
        archive = dir.path() + "/update.bin";
        ASSERT_TRUE(test_shell("cd '" + dir.path() + "/src' && tar -cf '" + archive + "' *",
                               dir.path() + "/tar.log"));
    }
    // Runs the tool with an information answer naming `digest`; its exit status and output.
    int run(const std::string& served, const std::string& digest, std::string* output) {
        TestNginx server(tls);
        server.serve_file("/files/update.bin", served);
        EXPECT_TRUE(server.start());
        server.serve_file("/api/no_auth/pemodaxUpdate",
                          R"({"data":{"download_url":"https://)" + server.host_setting() +
                              R"(/files/update.bin","versionname":"V2.41","sha256":")" + digest +
                              R"("}})");
        ChildProcess tool;
        const EnvList env = {{"PEMO_DEVICE_ROOT", root},
                             {"PEMO_UPDATE_HOST", server.host_setting()},
                             {"PEMO_TLS_CA", tls.ca_cert()}};
        EXPECT_TRUE(
            tool.start({build_dir() + "/bin/fwupdate", "download"}, env, dir.path() + "/tool.log"));
        const int status = tool.wait_exit(std::chrono::seconds(60));
        *output = tool.output();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(FwupdateTool, DownloadStagesAVerifiedArchiveBelowTheRoot) {
    std::string output;
    EXPECT_EQ(run(file_text(archive), cloud::sha256_file_hex(archive), &output), 0) << output;
    EXPECT_NE(output.find("New version available V2.41"), std::string::npos) << output;
    EXPECT_EQ(dir.read("root/run/media/udisk-mmcblk0p1/BOOT.BIN"), "new boot image");
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/BOOT_OLD.BIN"));
    EXPECT_EQ(dir.read("root/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
    // The archive was only ever in the update's own work folder, which is gone.
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/pemo_xerlo_update.bin"));
}

// The USB road of the tool: a link named temp_upgrade on the disk and an archive whose members
// hide a device node and a link out behind a pax size: refused, nothing written anywhere; the
// plain archive then goes through and the link's target stays empty.
TEST_F(FwupdateTool, UsbArchivesAreCheckedAndUnpackedFromTheirCopy) {
    TempDir outside;
    const std::string disk = root + "/run/media/udisk-sda1";
    dir.write("root/run/media/udisk-sda1/notes.txt", "x");
    ASSERT_EQ(symlink(outside.path().c_str(), (disk + "/temp_upgrade").c_str()), 0);
    ASSERT_TRUE(test_shell("cd '" + dir.path() + "/src' && mknod dev c 1 3 && ln -s '" +
                               outside.path() + "' out && tar --format=posix -cf '" + dir.path() +
                               "/hostile.bin' dev out app BOOT_OLD.BIN",
                           dir.path() + "/tar.log"));
    const auto usb = [&](const std::string& archive_path, std::string* output) {
        dir.write("root/run/media/udisk-sda1/fw.bin", file_text(archive_path));
        dir.write("root/run/media/udisk-sda1/fw.bin.sha256",
                  cloud::sha256_file_hex(archive_path) + "  fw.bin\n");
        ChildProcess tool;
        EXPECT_TRUE(tool.start({build_dir() + "/bin/fwupdate", "usb"}, {{"PEMO_DEVICE_ROOT", root}},
                               dir.path() + "/tool.log"));
        const int status = tool.wait_exit(std::chrono::seconds(60));
        *output = tool.output();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string output;
    EXPECT_EQ(usb(dir.path() + "/hostile.bin", &output), 1);
    EXPECT_NE(output.find("Update error! Check logs"), std::string::npos) << output;
    EXPECT_EQ(dir.read("root/run/media/udisk-mmcblk0p1/BOOT.BIN"), "old boot");
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/dev"));
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/app"));

    EXPECT_EQ(usb(archive, &output), 0) << output;
    EXPECT_NE(output.find("Update successful!Restart the device"), std::string::npos) << output;
    EXPECT_EQ(dir.read("root/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
    EXPECT_FALSE(outside.exists("app")) << "nothing through the disk's temp_upgrade link";
    EXPECT_FALSE(outside.exists("BOOT_OLD.BIN"));
}

TEST_F(FwupdateTool, ATamperedArchiveIsRefused) {
    std::string tampered = file_text(archive);
    tampered[600] ^= 1;  // inside the first member's data
    std::string output;
    EXPECT_EQ(run(tampered, cloud::sha256_file_hex(archive), &output), 1);
    EXPECT_NE(output.find("Update error! Check logs"), std::string::npos) << output;
    EXPECT_EQ(dir.read("root/run/media/udisk-mmcblk0p1/BOOT.BIN"), "old boot");
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/pemo_xerlo_update.bin"));
    EXPECT_FALSE(dir.exists("root/run/media/udisk-mmcblk0p1/app"));
}

// The measured case, on both roads, with the tool in a mount namespace of a child's own where the
// card is a tmpfs: a 40 MB card holding an installed version (16 MB) and a 15.7 MB archive. It does
// not fit twice (the archive's copy and its members staged): the update is refused before anything
// is written, naming the shortage, and every entry of the card hashes as before. On a 64 MB card
// the same archive goes in, and a staging folder a power cut left behind is cleared.
TEST(FwupdateToolCard, AnUpdateThatCannotFinishChangesNothingOnTheCard) {
    constexpr int kMiB = 1 << 20;
    TempDir dir;
    TestTls tls;
    ASSERT_TRUE(tls.ok());
    const std::string root = dir.path() + "/root";
    const std::string card = root + "/run/media/udisk-mmcblk0p1";
    const std::map<std::string, std::string> installed = {
        {"BOOT.BIN", std::string(kMiB, 'b')},
        {"boot.scr", std::string(3072, 's')},
        {"image.ub", std::string(15 * kMiB, 'k')},
        {"system.dtb", std::string(61440, 't')},
        {"version", "V2.39"},
        {"config/common.json", "{}"},
    };
    for (const auto& [name, bytes] : installed)
        dir.write("installed/" + name, bytes);
    const std::string new_kernel(15309210, 'K');  // 14.6 MB
    dir.write("src/version", "V2.41");
    dir.write("src/BOOT_OLD.BIN", std::string(kMiB, 'B'));
    dir.write("src/image.ub", new_kernel);
    dir.write("src/system.dtb", std::string(61440, 'T'));
    dir.write("src/boot.scr", std::string(3072, 'S'));
    const std::string archive = dir.path() + "/update.bin";
    ASSERT_TRUE(test_shell("cd '" + dir.path() + "/src' && tar -cf '" + archive +
                               "' version BOOT_OLD.BIN image.ub system.dtb boot.scr",
                           dir.path() + "/tar.log"));
    const std::string digest = cloud::sha256_file_hex(archive);
    dir.write("root/run/media/udisk-sda1/fw.bin", file_text(archive));
    dir.write("root/run/media/udisk-sda1/fw.bin.sha256", digest + "  fw.bin\n");

    TestNginx server(tls);
    server.serve_file("/files/update.bin", file_text(archive));
    ASSERT_TRUE(server.start());
    const std::string base = "https://" + server.host_setting() + "/files/";
    const auto info = [&](const std::string& file) {
        return R"({"data":{"download_url":")" + base + file +
               R"(","versionname":"V2.41","sha256":")" + digest + R"("}})";
    };
    server.serve_file("/api/no_auth/pemodaxUpdate", info("update.bin"));

    struct Case {
        const char* name;
        const char* road;  // fwupdate's command
        int card_mb;
        const char* file;  // what the update information names
        bool done;
        const char* said;
    };
    const Case cases[] = {
        {"USB, the card too full", "usb", 40, "update.bin", false,
         "Update error! Check logs\nnot enough space on the card: 32 MB needed, 23 MB free\n"},
        {"download, the card too full", "download", 40, "update.bin", false,
         "Update error! Check logs\nnot enough space on the card: 32 MB needed, 23 MB free\n"},
        {"download refused (404)", "download", 64, "missing.bin", false,
         "Update error! Check logs\ndownload refused: HTTP status 404\n"},
        {"USB, room enough", "usb", 64, "update.bin", true, "Update successful!Restart the device"},
        {"download, room enough", "download", 64, "update.bin", true, "New firmware updated!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.serve_file("/api/no_auth/pemodaxUpdate", info(c.file));
        const std::string result = dir.path() + "/result";
        std::string why;
        const int rc = run_on_own_tmpfs(
            card, c.card_mb,
            [&] {
                std::filesystem::copy(dir.path() + "/installed", card,
                                      std::filesystem::copy_options::recursive);
                if (c.done) dir.write("root/run/media/udisk-mmcblk0p1/.update-Zq3v9T/new/x", "y");
                const std::string before = tree_digest(card);
                const std::string story = root + "/tmp/appliance.log";
                std::filesystem::create_directories(root + "/tmp");
                std::remove(story.c_str());
                ChildProcess tool;
                const EnvList env = {{"PEMO_DEVICE_ROOT", root},
                                     {"PEMO_UPDATE_HOST", server.host_setting()},
                                     {"PEMO_TLS_CA", tls.ca_cert()}};
                if (!tool.start({build_dir() + "/bin/fwupdate", c.road}, env,
                                dir.path() + "/tool-" + std::to_string(&c - cases) + ".log"))
                    return 2;
                const int status = tool.wait_exit(std::chrono::seconds(240));
                const std::string after = tree_digest(card);
                std::ofstream out(result);
                out << "exit=" << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << "\n"
                    << "same=" << (after == before) << "\n"
                    << "work=" << (after.find("/.update-") != std::string::npos) << "\n"
                    << "version=" << dir.read("root/run/media/udisk-mmcblk0p1/version") << "\n"
                    << "kernel="
                    << (dir.read("root/run/media/udisk-mmcblk0p1/image.ub") == new_kernel) << "\n"
                    << "boot=" << dir.read("root/run/media/udisk-mmcblk0p1/BOOT.BIN").substr(0, 1)
                    << "\n"
                    << "boot_old=" << dir.exists("root/run/media/udisk-mmcblk0p1/BOOT_OLD.BIN")
                    << "\n"
                    << "story=" << dir.read("root/tmp/appliance.log") << "\n"
                    << "output=" << tool.output();
                return 0;
            },
            &why);
        if (rc == -1) GTEST_SKIP() << why;
        ASSERT_EQ(rc, 0);
        const std::string said = dir.read("result");
        std::printf("%s: %s\n", c.name, said.substr(0, said.find("output=")).c_str());
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        // The story has the result as the screen words it, with a failure's reason.
        std::string told = std::string("firmware update from ") +
                           (std::string(c.road) == "usb" ? "the USB disk" : "the server") + ": ";
        if (c.done) {
            told += "Update successful!Restart the device\n";
        } else {
            const std::string reason =
                std::string(c.said).substr(std::string(c.said).find('\n') + 1);
            told += "Update error! Check logs (" + reason.substr(0, reason.size() - 1) + ")\n";
        }
        const std::string story = said.substr(0, said.find("output="));
        EXPECT_NE(story.find(told), std::string::npos) << told << " in " << story;
        if (c.done) {
            EXPECT_NE(
                said.find("exit=0\nsame=0\nwork=0\nversion=V2.41\nkernel=1\nboot=B\nboot_old=0\n"),
                std::string::npos)
                << said;
        } else {
            EXPECT_NE(said.find("exit=1\nsame=1\nwork=0\nversion=V2.39\nkernel=0\nboot=b\n"),
                      std::string::npos)
                << said;
            if (std::string(c.file) == "missing.bin") {
                EXPECT_EQ(said.find("%\n"), std::string::npos) << "an error page is no progress";
            }
        }
    }
}

}  // namespace
