/*
 * Drives the process-wide logger through its macros and setters, then reads back what reached the
 * log file or standard output. The fixture points the shared logger at a file in a temporary
 * folder and resets path, level, console switch and size limit afterwards, since those settings
 * outlive a test. Output is split at CRLF and taken apart by parse_line, so the layout is checked
 * without knowing the time of the call. Tests without the fixture cover formatting, construction
 * and the limit read from the environment.
 */
#include "mediacore/runtime/logger.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/testing/sandbox.h"

namespace {

// A file that cannot be opened reads as empty text, which lets the level test look for lines even
// when nothing was written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text that does not end in CRLF fails the running test here, so a torn last line is noticed by
// callers that only count lines. Empty text gives no lines.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CRLF";
    return lines;
}

struct ParsedLine {
    std::string letter, base, line, message;
};

// Splits "[L][YYYY-MM-DD hh:mm:ss.mmm][base:line]message"; false when the layout does not hold.
bool parse_line(const std::string& text, ParsedLine& out) {
    static const std::string kStamp = "dddd-dd-dd dd:dd:dd.ddd";
    // The shortest text let through has 4 + 23 + 2 = 29 characters, which keeps the indexing of
    // the stamp and the compare after it in range.
    if (text.size() < 4 + kStamp.size() + 2 || text[0] != '[' || text[2] != ']' || text[3] != '[')
        return false;
    if (text[1] != 'I' && text[1] != 'D') return false;
    for (size_t i = 0; i < kStamp.size(); ++i) {
        char c = text[4 + i];
        // The cast is needed because isdigit is undefined for negative char values.
        if (kStamp[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kStamp[i])
            return false;
    }
    size_t at = 4 + kStamp.size();
    if (text.compare(at, 2, "][") != 0) return false;
    at += 2;
    size_t colon = text.find(':', at);
    size_t close = text.find(']', at);
    // Both searches run to the end of the text, so a colon found after the bracket belongs to the
    // message and means the line number is missing.
    if (colon == std::string::npos || close == std::string::npos || colon > close) return false;
    std::string digits = text.substr(colon + 1, close - colon - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    out.letter = text.substr(1, 1);
    out.base = text.substr(at, colon - at);
    out.line = digits;
    out.message = text.substr(close + 1);
    return true;
}

class LoggerTest : public ::testing::Test {
  protected:
    // Level 1 with the console off is the common start: LOG_I reaches the file, LOG_D does not,
    // and nothing goes to standard output.
    void SetUp() override {
        Logger& logger = logger_instance();
        saved_path_ = logger.path();
        logger.set_path(dir_.path() + "/vaskolt.log");
        logger_set_level(1);
        logger_console_off();
    }
    // Runs before the fixture's members are destroyed, so the logger stops using the folder while
    // dir_ still exists. Only the path is restored from a saved value; the rest goes back to fixed
    // settings.
    void TearDown() override {
        logger_instance().set_path(saved_path_);
        logger_set_level(1);
        logger_console_off();
        logger_set_max_bytes(Logger::kDefaultMaxBytes);
    }
    std::string log_path() const { return dir_.path() + "/vaskolt.log"; }

    testing_support::TempDir dir_;
    std::string saved_path_;
};

struct FormatCase {
    int year, month, day, hour, minute, second, millis;
    const char* path;
    int line;
    char letter;
    const char* expected;
};

TEST(LoggerFormat, LayoutForTimesAndPaths) {
    const FormatCase cases[] = {
        {2026, 3, 6, 9, 5, 7, 42, "/src/mediacore/core/main.cpp", 12, 'I',
         "[I][2026-03-06 09:05:07.042][main.cpp:12]hello\r\n"},
        {2027, 1, 31, 23, 59, 59, 999, "a/b/record.cpp", 7, 'D',
         "[D][2027-01-31 23:59:59.999][record.cpp:7]hello\r\n"},
        {2026, 12, 1, 0, 0, 0, 0, "plain.cpp", 1, 'I',
         "[I][2026-12-01 00:00:00.000][plain.cpp:1]hello\r\n"},
        {2026, 1, 2, 3, 4, 5, 6, "folder/", 99999, 'I',
         "[I][2026-01-02 03:04:05.006][:99999]hello\r\n"},
    };
    // struct tm counts years from 1900 and months from 0, so 2026-03 becomes 126 and 2. The table
    // also fixes the padding (42 ms prints as 042) and a path ending in a slash, whose base name
    // is empty.
    for (const auto& c : cases) {
        struct tm t {};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(logger_format_line(c.letter, "hello", c.path, c.line, t, c.millis), c.expected);
    }
}

TEST_F(LoggerTest, LineInFileCarriesLetterBaseNameAndLine) {
    // LOG_I must stay on the very next line, or the expected number no longer matches the one the
    // macro records.
    const int line = __LINE__ + 1;
    LOG_I("value=%d text=%s", 42, "abc");
    auto lines = crlf_lines(read_file(log_path()));
    ASSERT_EQ(lines.size(), 1u);
    ParsedLine m;
    ASSERT_TRUE(parse_line(lines[0], m)) << lines[0];
    EXPECT_EQ(m.letter, "I");
    EXPECT_EQ(m.base, "logger_test.cpp");
    EXPECT_EQ(m.line, std::to_string(line));
    EXPECT_EQ(m.message, "value=42 text=abc");
}

struct LevelCase {
    int level;
    bool info_written, detail_written;
};

TEST_F(LoggerTest, LevelDecidesWhichLettersAreWritten) {
    // Info is written up to level 1 and detail only at level 0; 7 behaves like 2, so levels above
    // the known ones silence both letters.
    const LevelCase cases[] = {
        {0, true, true}, {1, true, false}, {2, false, false}, {7, false, false}};
    for (const auto& c : cases) {
        // Starts each case without a file, so lines from the previous level cannot satisfy the
        // search.
        std::remove(log_path().c_str());
        logger_set_level(c.level);
        LOG_I("info");
        LOG_D("detail");
        std::string text = read_file(log_path());
        EXPECT_EQ(text.find("]info\r\n") != std::string::npos, c.info_written) << c.level;
        EXPECT_EQ(text.find("]detail\r\n") != std::string::npos, c.detail_written) << c.level;
    }
}

TEST_F(LoggerTest, FilteredCallFormatsNothing) {
    logger_set_level(2);
    // The pattern acts as a tripwire: had the filtered call formatted its arguments, the shared
    // buffer would no longer hold sixteen x's. The missing file shows that nothing was written
    // either.
    std::memset(logger_buffer(), 'x', 16);
    logger_buffer()[16] = '\0';
    LOG_I("%s", "would overwrite the buffer");
    EXPECT_STREQ(logger_buffer(), "xxxxxxxxxxxxxxxx");
    EXPECT_FALSE(dir_.exists("vaskolt.log"));
}

TEST_F(LoggerTest, EmptyPathWritesToStandardOutputEvenWithConsoleOff) {
    logger_instance().set_path("");
    ::testing::internal::CaptureStdout();
    LOG_I("to the console");
    std::string out = ::testing::internal::GetCapturedStdout();
    auto lines = crlf_lines(out);
    ASSERT_EQ(lines.size(), 1u) << out;
    ParsedLine m;
    ASSERT_TRUE(parse_line(lines[0], m)) << out;
    EXPECT_EQ(m.message, "to the console");
}

TEST_F(LoggerTest, ConsoleSwitchCopiesFileLinesToStandardOutput) {
    logger_console_on();
    ::testing::internal::CaptureStdout();
    LOG_I("both");
    std::string out = ::testing::internal::GetCapturedStdout();
    // The two outputs must be equal byte for byte, time stamp included, so the line has to be
    // formatted once and not separately for each destination.
    EXPECT_EQ(out, read_file(log_path()));
    EXPECT_NE(out.find("]both\r\n"), std::string::npos);
}

TEST_F(LoggerTest, OverLongMessageIsCut) {
    std::string message(30000, 'm');
    LOG_I("%s", message.c_str());
    auto lines = crlf_lines(read_file(log_path()));
    ASSERT_EQ(lines.size(), 1u);
    ParsedLine m;
    ASSERT_TRUE(parse_line(lines[0], m));
    // One byte of the buffer goes to the terminator. The cut applies to the message alone: the
    // prefix and the CRLF are still whole, or parse_line and crlf_lines would fail.
    EXPECT_EQ(m.message, std::string(Logger::kBufferSize - 1, 'm'));
}

TEST_F(LoggerTest, FileIsCreatedAgainAfterDeletion) {
    LOG_I("first");
    ASSERT_TRUE(dir_.exists("vaskolt.log"));
    // Deleting the file behind the logger's back must not send later lines to an unlinked file;
    // the next call has to create the path again.
    std::remove(log_path().c_str());
    LOG_I("second");
    auto lines = crlf_lines(read_file(log_path()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("]second"), std::string::npos);
}

TEST_F(LoggerTest, UnwritableFileLosesTheLineQuietly) {
    // The parent folder does not exist, so the file cannot be opened. The console copy must still
    // appear.
    logger_instance().set_path(dir_.path() + "/missing-folder/vaskolt.log");
    logger_console_on();
    ::testing::internal::CaptureStdout();
    LOG_I("still on the console");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("]still on the console\r\n"), std::string::npos);
}

TEST_F(LoggerTest, LinesOfManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                LOG_I("thread %d line %d %s", t, i, "payload-payload-payload-payload");
        });
    }
    for (auto& th : threads)
        th.join();

    auto lines = crlf_lines(read_file(log_path()));
    // All 8 * 1000 lines must sit in one file. At about 100 bytes each they take some 800 KB, so a
    // size limit below that would rotate the file and make this count fall short.
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds the next line number expected from each thread. Threads may interleave freely, but the
    // lines of one thread must appear in the order it logged them.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        ParsedLine m;
        ASSERT_TRUE(parse_line(line, m)) << line;
        int t = -1, i = -1;
        char tail[40] = {};
        // The width 39 leaves room for the terminator in tail[40].
        ASSERT_EQ(std::sscanf(m.message.c_str(), "thread %d line %d %39s", &t, &i, tail), 3)
            << m.message;
        // Has to stop the test on failure, because t indexes next below.
        ASSERT_TRUE(t >= 0 && t < kThreads) << m.message;
        EXPECT_STREQ(tail, "payload-payload-payload-payload");
        EXPECT_EQ(i, next[t]++) << "lines of one thread out of order";
    }
}

TEST(LoggerConstruction, PathAndLevelConsoleOff) {
    Logger logger("/some/path.log", 0);
    EXPECT_EQ(logger.path(), "/some/path.log");
    EXPECT_EQ(logger.level_, 0);
    EXPECT_FALSE(logger.console_);
}

TEST(FormatLogLine, CutsToSizeAndTerminates) {
    char buffer[8];
    format_log_line(buffer, sizeof buffer, "%s", "0123456789");
    EXPECT_STREQ(buffer, "0123456");
}

// The log on the device's RAM disk is bounded: the file and the one it replaced together stay
// within the limit, both hold whole lines, the newest line is in the file of the usual name.
TEST_F(LoggerTest, FileAndItsPredecessorStayWithinTheLimit) {
    const size_t limit = 8192;
    // 500 lines of about 70 bytes make some 35 KB, over four times the limit, so the file is
    // replaced several times during the loop.
    logger_set_max_bytes(limit);
    for (int i = 0; i < 500; ++i)
        LOG_I("line %03d of a long run", i);
    const std::string current = read_file(log_path());
    const std::string older = read_file(log_path() + ".1");
    EXPECT_LE(current.size() + older.size(), limit);
    EXPECT_GT(older.size(), limit / 4) << "rotated, not emptied";
    for (const std::string* text : {&current, &older}) {
        for (const std::string& line : crlf_lines(*text)) {
            ParsedLine m;
            EXPECT_TRUE(parse_line(line, m)) << line;
        }
    }
    EXPECT_NE(current.find("]line 499 of a long run\r\n"), std::string::npos);
    // The older file ends where the current one begins.
    const std::string first_current = crlf_lines(current).front();
    const std::string last_older = crlf_lines(older).back();
    // The + 6 skips the characters of "]line "; atoi then reads the padded number and stops at the
    // space.
    const int first = std::atoi(first_current.substr(first_current.find("]line ") + 6).c_str());
    const int last = std::atoi(last_older.substr(last_older.find("]line ") + 6).c_str());
    // Consecutive numbers show that no line was lost or written twice at the switch between the
    // files.
    EXPECT_EQ(first, last + 1);
}

TEST(LoggerLimitSetting, KilobytesFromTheEnvironmentElseFourMegabytes) {
    struct Case {
        const char* value;  // nullptr: not set
        size_t bytes;
    };
    // A value counts in units of 1024 bytes, so 64 gives 65536. Zero, a negative number or
    // trailing text as in 12k selects the default and not a partly read number.
    const Case cases[] = {
        {nullptr, 4u << 20}, {"", 4u << 20},    {"64", 64u << 10}, {"4096", 4u << 20},
        {"0", 4u << 20},     {"abc", 4u << 20}, {"12k", 4u << 20}, {"-5", 4u << 20},
    };
    for (const Case& c : cases) {
        if (c.value)
            setenv("PEMO_LOG_MAX_KB", c.value, 1);
        else
            unsetenv("PEMO_LOG_MAX_KB");
        EXPECT_EQ(logger_max_bytes_setting(), c.bytes) << (c.value ? c.value : "(unset)");
    }
    // The environment belongs to the whole process, so the last case's value must not remain for
    // later tests.
    unsetenv("PEMO_LOG_MAX_KB");
}

}  // namespace
