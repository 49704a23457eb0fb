// The clock operations of the time-sync thread: the answer parser, the plausibility rule, the
// cadence, a loopback time service whose answer sets the clock or leaves it, and the clock at
// start.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/appliance_story.h"
#include "panelui/gui/pages/page_timer_clock.h"
#include "panelui/gui/port/time_sync.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "panelui/tests/support/loopback_sockets.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/testing/sandbox.h"

namespace {

// Checks how a time answer becomes a clock setting, from the parser up to the recorded commands.
// The parser, the plausibility rule and the cadence are called directly with made-up input, while
// time_sync_http() talks to a TimeService thread on a loopback port that stands in for port 80.
// The tests judge the clock by the commands that the host layer records. The synced flag, the
// stored zone, the settings and the host variable are shared by the whole process, so the tests
// set them before use, and the synced flag and the variable are cleared again afterwards.
TEST(TimeAnswer, ParseTable) {
    // The field t is a quoted count of milliseconds, cut down to whole seconds: 1797206400123
    // gives 1797206400, and 999 gives 0 and still succeeds. An absent, empty, unterminated,
    // unquoted or non-numeric value is refused, as is one too large for 64 bits.
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    } cases[] = {
        {R"({"api":"x","data":{"t":"1797206400123"},"ret":["SUCCESS"]})", true, 1797206400},
        {R"({"t":"999"})", true, 0},
        {R"({"data":{}})", false, 0},
        {R"({"t":""})", false, 0},
        {R"({"t":"12a4"})", false, 0},
        {R"({"t":"123)", false, 0},
        {R"({"t":"99999999999999999999999"})", false, 0},
        {R"({"t":1797206400123})", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no good case expects, so a parser that reports success without
        // writing its result is caught.
        int64_t s = -1;
        EXPECT_EQ(time_answer_parse(c.text, std::strlen(c.text), &s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s, c.seconds) << c.text;
        }
    }
}

TEST(TimeAnswer, OnlyTimesFromTheBuildUpTo2100) {
    EXPECT_FALSE(time_plausible(0));
    EXPECT_FALSE(time_plausible(946684800));  // 2000
    // Uses the real clock, so it passes only on a machine whose own date lies in the accepted
    // range.
    EXPECT_TRUE(time_plausible(time(nullptr)));
    EXPECT_TRUE(time_plausible(4133980799));   // last second of 2100
    EXPECT_FALSE(time_plausible(4133980800));  // 2101
}

// Global because the pass takes a plain function, which has nowhere else to keep a count.
int g_syncs = 0;
int count_sync() {
    ++g_syncs;
    // Reports failure, so the test shows that the 60 seconds run from the attempt and not from a
    // success.
    return -1;
}

TEST(TimeSyncCadence, EverySixtySecondsWhileTheSwitchIsOn) {
    g_syncs = 0;
    TimeSyncState st;
    EXPECT_EQ(time_sync_pass(st, 1000, false, count_sync), kTimeSyncIdleMs);
    EXPECT_EQ(g_syncs, 0) << "switch off: no synchronisation";
    EXPECT_EQ(time_sync_pass(st, 2000, true, count_sync), kTimeSyncCheckMs);
    EXPECT_EQ(g_syncs, 1) << "the first pass with the switch on synchronises at once";
    // The attempt was at 2000, so 61999 is one millisecond too early and 62000, tried next, is
    // due: the limit itself counts.
    time_sync_pass(st, 2000 + 59999, true, count_sync);
    EXPECT_EQ(g_syncs, 1);
    time_sync_pass(st, 2000 + 60000, true, count_sync);
    EXPECT_EQ(g_syncs, 2) << "a failed attempt is tried again 60 s later";
}

// A time service on loopback answering every request with `body`.
class TimeService {
  public:
    explicit TimeService(std::string body) : body_(std::move(body)) {
        // The client first only checks that the port answers, then connects for the request.
        thread_ = std::thread([this] {
            // A connection that sends nothing leaves request_ empty and the loop waits for the
            // next one; the first that sends something is answered and ends the thread.
            for (int connection = 0; connection < 2; ++connection) {
                // The limit lets the thread end even when no client comes. Without it the join in
                // the destructor would wait for ever.
                const int fd = listener_.accept_within(5000);
                if (fd < 0) return;
                request_ = testing_support::read_within(fd, 1000, 1);
                if (!request_.empty()) {
                    const std::string reply =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body_;
                    (void)!write(fd, reply.data(), reply.size());
                }
                // The reply carries no length, so closing the connection is what marks the end of
                // its body.
                shutdown(fd, SHUT_RDWR);
                close(fd);
                if (!request_.empty()) return;
            }
        });
    }
    // A std::thread destroyed while still joinable ends the program, so the join has to come
    // first.
    ~TimeService() { thread_.join(); }
    int port() const { return listener_.port(); }
    std::string request_;

  private:
    testing_support::LoopbackListener listener_;
    std::string body_;
    std::thread thread_;
};

class TimeSyncHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("PEMO_TIME_HOST", "127.0.0.1", 1);
        // A flag left set by an earlier test would make time_sync_http() return 0 without
        // fetching.
        time_synced_clear();
        host::clear_recorded();
        user_pref_get()->time_zone = 20;  // UTC+8
    }
    void TearDown() override {
        unsetenv("PEMO_TIME_HOST");
        time_synced_clear();
    }
    // Matches the beginning only, so a test can ask for a kind of command without knowing its
    // arguments.
    bool recorded(const std::string& prefix) {
        for (const std::string& c : host::recorded_commands())
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    testing_support::SandboxRoot root;
};

TEST_F(TimeSyncHttp, AnswerWithTSetsTheClockToUtcPlusTheZone) {
    const time_t now = time(nullptr);
    // Three more digits turn the seconds into milliseconds, as the parser expects.
    TimeService service("{\"data\":{\"t\":\"" + std::to_string(now) + "123\"}}");
    host::set_port(80, service.port());
    EXPECT_EQ(time_sync_http(), 1);
    tm u{};
    gmtime_r(&now, &u);
    char date[64];
    std::strftime(date, sizeof date, "date -u -s \"%Y-%m-%d %H:%M:%S\"", &u);
    EXPECT_TRUE(recorded(date)) << date;
    // The zone is added to the seconds: index 20 is eight hours ahead, so 28800 is added, while
    // the date command above carries plain UTC.
    EXPECT_TRUE(recorded("settimeofday " + std::to_string(now + 8 * 3600) + ".0"));
    EXPECT_TRUE(time_synced_get());
    // The service answers one request and stops, so this 0 comes from the synced flag and not from
    // a second fetch.
    EXPECT_EQ(time_sync_http(), 0) << "synced until the next edit";
}

TEST_F(TimeSyncHttp, AnswerWithoutTLeavesTheClock) {
    TimeService service(R"({"data":{}})");
    host::set_port(80, service.port());
    EXPECT_EQ(time_sync_http(), -1);
    EXPECT_FALSE(recorded("date -u -s"));
    EXPECT_FALSE(time_synced_get()) << "tried again a minute later";
}

TEST_F(TimeSyncHttp, ImplausibleTimeIsRefused) {
    TimeService service(R"({"t":"946684800000"})");  // 2000
    host::set_port(80, service.port());
    // The answer parses well; it is the plausibility rule that turns it down before any command is
    // issued.
    EXPECT_EQ(time_sync_http(), -1);
    EXPECT_FALSE(recorded("date -u -s"));
    EXPECT_FALSE(recorded("settimeofday"));
}

TEST_F(TimeSyncHttp, NoHostSettingFetchesNothing) {
    unsetenv("PEMO_TIME_HOST");
    EXPECT_EQ(time_sync_http(), -1);
}

// The clock at start: the stored date is applied only to a clock that stands before it, so the
// supervisor restarting the control program never sets a running appliance's clock back. Either
// way the story says what was done.
TEST(TimeAtStart, TheStoredDateIsAppliedOnlyToAClockBeforeIt) {
    testing_support::SandboxRoot root;
    root.write("tmp/appliance.log", "");
    UserSetting* s = settings_get();
    // The settings are shared by the process, so the whole record is copied here and put back at
    // the end.
    const UserSetting kept = *s;
    s->clock_year = 2026;
    s->clock_month = 1;
    s->clock_day = 1;
    s->clock_hour = 0;
    s->clock_minute = 0;
    s->clock_second = 0;
    tm when{};
    when.tm_year = 126;
    when.tm_mday = 1;
    // Lets mktime decide about daylight saving. The stored date is local time, so the expected
    // seconds hold in whatever zone the test runs.
    when.tm_isdst = -1;
    const time_t stored = mktime(&when);
    // The limit is the stored date itself: one second before it the clock is set, at exactly that
    // second it is kept.
    struct Case {
        const char* what;
        time_t now;
        int result;
        const char* said;
    } cases[] = {
        {"a clock no source has set since power came", 5, 1, "clock set to the stored date"},
        {"a clock a second before the date", stored - 1, 1, "clock set to the stored date"},
        {"a clock at the date", stored, 0, "clock kept at"},
        {"a running appliance's clock (a restart)", stored + 350 * 86400, 0, "clock kept at"},
    };
    const auto story = [] {
        std::ifstream in(story_path());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const Case& c : cases) {
        host::clear_recorded();
        // The story only grows, so its length before the call marks where this case's own lines
        // begin.
        const size_t told = story().size();
        EXPECT_EQ(time_start_apply(c.now), c.result) << c.what;
        const std::vector<std::string> sets = host::recorded_commands();
        if (c.result == 1) {
            ASSERT_EQ(sets.size(), 1u) << c.what;
            EXPECT_EQ(sets[0], "settimeofday " + std::to_string(stored) + ".0") << c.what;
        } else {
            // The message is built only when the check fails, so front() is never called on an
            // empty list.
            EXPECT_TRUE(sets.empty()) << c.what << ": " << sets.front();
        }
        const std::string line = story().substr(told);
        EXPECT_NE(line.find(c.said), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(line.find("2026-01-01 00:00:00"), std::string::npos) << c.what << ": " << line;
    }
    *s = kept;
}

}  // namespace
