#include "panelui/cloud/firmware_update.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/cloud/sha256.h"
#include "panelui/cloud/update_archive.h"
#include "panelui/cloud/update_monitor.h"
#include "panelui/tests/support/test_nginx.h"
#include "panelui/tests/support/test_tls.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;

namespace {

TEST(UpdateVersion, CompareTable) {
    struct Case {
        const char* name;
        VersionCompare result;
    };
    const Case cases[] = {
        {"V2.39", VersionCompare::Latest},  {"V2.40", VersionCompare::Newer},
        {"V3.0", VersionCompare::Newer},    {"2.40", VersionCompare::ParseError},
        {"V1.99", VersionCompare::Latest},  {"xV2.5V2.41", VersionCompare::Newer},
        {"V258.0", VersionCompare::Latest}, {"V2", VersionCompare::ParseError},
        {"", VersionCompare::ParseError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_version_compare(c.name), c.result) << c.name;
}

TEST(UpdateInfo, ParseKeepsWellTypedMembers) {
    const std::string digest(64, 'A');
    const std::string text = R"({"data":{"download_url":"https://u/a.bin","versionname":"V2.40",)"
                             R"("app_size":12,"need":true,"sha256":")" +
                             digest + R"("}})";
    UpdateInfo info;
    ASSERT_TRUE(update_info_parse(text.data(), text.size(), &info));
    EXPECT_EQ(info.download_url, "https://u/a.bin");
    EXPECT_EQ(info.version_name, "V2.40");
    EXPECT_EQ(info.app_size, 12);
    EXPECT_TRUE(info.need);
    EXPECT_EQ(info.sha256, std::string(64, 'a'));

    const std::string mistyped =
        R"({"data":{"download_url":5,"versionname":"V2.40000000000000000000000000000000","need":1}})";
    UpdateInfo other;
    ASSERT_TRUE(update_info_parse(mistyped.data(), mistyped.size(), &other));
    EXPECT_EQ(other.download_url, "");
    EXPECT_EQ(other.version_name, "");  // over 31 characters
    EXPECT_FALSE(other.need);
    for (const std::string& bad : {std::string(R"({"data":"x"})"), std::string("{"), std::string()})
        EXPECT_FALSE(update_info_parse(bad.data(), bad.size(), &other)) << bad;
}

TEST(UpdateInfo, UrlsFitToDownloadFrom) {
    EXPECT_TRUE(update_url_acceptable("https://host/a.bin"));
    EXPECT_FALSE(update_url_acceptable("http://host/a.bin"));
    EXPECT_FALSE(update_url_acceptable("file:///etc/passwd"));
    EXPECT_FALSE(update_url_acceptable("https://host/a b.bin"));
    EXPECT_FALSE(update_url_acceptable("https://host/a\n.bin"));
    EXPECT_FALSE(update_url_acceptable("https://host/" + std::string(250, 'a')));
}

// Builds tar archives with the tar tool in a folder of its own.
struct Archives {
    TempDir dir;
    std::string make(const std::string& name, const std::string& tar_args) {
        const std::string path = dir.path() + "/" + name;
        EXPECT_TRUE(
            test_shell("cd '" + dir.path() + "/src' && tar " + tar_args + " -cf '" + path + "' *",
                       dir.path() + "/tar.log"));
        return path;
    }
    Archives() {
        dir.write("src/BOOT_OLD.BIN", std::string(3000, 'n'));
        dir.write("src/BOOT.BIN", std::string(1000, 'o'));
        dir.write("src/image.ub", std::string(5000, 'i'));
        dir.write("src/app/panelui", "new program");
    }
};

TEST(UpdateArchive, MemberNamesAreChecked) {
    Archives a;
    std::string why;
    EXPECT_TRUE(tar_file_members_safe(a.make("good.tar", ""), &why)) << why;
    EXPECT_FALSE(tar_file_members_safe(a.make("dotdot.tar", "--transform 's,^app,../app,'"), &why));
    EXPECT_FALSE(
        tar_file_members_safe(a.make("absolute.tar", "-P --transform 's,^app,/tmp/app,'"), &why));
    test_shell("cd '" + a.dir.path() + "/src' && ln -s /etc/passwd link", a.dir.path() + "/l.log");
    EXPECT_FALSE(tar_file_members_safe(a.make("link.tar", ""), &why));
    EXPECT_FALSE(tar_members_safe(nullptr, 0, &why));
    const std::vector<uint8_t> zeros(1024, 0);
    EXPECT_FALSE(tar_members_safe(zeros.data(), zeros.size(), &why));  // no member
}

// The online road against an update service of the test's own.
struct OnlineUpdate : ::testing::Test {
    SandboxRoot root;
    TestTls tls;
    Archives archives;
    std::unique_ptr<TestNginx> server;
    std::string archive;
    std::string key_dir;

    void SetUp() override {
        ASSERT_TRUE(tls.ok());
        cloud_http_global_init();
        archive = archives.make("update.bin", "");
        root.write("/run/media/udisk-mmcblk0p1/BOOT.BIN", "old boot");
    }
    void TearDown() override {
        for (const char* name : {"PEMO_UPDATE_HOST", "PEMO_TLS_CA", "PEMO_UPDATE_PUBKEY"})
            unsetenv(name);
        cloud_settings_reload();
    }
    std::string file_text(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Serves the archive (and the signature file when given) with an information answer.
    void serve(const std::string& url_scheme, const std::string& digest,
               const std::string& signature_file = "") {
        server = std::make_unique<TestNginx>(tls);
        server->serve_file("/files/update.bin", file_text(archive));
        if (!signature_file.empty())
            server->serve_file("/files/update.bin.sig", file_text(signature_file));
        ASSERT_TRUE(server->start());
        const std::string url = url_scheme + "://" + server->host_setting() + "/files/update.bin";
        server->serve_file(kUpdateInfoPath, R"({"data":{"download_url":")" + url +
                                                R"(","versionname":"V2.40","sha256":")" + digest +
                                                R"("}})");
        setenv("PEMO_UPDATE_HOST", server->host_setting().c_str(), 1);
        setenv("PEMO_TLS_CA", tls.ca_cert().c_str(), 1);
        cloud_settings_reload();
    }
    std::string sign(const std::string& name) {
        const std::string d = archives.dir.path();
        EXPECT_TRUE(test_shell("cd '" + d + "' && openssl genpkey -algorithm ed25519 -out " + name +
                                   ".key && openssl pkey -in " + name + ".key -pubout -out " +
                                   name + ".pub && openssl pkeyutl -sign -rawin -inkey " + name +
                                   ".key -in update.bin -out " + name + ".sig",
                               d + "/sign.log"));
        return d + "/" + name;
    }
    std::string card(const std::string& file) {
        return root.path() + "/run/media/udisk-mmcblk0p1/" + file;
    }
    int run(std::vector<int>* percents = nullptr) {
        UpdateInfo info;
        if (firmware_info_fetch(&info) != 0) return -1;
        return firmware_online_update(info, 0, [&](int p) {
            if (percents) percents->push_back(p);
        });
    }
};

TEST_F(OnlineUpdate, VerifiedArchiveIsUnpackedWithWholePercentProgress) {
    serve("https", cloud::sha256_file_hex(archive));
    std::vector<int> percents;
    EXPECT_EQ(run(&percents), kTextUpdateDone);
    EXPECT_EQ(file_text(card("BOOT.BIN")), std::string(3000, 'n'));  // from BOOT_OLD.BIN
    EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/BOOT_OLD.BIN"));
    EXPECT_EQ(file_text(card("app/panelui")), "new program");
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]);
}

// The download road on its worker: progress and result reach the main thread's tasks.
TEST_F(OnlineUpdate, WorkerHandsProgressAndResultToTheMainThread) {
    serve("https", cloud::sha256_file_hex(archive));
    static std::vector<int> shown;
    static int result = -1;
    shown.clear();
    result = -1;
    update_ui_hooks().progress_show = [](int p) { shown.push_back(p); };
    update_ui_hooks().download_result_show = [](int text) { result = text; };
    UpdateInfo info;
    ASSERT_EQ(firmware_info_fetch(&info), 0);
    ASSERT_TRUE(firmware_download_start(info, 0));
    EXPECT_FALSE(firmware_download_start(info, 0));  // one at a time
    EXPECT_TRUE(wait_until(
        [] {
            main_tasks_run();
            return result != -1;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(result, kTextUpdateDone);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(wait_until([] { return !update_worker_running(); }));
}

TEST_F(OnlineUpdate, RefusedArchivesAreDeletedAndNothingIsUnpacked) {
    struct Case {
        const char* name;
        std::string scheme;
        std::string digest;
        bool wrong_signature;
    };
    const std::string good = cloud::sha256_file_hex(archive);
    const Case cases[] = {
        {"wrong digest", "https", std::string(64, '0'), false},
        {"no digest", "https", "", false},
        {"http URL", "http", good, false},
        {"bad signature", "https", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("PEMO_UPDATE_PUBKEY");
        std::string sig;
        if (c.wrong_signature) {
            const std::string signer = sign("signer");
            const std::string other = sign("other");
            setenv("PEMO_UPDATE_PUBKEY", (other + ".pub").c_str(), 1);
            sig = signer + ".sig";
        }
        serve(c.scheme, c.digest, sig);
        EXPECT_EQ(run(), kTextUpdateError);
        EXPECT_FALSE(root.exists(std::string("/run/media/udisk-mmcblk0p1/") + kUpdateArchiveName));
        EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/app/panelui"));
        EXPECT_EQ(file_text(card("BOOT.BIN")), "old boot");
    }
}

TEST_F(OnlineUpdate, AGoodSignatureIsAccepted) {
    const std::string signer = sign("signer");
    setenv("PEMO_UPDATE_PUBKEY", (signer + ".pub").c_str(), 1);
    serve("https", cloud::sha256_file_hex(archive), signer + ".sig");
    EXPECT_EQ(run(), kTextUpdateDone);
}

struct UsbUpdate : ::testing::Test {
    SandboxRoot root;
    Archives archives;
    const std::string disk = "/run/media/udisk-sda1/";
    void SetUp() override { root.write("/run/media/udisk-mmcblk0p1/BOOT.BIN", "old boot"); }
    void put(const std::string& archive, bool with_digest) {
        std::ifstream in(archive, std::ios::binary);
        root.write(disk + "fw.bin", std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
        if (with_digest)
            root.write(disk + "fw.bin.sha256", cloud::sha256_file_hex(archive) + "  fw.bin\n");
        else
            std::remove((root.path() + disk + "fw.bin.sha256").c_str());
    }
};

TEST_F(UsbUpdate, Roads) {
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextNoUsbDisk);
    root.write(disk + "notes.txt", "x");
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextNoUpdateFile);
    EXPECT_EQ(firmware_update_usb(0, &name), kTextNoUpdateFile);
    EXPECT_TRUE(root.exists(disk + "temp_upgrade"));

    put(archives.make("dotdot.tar", "--transform 's,^app,../app,'"), true);
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateError);
    put(archives.make("good.tar", ""), false);
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateError);  // no digest beside it
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/BOOT.BIN"), "old boot");

    put(archives.make("good.tar", ""), true);
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextUpdateFile);
    EXPECT_EQ(name, "fw.bin");
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/BOOT.BIN"), std::string(3000, 'n'));
    EXPECT_TRUE(root.exists(disk + "temp_upgrade/image.ub"));
}

TEST_F(UsbUpdate, BootImageChoiceByBoardVersion) {
    Archives without_old;
    std::remove((without_old.dir.path() + "/src/BOOT_OLD.BIN").c_str());
    put(without_old.make("plain.tar", ""), true);
    std::string name;
    EXPECT_EQ(firmware_update_usb(1, &name), kTextUpdateDone);  // board 1 needs no BOOT_OLD.BIN
    EXPECT_EQ(firmware_update_usb(0, &name), kTextSizeMismatch);
}

}  // namespace

namespace {

TEST(UpdateSizeCheck, BootFilesCompared) {
    TempDir dir;
    const std::string work = dir.path() + "/work";
    const std::string card = dir.path() + "/card";
    dir.write("work/BOOT.BIN", "1234");
    dir.write("card/BOOT.BIN", "abcd");
    dir.write("card/image.ub", "x");
    EXPECT_EQ(firmware_update_size_check(work, card), 0);  // missing work copies are skipped
    dir.write("work/image.ub", "xy");
    EXPECT_EQ(firmware_update_size_check(work, card), -1);  // image.ub differs in size
    dir.write("card/image.ub", "ab");
    dir.write("work/system.dtb", "d");
    EXPECT_EQ(firmware_update_size_check(work, card), -1);  // the card has no system.dtb
}

TEST(UpdateUsbProbe, TheFirstArchiveOfTheListingIsTaken) {
    SandboxRoot root;
    root.write("/run/media/udisk-sdb/one.bin", "1");
    root.write("/run/media/udisk-sdb/two.bin", "2");
    root.write("/run/media/udisk-sdb/folder.bin/x", "not a file");
    std::string name;
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextUpdateFile);
    EXPECT_TRUE(name == "one.bin" || name == "two.bin") << name;
}

}  // namespace
