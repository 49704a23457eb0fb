/*
 * Runs the firmware update code against throwaway folders, a local HTTPS server and archives built
 * on the spot, from parsing version texts and the update answer to unpacking on the card. Two
 * fixtures drive the complete roads: one serves an archive with its information answer, the other
 * puts an archive and its digest file on a simulated USB disk. Both then look at the simulated
 * card to see what was written. Archives come from the tar tool or, where tar would not make them,
 * from a byte-level writer. Environment settings, UI hooks and the step observer are process-wide,
 * so what a test sets can reach the next one.
 */
#include "panelui/cloud/firmware_update.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cstring>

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
    // The major number decides before the minor one, so V1.99 is not newer although 99 is above
    // 40. The last V starts the number, so xV2.5V2.41 counts as 2.41. V258.0 wraps to 2.0 because
    // each part is kept in one byte, and a text without a V or without a dot is a parse error.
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

TEST(UpdateVersion, ParseTakesTwoBytesAfterTheLastV) {
    struct Case {
        const char* text;
        bool ok;
        int major, minor;
    };
    // Each part is reduced modulo 256: 300 - 256 = 44, and -1 becomes 255. Only a capital V starts
    // a version, so the trailing v of V2.40v is ignored as other trailing text is. A digit must
    // follow both the V and the dot, which is why V.40 and V2. are refused.
    const Case cases[] = {
        {"V2.40", true, 2, 40},
        {"xV9.9 V2.41", true, 2, 41},
        {"V 3. 7", true, 3, 7},  // blanks before a number, as "%d" reads
        {"V+2.-1", true, 2, 255},
        {"V258.300", true, 2, 44},
        {"V99999999999999999999.1", true, 255, 1},  // 10^20 - 1, modulo 256 and no overflow
        {"V2", false, 0, 0},
        {"V2,40", false, 0, 0},
        {"V.40", false, 0, 0},
        {"V2.", false, 0, 0},
        {"2.40", false, 0, 0},
        {"V2.40v", true, 2, 40},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // 0xEE (238) is a value no row expects from a parse, so a write to either byte on a
        // refused text shows up.
        uint8_t major = 0xEE, minor = 0xEE;
        EXPECT_EQ(update_version_parse(c.text, &major, &minor), c.ok);
        EXPECT_EQ(major, c.ok ? c.major : 0xEE) << "a refused text leaves the bytes";
        EXPECT_EQ(minor, c.ok ? c.minor : 0xEE);
    }
}

TEST(UpdateTexts, TheTenAnswerRecords) {
    const UpdateTextRecord* table[kUpdateAnswerTexts] = {};
    update_answer_records_fill(table);
    // The ids are not contiguous: the table index runs 0 to 9 while the ids jump from 136 to 144.
    // Index 1 is therefore id 134, the text checked by value at the end.
    const int ids[] = {133, 134, 135, 136, 144, 145, 146, 147, 148, 149};
    for (int i = 0; i < kUpdateAnswerTexts; ++i) {
        // An ASSERT because the next lines dereference the record; a null entry has to end the
        // test here.
        ASSERT_NE(table[i], nullptr) << i;
        EXPECT_EQ(table[i]->id, ids[i]);
        EXPECT_STREQ(table[i]->english, update_text_english(ids[i]));
    }
    EXPECT_STREQ(table[1]->english, "Version get error!");
}

TEST(UpdateInfo, ParseKeepsWellTypedMembers) {
    // Given in upper case and expected back in lower case, so the parser normalises the digest.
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

    // A member of the wrong type or length is dropped on its own and the parse still succeeds: the
    // numeric URL and the overlong version come back empty, and need stays false because 1 is not
    // a JSON boolean.
    const std::string mistyped =
        R"({"data":{"download_url":5,"versionname":"V2.40000000000000000000000000000000","need":1}})";
    UpdateInfo other;
    ASSERT_TRUE(update_info_parse(mistyped.data(), mistyped.size(), &other));
    EXPECT_EQ(other.download_url, "");
    EXPECT_EQ(other.version_name, "");  // over 31 characters
    EXPECT_FALSE(other.need);
    // Here the whole answer fails: data is not an object, the JSON is cut off, or there is no text
    // at all.
    for (const std::string& bad : {std::string(R"({"data":"x"})"), std::string("{"), std::string()})
        EXPECT_FALSE(update_info_parse(bad.data(), bad.size(), &other)) << bad;
}

TEST(UpdateInfo, UrlsFitToDownloadFrom) {
    EXPECT_TRUE(update_url_acceptable("https://host/a.bin"));
    EXPECT_FALSE(update_url_acceptable("http://host/a.bin"));
    EXPECT_FALSE(update_url_acceptable("file:///etc/passwd"));
    EXPECT_FALSE(update_url_acceptable("https://host/a b.bin"));
    EXPECT_FALSE(update_url_acceptable("https://host/a\n.bin"));
    // The host part is 13 characters, so this URL has 263 and is refused for its length alone; its
    // scheme and characters are fine.
    EXPECT_FALSE(update_url_acceptable("https://host/" + std::string(250, 'a')));
}

// Builds tar archives with the tar tool in a folder of its own.
struct Archives {
    TempDir dir;
    // Packs src from inside it, so members are named app/panelui and not src/app/panelui. The
    // arguments go to the shell unquoted, which lets a caller pass several options or a quoted
    // transform expression. A file added to src between two calls ends up in the later archive.
    std::string make(const std::string& name, const std::string& tar_args) {
        const std::string path = dir.path() + "/" + name;
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. After
        // a failed tar the path is still returned, and the caller goes on with a missing or
        // partial file.
        EXPECT_TRUE(
            test_shell("cd '" + dir.path() + "/src' && tar " + tar_args + " -cf '" + path + "' *",
                       dir.path() + "/tar.log"));
        return path;
    }
    // The two boot images differ in length and letter, so a test can tell which of them became
    // BOOT.BIN on the card: 3000 times n means BOOT_OLD.BIN was used. The tests compare against
    // these exact contents.
    Archives() {
        dir.write("src/BOOT_OLD.BIN", std::string(3000, 'n'));
        dir.write("src/BOOT.BIN", std::string(1000, 'o'));
        dir.write("src/image.ub", std::string(5000, 'i'));
        dir.write("src/app/panelui", "new program");
    }
};

// Names below a folder (recursively, links not followed), for "nothing was written there".
std::vector<std::string> tree_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(name);
        // lstat looks at the link itself, so a link to a folder is listed by name but not entered.
        // This keeps the walk inside the folder and free of loops.
        struct stat st {};
        if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const std::string& below : tree_names(folder + "/" + name))
                names.push_back(name + "/" + below);
    }
    closedir(dir);
    // readdir gives no fixed order; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// Tar archives written byte by byte, for members the tar tool will not make.
struct TarBytes {
    std::string bytes;
    static void octal(char* field, size_t width, uint64_t value) {
        // Zero-padded to width - 1 digits, with the terminating NUL in the last byte: width 8 and
        // 0644 give "0000644".
        std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1),
                      static_cast<unsigned long long>(value));
    }
    // One header block; a size beyond the octal field goes in base-256 as GNU tar writes it.
    TarBytes& header(const std::string& name, char type, uint64_t size,
                     const std::string& link = "", int major = 0, int minor = 0) {
        // Zeroed first, so fields that are not set, such as the owner names, read as empty.
        char h[512] = {};
        // A longer name is cut at 100 bytes, the size of the field; a name of exactly 100 bytes
        // has no NUL, which the format allows.
        std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
        octal(h + 100, 8, type == '3' || type == '6' ? 0666 : 0644);
        octal(h + 108, 8, 0);
        octal(h + 116, 8, 0);
        if (size < 077777777777ull) {
            octal(h + 124, 12, size);
        } else {
            // The high bit of the first byte marks a binary size, stored big-endian up to h[135].
            // For 10 GiB, 0x280000000, the loop puts 0x80 in h[132] and 0x02 in h[131] and leaves
            // the rest zero.
            h[124] = static_cast<char>(0x80);
            for (int i = 0; i < 8; ++i)
                h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        }
        octal(h + 136, 12, 0);
        h[156] = type;
        std::memcpy(h + 157, link.data(), std::min<size_t>(link.size(), 100));
        // Six bytes, so the NUL after ustar is copied too; the version digits follow without one.
        std::memcpy(h + 257, "ustar", 6);
        std::memcpy(h + 263, "00", 2);
        octal(h + 329, 8, static_cast<uint64_t>(major));
        octal(h + 337, 8, static_cast<uint64_t>(minor));
        // The checksum is defined over the block with its own field read as eight spaces, so this
        // comes after all other fields are set and before the sum. A field changed later would
        // make the header invalid, and an archive would then be refused for the wrong reason.
        std::memset(h + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h)
            sum += c;
        // Six octal digits and a NUL fill seven bytes; the eighth keeps its space, the usual
        // layout. The largest possible sum, 512 * 255 = 130560, fits in six digits.
        std::snprintf(h + 148, 7, "%06o", sum);
        bytes.append(h, sizeof h);
        return *this;
    }
    // Pads to the next 512-byte block: 1 byte gets 511 zeros. The outer modulo keeps data that
    // already fills its blocks, or is empty, from gaining an extra one. The length is not compared
    // with the header, so a test can make the two disagree.
    TarBytes& data(const std::string& d) {
        bytes += d;
        bytes.append((512 - d.size() % 512) % 512, '\0');
        return *this;
    }
    TarBytes& file(const std::string& name, const std::string& d) {
        return header(name, '0', d.size()).data(d);
    }
    // A pax extended header with "key=value" records.
    TarBytes& pax(const std::vector<std::string>& records) {
        std::string text;
        for (const std::string& r : records) {
            // The length at the front of a pax record counts its own digits, the space and the
            // newline, so it is searched for upwards from a one-digit guess. "size=0" gives 9 at
            // once; "path=../../escape" has 17 characters, starts at 20 and settles at 21.
            size_t length = r.size() + 3;
            while (std::to_string(length).size() + 2 + r.size() != length)
                ++length;
            text += std::to_string(length) + " " + r + "\n";
        }
        return header("PaxHeaders/x", 'x', text.size()).data(text);
    }
    // Two zero blocks mark the end of a tar archive. They go on a copy, so bytes itself stays
    // without the marker, which the cut short case uses.
    std::string end() { return bytes + std::string(1024, '\0'); }
};

// Hostile archives, each with a valid digest beside it: every one is refused before anything is
// written, on the card or through a link outside it.
std::vector<std::pair<std::string, std::string>> hostile_archives(const std::string& outside) {
    const std::string boot = std::string(1000, 'o');
    // Read as two more members by a reader that takes the 1024 of the header over pax "size=0".
    const std::string hidden = TarBytes().header("dev", '3', 0, "", 1, 3).bytes +
                               TarBytes().header("out", '2', 0, outside).bytes;
    // The first text names the case in a failure message. Several cases point at the caller's
    // outside folder, so a write that got through would be found there. In the first case the
    // header of member a says 1024 bytes and its pax record says 0, so two readers could see
    // different member lists. In the long name case 5001 is the 5000 letters and their NUL.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"pax size desync", TarBytes()
                                .file("BOOT.BIN", boot)
                                .pax({"size=0"})
                                .header("a", '0', 1024)
                                .data(hidden)
                                .end()},
        {"sparse rename", TarBytes()
                              .pax({"GNU.sparse.major=1", "GNU.sparse.minor=0",
                                    "GNU.sparse.name=../escape", "GNU.sparse.realsize=5"})
                              .file("GNUSparseFile.0/escape",
                                    std::string("1\n0\n5\n") + std::string(506, '\0') + "hello")
                              .end()},
        {"pax path out", TarBytes().pax({"path=../../escape"}).file("ok", "x").end()},
        {"link then write through it",
         TarBytes().header("lnk", '2', 0, outside).file("lnk/escape", "x").end()},
        {"link inside", TarBytes().file("a", "x").header("b", '2', 0, "a").end()},
        {"hard link", TarBytes().header("h", '1', 0, "/etc/passwd").end()},
        {"character device",
         TarBytes().file("BOOT.BIN", boot).header("mem", '3', 0, "", 1, 1).end()},
        {"fifo", TarBytes().header("pipe", '6', 0).end()},
        {"absolute name", TarBytes().file(outside + "/escape", "x").end()},
        {"dot-dot name", TarBytes().file("app/../../escape", "x").end()},
        {"10 GB member", TarBytes().header("big", '0', 10ull << 30).data("x").end()},
        {"long name", TarBytes()
                          .header("././@LongLink", 'L', 5001)
                          .data(std::string(5000, 'n') + '\0')
                          .file("short", "x")
                          .end()},
        {"cut short", TarBytes().header("a", '0', 4096).data("x").bytes},
        {"no member", std::string(1024, '\0')},
        {"not an archive", std::string(3000, 'z')},
    };
    return cases;
}

TEST(UpdateArchive, HostileArchivesAreRefusedByTheCheck) {
    TempDir outside;
    for (const auto& c : hostile_archives(outside.path())) {
        std::string why;
        EXPECT_FALSE(archive_members_check(reinterpret_cast<const uint8_t*>(c.second.data()),
                                           c.second.size(), &why))
            << c.first;
        // A refusal must also give a reason, as this text is all the caller has to report.
        EXPECT_FALSE(why.empty()) << c.first;
    }
    std::string why;
    EXPECT_FALSE(archive_members_check(nullptr, 0, &why));
    // The counterpart that must pass: a folder member and a file in it, from the same byte writer.
    // Without it a check that refuses everything, or a faulty header writer, would go unnoticed.
    const std::string good = TarBytes().header("app", '5', 0).file("app/x", "y").end();
    EXPECT_TRUE(
        archive_members_check(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &why))
        << why;
}

// A refused name is shown escaped: an ESC byte (or any control byte) never reaches the console.
TEST(UpdateArchive, RefusedNamesAreShownEscaped) {
    // The name also holds a backslash, which must come out as \x5c. Otherwise a name containing
    // the literal text \x1b could not be told from one with a real ESC byte.
    const std::string bytes = TarBytes().file("../\x1b[2Jx\\y", "z").end();
    std::string why;
    EXPECT_FALSE(
        archive_members_check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why));
    EXPECT_EQ(why, "unsafe member name: ../\\x1b[2Jx\\x5cy");
}

TEST(UpdateArchive, ArchivesTheTarToolMakesAreAccepted) {
    Archives a;
    std::string why;
    // The three formats differ in how they store metadata; posix can add pax headers, so the check
    // must accept harmless ones and not refuse them all.
    for (const char* format : {"gnu", "posix", "ustar"}) {
        const std::string path =
            a.make(std::string("good-") + format + ".tar", std::string("--format=") + format);
        EXPECT_TRUE(archive_file_members_check(path, &why)) << format << ": " << why;
    }
    const std::string gz = a.make("good.tar.gz", "-z");
    EXPECT_TRUE(archive_file_members_check(gz, &why)) << why;
    // The link is added to src only now, after the good archives were made. tar stores it as a
    // link member, and that alone turns the accepted content into a refused one.
    test_shell("cd '" + a.dir.path() + "/src' && ln -s /etc/passwd link", a.dir.path() + "/l.log");
    EXPECT_FALSE(archive_file_members_check(a.make("link.tar", ""), &why));
}

// A link already on the target (a folder the archive writes into) is never written through:
// the unpack refuses it, or replaces the link by a folder of its own.
TEST(UpdateArchive, UnpackNeverGoesThroughALinkAtTheTarget) {
    // The first archive has an entry for app itself, which gives the unpacker a chance to replace
    // the link. The second names only app/x, so app is reached just as a parent folder.
    const std::string with_folder = TarBytes().header("app", '5', 0).file("app/x", "y").end();
    const std::string without_folder = TarBytes().file("app/x", "y").end();
    for (const std::string* bytes : {&with_folder, &without_folder}) {
        TempDir target, outside, archives;
        ASSERT_EQ(symlink(outside.path().c_str(), (target.path() + "/app").c_str()), 0);
        std::string why;
        // Either result is accepted. What must hold in both is that the outside folder stays
        // empty; a success must also have left a real folder with the file in it.
        const bool ok = archive_unpack(archives.write("a.tar", *bytes), target.path(), &why);
        EXPECT_EQ(tree_names(outside.path()), std::vector<std::string>{}) << why;
        struct stat st {};
        if (ok) {
            ASSERT_EQ(lstat((target.path() + "/app").c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(target.read("app/x"), "y");
        }
    }
}

// The online road against an update service of the test's own.
struct OnlineUpdate : ::testing::Test {
    SandboxRoot root;
    TestTls tls;
    Archives archives;
    // Declared after tls and archives, so it is destroyed before them and the server does not
    // outlive the folders they hold.
    std::unique_ptr<TestNginx> server;
    std::string archive;
    std::string key_dir;

    void SetUp() override {
        ASSERT_TRUE(tls.ok());
        cloud_http_global_init();
        archive = archives.make("update.bin", "");
        // A recognisable old file: as long as it still reads "old boot", no update has replaced
        // it.
        root.write("/run/media/udisk-mmcblk0p1/BOOT.BIN", "old boot");
    }
    void TearDown() override {
        // The environment outlives the fixture, so the names are cleared here, followed by the
        // reload that also follows the setenv calls in serve().
        for (const char* name : {"PEMO_UPDATE_HOST", "PEMO_TLS_CA", "PEMO_UPDATE_PUBKEY"})
            unsetenv(name);
        cloud_settings_reload();
    }
    std::string file_text(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so comparing with known content
        // still fails as it should.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Serves the archive (and the signature file when given) with an information answer.
    void serve(const std::string& url_scheme, const std::string& digest,
               const std::string& signature_file = "") {
        // May be called more than once in a test; the new server then replaces the old one,
        // possibly at another address, which is why the settings are written again below. A test
        // that needs PEMO_UPDATE_PUBKEY sets it before calling, so the reload here comes after it.
        server = std::make_unique<TestNginx>(tls);
        server->serve_file("/files/update.bin", file_text(archive));
        if (!signature_file.empty())
            server->serve_file("/files/update.bin.sig", file_text(signature_file));
        // The server is started before its host setting is read, because the information answer
        // added below contains the download URL. A failed ASSERT leaves only serve(), not the
        // calling test.
        ASSERT_TRUE(server->start());
        const std::string url = url_scheme + "://" + server->host_setting() + "/files/update.bin";
        server->serve_file(kUpdateInfoPath, R"({"data":{"download_url":")" + url +
                                                R"(","versionname":"V2.40","sha256":")" + digest +
                                                R"("}})");
        setenv("PEMO_UPDATE_HOST", server->host_setting().c_str(), 1);
        setenv("PEMO_TLS_CA", tls.ca_cert().c_str(), 1);
        cloud_settings_reload();
    }
    // Makes a fresh Ed25519 key pair and signs update.bin with it. The result is a path without
    // extension, to which callers add .pub or .sig; two names give two unrelated keys. The archive
    // must already be there, which SetUp sees to.
    std::string sign(const std::string& name) {
        const std::string d = archives.dir.path();
        EXPECT_TRUE(test_shell("cd '" + d + "' && openssl genpkey -algorithm ed25519 -out " + name +
                                   ".key && openssl pkey -in " + name + ".key -pubout -out " +
                                   name + ".pub && openssl pkeyutl -sign -rawin -inkey " + name +
                                   ".key -in update.bin -out " + name + ".sig",
                               d + "/sign.log"));
        return d + "/" + name;
    }
    // A path on the real file system for direct calls such as symlink; the methods of root take
    // the path without the sandbox prefix.
    std::string card(const std::string& file) {
        return root.path() + "/run/media/udisk-mmcblk0p1/" + file;
    }
    int run(std::vector<int>* percents = nullptr) {
        UpdateInfo info;
        // -1 marks a failed information request and keeps it apart from the text ids an update
        // returns.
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
    // back() on an empty vector is undefined, so the test must stop here when no progress came.
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Strictly rising: a percent reported twice fails as well as one that goes back.
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_LT(percents[i - 1], percents[i]);
}

// The download road on its worker: progress and result reach the main thread's tasks.
TEST_F(OnlineUpdate, WorkerHandsProgressAndResultToTheMainThread) {
    serve("https", cloud::sha256_file_hex(archive));
    // Static because the hooks are lambdas without captures and stay installed after the test;
    // locals of the test body would be gone by then.
    static std::vector<int> shown;
    static int result = -1;
    // Statics keep their values when the test is repeated in one process, so both are reset first.
    shown.clear();
    result = -1;
    update_ui_hooks().progress_show = [](int p) { shown.push_back(p); };
    update_ui_hooks().download_result_show = [](int text, const std::string&) { result = text; };
    UpdateInfo info;
    ASSERT_EQ(firmware_info_fetch(&info), 0);
    ASSERT_TRUE(firmware_download_start(info, 0));
    EXPECT_FALSE(firmware_download_start(info, 0));  // one at a time
    // The predicate runs the main tasks itself, so this thread plays the main thread while it
    // waits; without that call the result hook would not run. -1 means no result yet.
    EXPECT_TRUE(wait_until(
        [] {
            main_tasks_run();
            return result != -1;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(result, kTextUpdateDone);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 100);
    // The result can arrive before the worker has ended. Waiting here keeps TearDown from removing
    // the server and settings under it.
    EXPECT_TRUE(wait_until([] { return !update_worker_running(); }));
}

TEST_F(OnlineUpdate, RefusedArchivesAreDeletedAndNothingIsUnpacked) {
    struct Case {
        const char* name;
        std::string scheme;
        std::string digest;
        bool wrong_signature;
        const char* said;
    };
    const std::string good = cloud::sha256_file_hex(archive);
    // Each row spoils one thing and keeps the rest good, so the message names the cause under
    // test: the http and signature rows carry the right digest. The text for http is only the
    // start of the message, as it is searched for and not compared whole.
    const Case cases[] = {
        {"wrong digest", "https", std::string(64, '0'), false,
         "update failed: archive refused: digest mismatch\n"},
        {"no digest", "https", "", false,
         "update failed: archive refused: no digest for the archive\n"},
        {"http URL", "http", good, false, "update failed: download URL refused (https only"},
        {"bad signature", "https", good, true,
         "update failed: archive refused: signature does not verify\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the key a former row may have set; otherwise a later row would be judged by its
        // signature too.
        unsetenv("PEMO_UPDATE_PUBKEY");
        std::string sig;
        if (c.wrong_signature) {
            // The file is signed with one key and checked with another, so the signature is well
            // formed but does not belong to the configured key.
            const std::string signer = sign("signer");
            const std::string other = sign("other");
            setenv("PEMO_UPDATE_PUBKEY", (other + ".pub").c_str(), 1);
            sig = signer + ".sig";
        }
        serve(c.scheme, c.digest, sig);
        // Captured around the update alone, so output from starting the server does not mix in.
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(), kTextUpdateError);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_FALSE(root.exists(std::string("/run/media/udisk-mmcblk0p1/") + kUpdateArchiveName));
        EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/app/panelui"));
        EXPECT_EQ(file_text(card("BOOT.BIN")), "old boot");
    }
}

TEST_F(OnlineUpdate, ALinkAtTheArchivePathIsNeverWrittenThrough) {
    TempDir outside;
    const std::string victim = outside.write("victim", "keep");
    ASSERT_EQ(symlink(victim.c_str(), card(kUpdateArchiveName).c_str()), 0);
    // The signature's path gets a link as well, since it is a second file name a download could
    // write to.
    ASSERT_EQ(symlink(victim.c_str(), (card(kUpdateArchiveName) + ".sig").c_str()), 0);
    // The first digest is wrong and the second right, so both the refusing and the accepting road
    // meet the links.
    for (const std::string& digest : {std::string(64, '0'), cloud::sha256_file_hex(archive)}) {
        serve("https", digest);
        run();
        EXPECT_EQ(file_text(victim), "keep");
    }
    EXPECT_EQ(file_text(card("app/panelui")), "new program");  // the second, good one
}

TEST_F(OnlineUpdate, ADownloadLargerThanItsAppSizeIsRefusedAndRemoved) {
    serve("https", cloud::sha256_file_hex(archive));
    UpdateInfo info;
    ASSERT_EQ(firmware_info_fetch(&info), 0);
    // Set by hand, since the answer from serve() has no app_size. The digest is right, so only the
    // size can cause the refusal.
    info.app_size = 1000;  // the archive is several kilobytes
    EXPECT_EQ(firmware_download_limit(info), 1000u);
    EXPECT_EQ(firmware_online_update(info, 0, nullptr), kTextUpdateError);
    EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/app/panelui"));
    // rfind with position 0 matches only at the start, so this says that no name on the card
    // begins with .update-, the prefix of the work folders.
    for (const std::string& name : tree_names(root.path() + "/run/media/udisk-mmcblk0p1"))
        EXPECT_NE(name.rfind(".update-", 0), 0u) << name;
    info.app_size = 0;
    EXPECT_EQ(firmware_download_limit(info), kUpdateMaxArchiveBytes);
}

// After the download was verified a racer puts another archive under the archive's name in the
// work folder: the verified download is what is unpacked.
TEST_F(OnlineUpdate, AnArchiveSwappedInAfterTheCheckIsNotUnpacked) {
    serve("https", cloud::sha256_file_hex(archive));
    const std::string hostile = TarBytes().file("app/panelui", "swapped").end();
    int swaps = 0;
    firmware_update_step_observer_set([&](const char* step) {
        if (std::string(step) != "verified") return;
        std::string work;
        if (DIR* dir = opendir(card("").c_str())) {
            while (dirent* e = readdir(dir))
                if (std::strncmp(e->d_name, ".update-", 8) == 0) work = card(e->d_name);
            closedir(dir);
        }
        // A failed ASSERT in this lambda leaves only the lambda and the update goes on; swaps then
        // stays 0 and the check after the run fails too.
        ASSERT_FALSE(work.empty());
        const std::string planted = archives.dir.write("planted", hostile);
        // rename replaces the name in one step and leaves the old file intact for whoever has it
        // open. An update that opened the archive again by name would get the planted one.
        ASSERT_EQ(std::rename(planted.c_str(), (work + "/" + kUpdateArchiveName).c_str()), 0);
        ++swaps;
    });
    EXPECT_EQ(run(), kTextUpdateDone);
    // The observer refers to locals of this test, and this fixture's TearDown does not clear it,
    // so it is removed here.
    firmware_update_step_observer_set(nullptr);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(file_text(card("app/panelui")), "new program");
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
    TempDir outside;
    // A path inside the sandbox, with its closing slash, so file names can be appended directly.
    // SetUp does not create it: a test has no disk until it writes a file there.
    const std::string disk = "/run/media/udisk-sda1/";
    void SetUp() override { root.write("/run/media/udisk-mmcblk0p1/BOOT.BIN", "old boot"); }
    // Observers set by the tests capture their locals by reference, so none may stay installed
    // after the test body.
    void TearDown() override { firmware_update_step_observer_set(nullptr); }
    std::string card_path() const { return root.path() + "/run/media/udisk-mmcblk0p1"; }
    // The archive bytes as fw.bin on the disk with their digest beside them.
    void put_bytes(const std::string& bytes) {
        root.write(disk + "fw.bin", bytes);
        // The digest function reads a file, so the bytes are written to a scratch file outside the
        // disk first. The digest line has the form sha256sum prints: hex, two spaces, name.
        const std::string copy = archives.dir.write("digest-me", bytes);
        root.write(disk + "fw.bin.sha256", cloud::sha256_file_hex(copy) + "  fw.bin\n");
    }
    void put(const std::string& archive, bool with_digest) {
        std::ifstream in(archive, std::ios::binary);
        root.write(disk + "fw.bin", std::string((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>()));
        // Without a digest the file from an earlier put() is removed; left behind, it would turn
        // the no digest case into a mismatch.
        if (with_digest)
            root.write(disk + "fw.bin.sha256", cloud::sha256_file_hex(archive) + "  fw.bin\n");
        else
            std::remove((root.path() + disk + "fw.bin.sha256").c_str());
    }
};

// The steps build on each other's disk: first none, then one without an archive, then a refused
// archive, one without a digest and at last a good one. Their order matters.
TEST_F(UsbUpdate, Roads) {
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextNoUsbDisk);
    root.write(disk + "notes.txt", "x");
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextNoUpdateFile);
    EXPECT_EQ(firmware_update_usb(0, &name), kTextNoUpdateFile);
    EXPECT_FALSE(root.exists(disk + "temp_upgrade"));  // the disk is only read

    // The transform asks tar to name app/panelui as ../app/panelui. The digest beside it matches,
    // so a wrong digest cannot be what gets it refused.
    put(archives.make("dotdot.tar", "--transform 's,^app,../app,'"), true);
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateError);
    put(archives.make("good.tar", ""), false);
    // No digest beside it: said before it is offered, and refused if started all the same.
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextNoDigest);
    EXPECT_EQ(update_probe_message(kTextNoDigest, name),
              "no digest file (fw.bin.sha256) beside the archive");
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateError);
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/BOOT.BIN"), "old boot");

    put(archives.make("good.tar", ""), true);
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextUpdateFile);
    EXPECT_EQ(name, "fw.bin");
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/BOOT.BIN"), std::string(3000, 'n'));
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
    // The work folder (the archive's copy and its trial unpack) is gone afterwards.
    for (const std::string& name : tree_names(card_path()))
        EXPECT_NE(name.rfind(".update-", 0), 0u) << name;
}

TEST_F(UsbUpdate, HostileArchivesAreRefusedAndNothingIsWritten) {
    // Taken before the first case and compared after each one, so a forgotten work folder is
    // noticed as well as an unpacked member.
    const std::vector<std::string> card_before = tree_names(card_path());
    for (const auto& c : hostile_archives(outside.path())) {
        SCOPED_TRACE(c.first);
        // Comes with a matching digest, so the refusal has to come from the archive's content.
        put_bytes(c.second);
        std::string name;
        EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateError);
        EXPECT_EQ(tree_names(card_path()), card_before);
        EXPECT_EQ(tree_names(outside.path()), std::vector<std::string>{});
        EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/BOOT.BIN"), "old boot");
    }
}

TEST_F(UsbUpdate, ALinkNamedTempUpgradeOnTheDiskIsNotFollowed) {
    // Creates the disk folder, without which the link below could not be made.
    root.write(disk + "notes.txt", "x");
    ASSERT_EQ(symlink(outside.path().c_str(), (root.path() + disk + "temp_upgrade").c_str()), 0);
    put(archives.make("good.tar", ""), true);
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_EQ(tree_names(outside.path()), std::vector<std::string>{});
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
}

TEST_F(UsbUpdate, AnArchiveSwappedOnTheDiskAfterItsCheckIsNotUnpacked) {
    put(archives.make("good.tar", ""), true);
    const std::string hostile =
        archives.dir.write("hostile.bin", TarBytes()
                                              .header("dev", '3', 0, "", 1, 3)
                                              .header("out", '2', 0, outside.path())
                                              .file("app/panelui", "swapped")
                                              .end());
    const std::string disk_archive = root.path() + disk + "fw.bin";
    int swaps = 0;
    firmware_update_step_observer_set([&](const char* step) {
        if (std::string(step) != "verified") return;
        ++swaps;
        // Done once the check has passed, so the digest no longer fits what lies on the disk. The
        // update must work from what it verified, not read the disk again; dev and out, checked
        // below, would show that it did.
        ASSERT_EQ(std::rename(hostile.c_str(), disk_archive.c_str()), 0);
    });
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
    EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/dev"));
    EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/out"));
    EXPECT_EQ(tree_names(outside.path()), std::vector<std::string>{});
}

// The work folder on the card (made fresh by this update, private) holding the verified copy.
std::string work_folder_of(const std::string& card) {
    std::string found;
    if (DIR* dir = opendir(card.c_str())) {
        // With several matches the last one listed is returned, and with none an empty string,
        // which the caller has to test.
        while (dirent* e = readdir(dir))
            if (std::strncmp(e->d_name, ".update-", 8) == 0) found = card + "/" + e->d_name;
        closedir(dir);
    }
    return found;
}

// A local racer renames another archive over every name in the work folder once the copy was
// verified: what is unpacked is still the verified archive, read through the descriptor it was
// checked on.
TEST_F(UsbUpdate, AnArchiveSwappedInTheWorkFolderAfterItsCheckIsNotUnpacked) {
    put(archives.make("good.tar", ""), true);
    const std::string hostile_bytes = TarBytes().file("app/panelui", "swapped").end();
    int swaps = 0;
    firmware_update_step_observer_set([&](const char* step) {
        if (std::string(step) != "verified") return;
        const std::string work = work_folder_of(card_path());
        ASSERT_FALSE(work.empty());
        struct stat st {};
        ASSERT_EQ(stat(work.c_str(), &st), 0);
        // Only the owner may enter or change the folder, so other users cannot reach the copy
        // while it is checked and unpacked.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the work folder is private";
        for (const char* name : {"update.bin", "update.bin.sha256", "update.bin.sig"}) {
            // Written anew in each round because rename moves the file away.
            const std::string planted = archives.dir.write("planted", hostile_bytes);
            ASSERT_EQ(std::rename(planted.c_str(), (work + "/" + name).c_str()), 0) << name;
        }
        ++swaps;
    });
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_EQ(swaps, 1);
    EXPECT_EQ(root.read("/run/media/udisk-mmcblk0p1/app/panelui"), "new program");
}

TEST_F(UsbUpdate, DiskFilesThatAreNoRegularFilesAreRefused) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& disk_archive, const std::string& good);
    };
    const Case cases[] = {
        {"link to an archive",
         [](const std::string& at, const std::string& good) {
             ASSERT_EQ(symlink(good.c_str(), at.c_str()), 0);
         }},
        {"FIFO",
         [](const std::string& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    const std::string good = archives.make("good.tar", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string at = root.path() + disk + "fw.bin";
        // symlink and mkfifo fail when the name exists, so the former case's entry goes first.
        // remove deletes a link itself, not the archive it points to.
        std::remove(at.c_str());
        root.write(disk + "notes.txt", "x");
        c.plant(at, good);
        // The digest fits the good archive, so the link case would succeed if links were followed;
        // the kind of file is what must stop it. Opening a FIFO for plain reading would wait for a
        // writer and hang the test.
        root.write(disk + "fw.bin.sha256", cloud::sha256_file_hex(good) + "  fw.bin\n");
        std::string name;
        EXPECT_NE(firmware_update_usb(0, &name), kTextUpdateDone);
        EXPECT_NE(firmware_update_usb_probe(&name), kTextUpdateFile) << "not offered either";
        EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/app/panelui"));
    }
}

TEST_F(UsbUpdate, StaleWorkFoldersAreRemovedAndAFreshOneIsUsed) {
    // A folder an interrupted update left, holding a link out: removed without following it.
    root.write("/run/media/udisk-mmcblk0p1/.update-old/unpacked/x", "stale");
    outside.write("keep", "keep");
    // A removal that followed this link would delete keep in the outside folder, which the last
    // check would show.
    ASSERT_EQ(symlink(outside.path().c_str(), (card_path() + "/.update-old/unpacked/out").c_str()),
              0);
    put(archives.make("good.tar", ""), true);
    std::string name;
    EXPECT_EQ(firmware_update_usb(0, &name), kTextUpdateDone);
    EXPECT_FALSE(root.exists("/run/media/udisk-mmcblk0p1/.update-old"));
    EXPECT_EQ(outside.read("keep"), "keep");
}

TEST_F(UsbUpdate, BootImageChoiceByBoardVersion) {
    // A second set of its own, so BOOT_OLD.BIN can be taken out of the source before packing. Both
    // calls below use the same disk; only the first argument differs.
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
    // Both files have four bytes but different content, and the check returns 0: only sizes are
    // compared.
    dir.write("work/BOOT.BIN", "1234");
    dir.write("card/BOOT.BIN", "abcd");
    dir.write("card/image.ub", "x");
    EXPECT_EQ(firmware_update_size_check(work, card), 0);  // missing work copies are skipped
    dir.write("work/image.ub", "xy");
    EXPECT_EQ(firmware_update_size_check(work, card), -1);  // image.ub differs in size
    // Makes both image.ub files two bytes long again, so the next -1 can only come from
    // system.dtb.
    dir.write("card/image.ub", "ab");
    dir.write("work/system.dtb", "d");
    EXPECT_EQ(firmware_update_size_check(work, card), -1);  // the card has no system.dtb
}

TEST(UpdateUsbProbe, TheFirstArchiveOfTheListingIsTaken) {
    SandboxRoot root;
    root.write("/run/media/udisk-sdb/one.bin", "1");
    // Not a real digest: the probe only wants the file to be there and leaves comparing to the
    // update itself.
    root.write("/run/media/udisk-sdb/one.bin.sha256", "x");
    root.write("/run/media/udisk-sdb/two.bin", "2");
    root.write("/run/media/udisk-sdb/two.bin.sha256", "x");
    // A folder whose name ends like an archive; it must not be offered.
    root.write("/run/media/udisk-sdb/folder.bin/x", "not a file");
    std::string name;
    EXPECT_EQ(firmware_update_usb_probe(&name), kTextUpdateFile);
    // The listing order is up to the file system, so either archive is right.
    EXPECT_TRUE(name == "one.bin" || name == "two.bin") << name;
}

}  // namespace
