/*
 * Checks three fixed-layout binary records kept below /tmp: user settings, device information and
 * preferences. A start drops the records in memory, makes the folder and loads all three; a record
 * whose markers do not match is set back to its defaults, and of the three only the user settings
 * are then written to disk. The records belong to the module and not to an object, so the fixture
 * discards them before and after each test. Further tests drive the timed auto-save with a
 * hand-moved clock and make sure that a save replaces the file itself and not what a link points
 * to.
 */
#include "mediacore/runtime/engine_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// "commonsn" is a prefix of the file name here and not a folder; the preferences alone use it as a
// folder, in /tmp/commonsn/tmp.
const char kSaveRelative[] = "tmp/commonsnsave0.sav";

// True when every piece appears in the text, in this order.
::testing::AssertionResult in_order(const std::string& text,
                                    const std::vector<std::string>& pieces) {
    // The search goes on behind the last match, so a piece listed twice must really occur twice.
    // Other text may stand between the pieces.
    std::string::size_type at = 0;
    for (const auto& piece : pieces) {
        std::string::size_type found = text.find(piece, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing after offset " << at << ": " << piece;
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

timespec modified(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mtim;
}

class EngineSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { engine_settings_discard(); }
    void TearDown() override { engine_settings_discard(); }

    // One start of the command module's settings: folder step and load.
    std::string start() {
        // Dropping the records makes a second call behave like a new process: what it finds can
        // come only from the files.
        engine_settings_discard();
        ::testing::internal::CaptureStdout();
        engine_settings_folder_make();
        engine_settings_load_all();
        return ::testing::internal::GetCapturedStdout();
    }

    testing_support::SandboxRoot root_;
};

TEST_F(EngineSettingsTest, FirstStartResetsEverythingAndWritesTheUserSettings) {
    std::string out = start();
    // Without files all ids read as 0, and each record is reset in turn: preferences, device
    // information, user settings. The result after "sd_writeFile =" has no line end, so the next
    // message follows straight on the 1.
    EXPECT_TRUE(in_order(out,
                         {
                             "open file /tmp/commonsn/tmp/UserPref.sav error\r\n",
                             "UserPref ID = 0x0\r\n",
                             "reset userPref\r\n",
                             "open file /tmp/commonsnDevInfo.sav error\r\n",
                             "Device ID = 0x0\r\n",
                             "reset Device info\r\n",
                             "11 read save 0\r\n",
                             "open file /tmp/commonsnsave0.sav error\r\n",
                             "_pUserSetting->userSettingId=0\r\n",
                             "_pUserSetting->inputURL[8]=\r\n",
                             "end read save\r\n",
                             "reset user save\r\n",
                             "save save0.sav\r\n",
                             "sd_writeFile =1WriteUserSetting "
                             "_pUserSetting->userSettingId=539038000\r\n",
                             "WriteUserSetting _pUserSetting->endId=1193046\r\n",
                             "WriteUserSetting _pUserSetting->workMode=3\r\n",
                             "WriteUserSetting _pUserSetting->inputURL[8]=\r\n",
                             "_pUserSetting->workMode=3\r\n",
                             "sizeof(UserSetting_TypeDef) = 2316\r\n",
                         }))
        << out;

    std::string bytes = root_.read(kSaveRelative);
    ASSERT_EQ(bytes.size(), 2316u);
    // The numbers are stored low byte first: the id 539038000 is 0x20211130 and becomes 30 11 21
    // 20, followed by workMode 3 in byte 4.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x30\x11\x21\x20\x03", 5));
    // The end marker 1193046 is 0x123456 and fills the last four bytes, 2312 to 2315.
    EXPECT_EQ(bytes.substr(2312), std::string("\x56\x34\x12\x00", 4));
    // From byte 5 up to the end marker the default record is all zeros, unused URL slots included.
    EXPECT_EQ(bytes.find_first_not_of('\0', 5), 2312u);

    EXPECT_FALSE(root_.exists("tmp/commonsnDevInfo.sav"));  // corrected in memory only
    // This folder would hold the preferences file, so its absence shows that the preferences were
    // not written either.
    EXPECT_FALSE(root_.exists("tmp/commonsn"));
    EXPECT_EQ(engine_devinfo_get().id, kDevInfoId);
    EXPECT_EQ(engine_devinfo_get().word, 0x1234u);
    const UserPref& pref = engine_pref_get();
    EXPECT_EQ(pref.id, kUserPrefId);
    // The interval that the auto-save test counts on.
    EXPECT_EQ(pref.save_interval_ms, 2000);
    EXPECT_EQ(pref.address[0], 192);
    EXPECT_EQ(pref.address[3], 100);
    EXPECT_EQ(pref.mask[0], 255);
}

TEST_F(EngineSettingsTest, SecondStartFindsTheFileValidAndWritesNothing) {
    start();
    const std::string path = host::device_path("/tmp/commonsnsave0.sav");
    const timespec before = modified(path);
    std::string out = start();
    EXPECT_EQ(out.find("reset user save"), std::string::npos);
    EXPECT_EQ(out.find("save save0.sav"), std::string::npos);
    // A valid record is accepted after a single read; a wrong one would be read and printed a
    // second time.
    EXPECT_EQ(occurrences(out, "_pUserSetting->endId=1193046\r\n"), 1u);
    const timespec after = modified(path);
    EXPECT_EQ(before.tv_sec, after.tv_sec);
    EXPECT_EQ(before.tv_nsec, after.tv_nsec);
    EXPECT_EQ(engine_usersetting_get()->workMode, 3);
}

TEST_F(EngineSettingsTest, WrongEndMarkerIsReadTwiceThenReset) {
    UserSetting_TypeDef record{};
    record.userSettingId = kUserSettingId;
    record.workMode = 7;
    std::strcpy(record.inputURL[5], "rtsp://kept");
    // The id is right and just the end marker is wrong, which is enough to refuse the record. It
    // prints as 6636321, the decimal form of 0x654321.
    record.endId = 0x654321;
    root_.write(kSaveRelative, std::string(reinterpret_cast<char*>(&record), sizeof record));
    std::string out = start();
    EXPECT_TRUE(in_order(out, {"_pUserSetting->endId=6636321\r\n", "end read save\r\n",
                               "_pUserSetting->endId=6636321\r\n", "reset user save\r\n"}))
        << out;
    const UserSetting_TypeDef* s = engine_usersetting_get();
    EXPECT_EQ(s->endId, kUserSettingEndId);
    EXPECT_EQ(s->workMode, 3);
    // The reset fills in chosen fields and does not clear the record first, so text from a refused
    // file can remain.
    EXPECT_STREQ(s->inputURL[5], "rtsp://kept");  // the defaults leave slots 4-8 alone
}

TEST_F(EngineSettingsTest, LongerFileIsReadUpToTheRecordAndUrlsPrintBounded) {
    UserSetting_TypeDef record{};
    record.userSettingId = kUserSettingId;
    record.workMode = 1;
    // All 256 bytes of the slot are used, so printing must stop at the slot's size; looking for a
    // zero would run on into the bytes behind it.
    std::memset(record.inputURL[8], 'u', 256);  // no terminating zero in the last slot
    record.endId = kUserSettingEndId;
    std::string bytes(reinterpret_cast<char*>(&record), sizeof record);
    root_.write(kSaveRelative, bytes + std::string(100, 'X'));
    std::string out = start();
    EXPECT_EQ(out.find("reset user save"), std::string::npos);
    EXPECT_NE(out.find("_pUserSetting->inputURL[8]=" + std::string(256, 'u') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(engine_usersetting_get()->workMode, 1);
    // 2316 bytes of record and 100 of surplus: the file is accepted as it is and not cut down by a
    // rewrite.
    EXPECT_EQ(root_.read(kSaveRelative).size(), 2416u);
}

TEST_F(EngineSettingsTest, UnwritableFileLeavesTheDefaultsInMemory) {
    // Writing a file below this name turns the name into a folder, so opening it as a settings
    // file fails.
    root_.write(std::string(kSaveRelative) + "/inside", "");  // a folder where the file belongs
    std::string out = start();
    EXPECT_TRUE(in_order(out, {"reset user save\r\n", "save save0.sav\r\n",
                               "open file /tmp/commonsnsave0.sav error\r\n",
                               "open file save0.sav fail\r\n", "sd_writeFile =0"}))
        << out;
    // A failed write does not undo the reset, and the module goes on with usable values.
    EXPECT_EQ(engine_usersetting_get()->userSettingId, kUserSettingId);
    EXPECT_EQ(engine_usersetting_get()->workMode, 3);
}

TEST_F(EngineSettingsTest, DevInfoWithWrongVersionIsCorrectedInMemoryOnly) {
    DevInfo info{};
    info.id = kDevInfoId;
    info.word = 0x77;
    info.unused9[0] = 0xAB;
    // The id is correct and the version alone differs, which still resets the record.
    info.version = 0x3100;
    const std::string bytes(reinterpret_cast<char*>(&info), sizeof info);
    root_.write("tmp/commonsnDevInfo.sav", bytes);
    std::string out = start();
    EXPECT_NE(out.find("Device ID = 0x4bcd365c\r\nreset Device info\r\n"), std::string::npos);
    EXPECT_EQ(engine_devinfo_get().version, kDevInfoVersion);
    EXPECT_EQ(engine_devinfo_get().word, 0x1234u);
    // As with the user settings, the reset leaves fields it has no default for untouched.
    EXPECT_EQ(engine_devinfo_get().unused9[0], 0xAB);
    // Nothing is written back, so the next start would find the same file and correct it again.
    EXPECT_EQ(root_.read("tmp/commonsnDevInfo.sav"), bytes);
}

TEST_F(EngineSettingsTest, PrefResetKeepsAValidFlagOnly) {
    // Two values the reset keeps and two it must turn into 0: 1 stays 1, while 2 and 200 become 0.
    for (uint8_t flag : {0, 1, 2, 200}) {
        engine_pref_get().flag = flag;
        engine_pref_defaults();
        EXPECT_EQ(engine_pref_get().flag, flag <= 1 ? flag : 0) << int(flag);
    }
}

// The module's operations that nothing calls answer their constants and leave the records and
// the disk as they are.
TEST_F(EngineSettingsTest, NoCallerOperationsChangeNothing) {
    start();
    const std::string saved = root_.read(kSaveRelative);
    // A copy by value, so that it keeps the state from before the calls.
    const UserPref pref = engine_pref_get();
    for (auto noop : {engine_settings_noop_1, engine_settings_noop_2, engine_settings_noop_3,
                      engine_settings_noop_4})
        noop();
    EXPECT_EQ(engine_settings_answer_zero_1(), 0);
    EXPECT_EQ(engine_settings_answer_zero_2(), 0);
    EXPECT_EQ(engine_settings_answer_one(), 1);
    EXPECT_EQ(std::memcmp(&engine_pref_get(), &pref, sizeof pref), 0);
    EXPECT_EQ(root_.read(kSaveRelative), saved);
}

TEST_F(EngineSettingsTest, FolderStepCreatesTmpBelowTheRoot) {
    // The sandbox root starts without a tmp folder, which proves that the step below makes it.
    EXPECT_FALSE(root_.exists("tmp"));
    engine_settings_folder_make();
    EXPECT_TRUE(root_.exists("tmp"));
    EXPECT_FALSE(root_.exists("tmp/commonsn"));
}

// Milliseconds, moved by hand in the auto-save test, so twenty seconds pass without waiting.
uint64_t g_clock = 1000000;
uint64_t test_clock() {
    return g_clock;
}

TEST_F(EngineSettingsTest, AutoSaveWaitsTwentySecondsThenSavesChangesOnly) {
    start();
    set_test_clock(test_clock);
    const std::string path = host::device_path("/tmp/commonsnsave0.sav");
    // Moves the clock first and then runs one auto-save step, returning what it printed. An empty
    // string means that nothing was saved.
    auto tick = [](uint64_t advance) {
        g_clock += advance;
        ::testing::internal::CaptureStdout();
        engine_usersetting_auto_save();
        return ::testing::internal::GetCapturedStdout();
    };
    tick(0);  // stamps the start
    // Changed at the very start to show that the first saves are held back by time and not by a
    // lack of changes.
    engine_usersetting_get()->workMode = 9;
    EXPECT_EQ(tick(19999), "");  // still within the first 20 s
    EXPECT_EQ(tick(1), "");      // the gate opens and stamps
    EXPECT_EQ(tick(1999), "");   // interval 2000 ms not yet over
    // Counted from the first tick: the gate opens at 20000 ms and stamps the time again, 21999 is
    // still too early, and 22000 completes the 2000 ms interval.
    EXPECT_NE(tick(1).find("save save0.sav"), std::string::npos);
    EXPECT_EQ(static_cast<uint8_t>(root_.read(kSaveRelative)[4]), 9);
    // The interval is over again, but the record equals what was last saved, so nothing is
    // written.
    EXPECT_EQ(tick(2000), "");  // nothing changed since

    engine_usersetting_get()->userSettingId = 0x11111111;  // bytes 0-3 never trigger a save
    EXPECT_EQ(tick(2000), "");
    // Puts the valid id back so that the record is whole for the steps below.
    engine_usersetting_get()->userSettingId = kUserSettingId;

    // An interval of 0 switches the auto-save off, so even a real change and a full minute bring
    // no write.
    engine_pref_get().save_interval_ms = 0;  // no auto-save at all
    engine_usersetting_get()->workMode = 4;
    EXPECT_EQ(tick(60000), "");
    // The clock hook outlives the test, so it is taken out again for whatever runs next.
    set_test_clock(nullptr);
}

}  // namespace

// Each settings file is replaced whole: a link planted at its name (to a file of someone else's,
// or to nothing) is replaced by the file itself, and nothing is written through it.
TEST_F(EngineSettingsTest, ASaveReplacesALinkAtItsNameAndNeverWritesThroughIt) {
    // Fills all three records with valid values, so the saves below have something proper to
    // write.
    start();
    const struct {
        const char* what;
        const char* relative;
        size_t size;
        int (*save)();
    } files[] = {
        {"user setting slot 0", "tmp/commonsnsave0.sav", sizeof(UserSetting_TypeDef),
         [] {
             // WriteUserSetting's outcome is not looked at here. The fixed 1 makes the lambda fit
             // the table beside the two functions that answer 1 on success; the checks on the file
             // do the real work.
             WriteUserSetting(0);
             return 1;
         }},
        {"device information", "tmp/commonsnDevInfo.sav", sizeof(DevInfo), engine_devinfo_save},
        {"preferences", "tmp/commonsn/tmp/UserPref.sav", sizeof(UserPref), engine_pref_save},
    };
    for (const auto& f : files) {
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (dangling ? ", a link to nothing" : ", a link"));
            const std::string path = root_.path() + "/" + f.relative;
            const std::string victim = root_.path() + "/victim";
            // Removes the target left by the round before, so the dangling case really has nothing
            // behind the link.
            std::remove(victim.c_str());
            if (!dangling) root_.write("victim", "someone else's");
            // Writing the file creates its parent folders; it is then removed again to free the
            // name for the link.
            root_.write(f.relative, "");  // its folder
            ASSERT_EQ(std::remove(path.c_str()), 0);
            ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(f.save(), 1);
            ::testing::internal::GetCapturedStdout();
            struct stat st {};
            // lstat looks at the name itself. Plain stat would follow a link that was still there
            // and report on its target.
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(static_cast<size_t>(st.st_size), f.size);
            // Opening the dangling link for writing could have created the target, so here its
            // absence is the proof; in the other case it is the unchanged text.
            if (dangling)
                EXPECT_FALSE(root_.exists("victim"));
            else
                EXPECT_EQ(root_.read("victim"), "someone else's");
        }
    }
}
