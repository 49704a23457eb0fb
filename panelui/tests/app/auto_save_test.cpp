#include "panelui/app/auto_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "common/time_util.h"
#include "panelui/app/saved_records.h"
#include "panelui/mixer/audio_board_setting.h"
#include "panelui/network/camera_control.h"
#include "panelui/runtime/startup_clock.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/testing/sandbox.h"

namespace {

const std::string kSaveFilePrefix = "run/media/udisk-mmcblk0p1/sddata/variva";

std::atomic<uint64_t> g_now{0};
uint64_t fake_clock() {
    return g_now.load();
}

// Start-up is done at kStart; the gate opens with the first tick 15 s after the tick that saw it.
constexpr uint64_t kStart = 5000000;

class AutoSave : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.write("run/media/udisk-mmcblk0p1/sddata/.keep", "");
        g_now = kStart - 100000;
        set_test_clock(fake_clock);
        settings_records_clear();
        startup_clock_reset();
        auto_save_reset();
        audio_board_dirty_set(0);
        camera_control_test_reset();
        settings_load_all();
        for (const SavedRecord& record : saved_records())
            record.mark->clear();  // none left pending by the test before
        defaults_ = file("save0.sav");
        g_now = kStart;
        startup_done_mark();
    }
    void TearDown() override {
        camera_control_test_reset();
        set_test_clock(nullptr);
    }

    void tick_at(uint64_t since_start) {
        g_now = kStart + since_start;
        auto_save_tick();
    }
    // Runs the gate until it is open: ticks at start-up and 15 s later.
    void open_gate() {
        tick_at(0);
        tick_at(15000);
    }
    std::string file(const std::string& name) const { return root_.read(kSaveFilePrefix + name); }
    bool exists(const std::string& name) const { return root_.exists(kSaveFilePrefix + name); }
    ino_t inode() const {
        struct stat st {};
        stat((root_.path() + "/" + kSaveFilePrefix + "save0.sav").c_str(), &st);
        return st.st_ino;  // every save renames a new file into place
    }
    // A tick at which no byte can be written to any file (a full card).
    void tick_with_no_room(uint64_t since_start) {
        auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit none = previous;
        none.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        tick_at(since_start);
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previous_signal);
    }
    uint8_t saved_byte(size_t offset) const {
        return static_cast<uint8_t>(file("save0.sav")[offset]);
    }

    testing_support::SandboxRoot root_;
    std::string defaults_;
};

TEST_F(AutoSave, NothingInTheFirst15SecondsThenSavedAtTheFirstCheck) {
    tick_at(0);
    settings_get()->transition_effect = 5;
    for (uint64_t t : {1000u, 5000u, 14999u}) {
        tick_at(t);
        EXPECT_EQ(file("save0.sav"), defaults_) << t;
    }
    tick_at(15000);  // gate opens, the interval starts now
    tick_at(15999);
    EXPECT_EQ(saved_byte(402), 1);
    tick_at(16000);
    EXPECT_EQ(saved_byte(402), 5);
}

TEST_F(AutoSave, ChangesOnlyInTheInputFlagsWriteNothing) {
    open_gate();
    ino_t before = inode();
    settings_get()->input_flags[0] = 0;
    settings_get()->input_flags[5] = 7;
    for (uint64_t t = 16000; t <= 30000; t += 1000)
        tick_at(t);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(file("save0.sav"), defaults_);
}

TEST_F(AutoSave, UnchangedRecordWritesNothing) {
    open_gate();
    ino_t before = inode();
    for (uint64_t t = 16000; t <= 30000; t += 1000)
        tick_at(t);
    EXPECT_EQ(inode(), before);
}

TEST_F(AutoSave, IntervalZeroWritesNoFileAtAll) {
    open_gate();
    ino_t before = inode();
    settings_get()->auto_save_interval_ms = 0;
    settings_get()->transition_effect = 5;
    audio_board_dirty_set(1);
    for (uint64_t t = 16000; t <= 60000; t += 1000)
        tick_at(t);
    EXPECT_EQ(inode(), before);
    EXPECT_FALSE(exists("AudioBoardSetting.sav"));
    EXPECT_EQ(audio_board_dirty_get(), 1);
}

TEST_F(AutoSave, IntervalIsTakenFromTheRecord) {
    open_gate();
    settings_get()->auto_save_interval_ms = 5000;
    settings_get()->transition_effect = 5;
    tick_at(19999);
    EXPECT_EQ(saved_byte(402), 1);
    tick_at(20000);
    EXPECT_EQ(saved_byte(402), 5);
}

TEST_F(AutoSave, KeyEventWithinTwoSecondsDelaysTheSave) {
    open_gate();
    settings_get()->transition_effect = 5;
    g_now = kStart + 15500;
    key_activity_mark();
    tick_at(16000);
    tick_at(17499);
    EXPECT_EQ(saved_byte(402), 1);
    EXPECT_TRUE(key_activity_seen());
    tick_at(17500);
    EXPECT_EQ(saved_byte(402), 5);
    EXPECT_FALSE(key_activity_seen());  // the quiet panel lowers the flag
}

TEST_F(AutoSave, BoardAndCameraFilesSavedWhenChanged) {
    open_gate();
    tick_at(16000);
    EXPECT_FALSE(exists("AudioBoardSetting.sav"));
    EXPECT_FALSE(exists("Camera_Control.sav"));
    audio_board_dirty_set(1);
    camera_speed_store(5);
    tick_at(17000);
    EXPECT_EQ(file("AudioBoardSetting.sav").size(), 636u);
    EXPECT_EQ(audio_board_dirty_get(), 0);
    EXPECT_EQ(file("Camera_Control.sav").size(), sizeof(CameraControl));
}

TEST_F(AutoSave, StartupFlagDroppedClosesTheGate) {
    open_gate();
    startup_clock_reset();
    settings_get()->transition_effect = 5;
    tick_at(20000);
    tick_at(40000);
    EXPECT_EQ(saved_byte(402), 1);
}

// A save that the card cuts short leaves the previous file and is tried again at the next
// interval, although no further byte changed.
TEST_F(AutoSave, FailedSaveKeepsThePreviousFileAndIsRetried) {
    auto previous_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    open_gate();

    settings_get()->transition_effect = 5;
    rlimit small = previous;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    tick_at(16000);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_signal);

    EXPECT_EQ(file("save0.sav"), defaults_);
    EXPECT_FALSE(exists("save0.sav.tmp"));
    tick_at(16999);
    EXPECT_EQ(saved_byte(402), 1);
    tick_at(17000);
    EXPECT_EQ(saved_byte(402), 5);
    EXPECT_EQ(file("save0.sav").size(), sizeof(UserSetting));
}

// Every record the program saves keeps its mark through a failed write (here every write fails:
// no byte may be written) and is written at the next interval, although nothing changed since.
TEST_F(AutoSave, EveryRecordWhoseWriteFailedIsWrittenAtTheNextInterval) {
    open_gate();
    const std::vector<SavedRecord> records = saved_records();
    ASSERT_EQ(records.size(), 5u);  // save0, UserPref, devInfo, the audio board, the cameras
    uint64_t t = 16000;
    for (const SavedRecord& record : records) {
        SCOPED_TRACE(record.file);
        const std::string before = exists(record.file) ? file(record.file) : "(none)";
        record.mark->mark();
        tick_with_no_room(t += 1000);
        EXPECT_EQ(exists(record.file) ? file(record.file) : "(none)", before);
        EXPECT_TRUE(record.mark->pending());
        tick_at(t += 1000);
        EXPECT_FALSE(record.mark->pending());
        EXPECT_TRUE(exists(record.file));
        EXPECT_GT(file(record.file).size(), 0u);
    }
}

// The audio board's mark raised by its pages outlives a failed write.
TEST_F(AutoSave, AudioBoardChangeSurvivesAFailedWrite) {
    open_gate();
    audio_board_dirty_timer_cb();
    tick_with_no_room(16000);
    EXPECT_FALSE(exists("AudioBoardSetting.sav"));
    EXPECT_EQ(audio_board_dirty_get(), 1);
    tick_at(17000);
    EXPECT_EQ(file("AudioBoardSetting.sav").size(), 636u);
    EXPECT_EQ(audio_board_dirty_get(), 0);
}

}  // namespace
