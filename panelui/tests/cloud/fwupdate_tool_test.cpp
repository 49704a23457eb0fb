// The fwupdate tool against an update service of the test's own: a verified archive is staged
// and unpacked below the device root (BOOT.BIN from BOOT_OLD.BIN); a tampered one is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "panelui/cloud/sha256.h"
#include "panelui/tests/support/test_nginx.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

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

}  // namespace
