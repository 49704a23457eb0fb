/*
 * Checks how the settings in config_ctrl are loaded from JSON files on the SD card, corrected,
 * printed and saved again. Most tests put a file into a sandbox root, run init with the console
 * captured, and then compare the members, the printed text and the file's bytes. A readable file
 * is left as it is even when some of its members are replaced by defaults, while an unusable one
 * is overwritten with the default text. Saving is tested for being all or nothing, and the masking
 * of push URLs and the shared instance have tests of their own that need no sandbox.
 */
#include "mediacore/runtime/config_ctrl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "mediacore/runtime/logger.h"
#include "platform/testing/sandbox.h"

namespace {

// Compared byte for byte, so member order, the lack of spaces and the missing final newline all
// count. The spelling "wight" is the real key, in the file as in the struct.
const char kDefaultsFile[] =
    "{\"wight\":3840,\"height\":2160,\"fps\":60,\"BitRate\":16384,\"display_mode\":0,"
    "\"mp4v2_switch\":false,\"rtmp_switch\":false,\"ndi_switch\":false,\"audio_mute\":false,"
    "\"rtmp1_url\":\"\",\"rtmp2_url\":\"\",\"rtmp3_url\":\"\",\"rtmp4_url\":\"\"}";

// Relative to the sandbox root, hence no leading slash.
const char kCommonRelative[] = "run/media/udisk-mmcblk0p1/config/common.json";

// Tells whether a file was written again even with the same bytes: a rename over it changes the
// inode, and a write in place changes the modification time.
struct Stamp {
    ino_t inode;
    timespec modified;
};

Stamp stamp_of(const std::string& path) {
    // A failed stat is reported with EXPECT because gtest's ASSERT macros can't be used in a
    // function that returns a value.
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_mtim};
}

bool same(const Stamp& a, const Stamp& b) {
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

class ConfigTest : public ::testing::Test {
  protected:
    // The SD card is mounted; its config folder is made by the first start.
    void SetUp() override { root_.write("run/media/udisk-mmcblk0p1/.keep", ""); }

    // Loads through init (folder check included) and returns the console output.
    std::string init(config_ctrl& cfg) {
        ::testing::internal::CaptureStdout();
        cfg.init();
        return ::testing::internal::GetCapturedStdout();
    }
    std::string file() const { return root_.read(kCommonRelative); }
    void write_file(const std::string& text) { root_.write(kCommonRelative, text); }

    // gtest builds a new fixture object for each test, so every test starts with its own root.
    testing_support::SandboxRoot root_;
};

TEST_F(ConfigTest, FirstStartWritesTheDefaultsFileExactly) {
    config_ctrl cfg;
    std::string out = init(cfg);
    EXPECT_EQ(file(), kDefaultsFile);
    EXPECT_EQ(out, "config_ctrl init\r\n");  // no "cfg_common." lines on a first start
    EXPECT_EQ(cfg.cfg_common.wight, 3840);
}

TEST_F(ConfigTest, PartialFileFillsItsMembersAndIsNotRewritten) {
    write_file("{\"fps\":30}");
    // Taken before init, so that a rewrite during the load would show up as a changed stamp.
    const Stamp before = stamp_of(common_json_path());
    config_ctrl cfg;
    std::string out = init(cfg);
    EXPECT_EQ(cfg.cfg_common.fps, 30);
    EXPECT_EQ(cfg.cfg_common.wight, 3840);
    EXPECT_EQ(cfg.cfg_common.BitRate, 16384);
    // The printed lines list all members, including those the file lacks, with their values after
    // the defaults were filled in. Switches print as 0 or 1.
    EXPECT_EQ(out,
              "config_ctrl init\r\n"
              "cfg_common.wight=3840\r\ncfg_common.height=2160\r\ncfg_common.fps=30\r\n"
              "cfg_common.BitRate=16384\r\ncfg_common.display_mode=0\r\n"
              "cfg_common.mp4v2_switch=0\r\ncfg_common.rtmp_switch=0\r\n"
              "cfg_common.ndi_switch=0\r\ncfg_common.audio_mute=0\r\n"
              "cfg_common.rtmp1_url=\r\ncfg_common.rtmp2_url=\r\ncfg_common.rtmp3_url=\r\n"
              "cfg_common.rtmp4_url=\r\n");
    EXPECT_EQ(file(), "{\"fps\":30}");
    // Equal text alone would not rule out a rewrite with the same bytes; the stamp does.
    EXPECT_TRUE(same(before, stamp_of(common_json_path())));
}

TEST_F(ConfigTest, MemberNamesMatchWithCase) {
    write_file("{\"Wight\":1280,\"WIGHT\":720,\"height\":1080,\"NDI_SWITCH\":true}");
    config_ctrl cfg;
    init(cfg);
    // Neither "Wight" nor "WIGHT" is taken for wight, so the default stays, while the correctly
    // spelled height in the same file is used.
    EXPECT_EQ(cfg.cfg_common.wight, 3840);
    EXPECT_EQ(cfg.cfg_common.height, 1080);
    EXPECT_FALSE(cfg.cfg_common.ndi_switch);
}

TEST_F(ConfigTest, UnusableFileGivesDefaultsAndIsRewritten) {
    // Empty and blank text, a cut-off object, text that is no JSON, valid JSON that is not an
    // object, and an object with something after it. The last one matters because its first part
    // alone would parse and give fps 30.
    const char* contents[] = {"",        " ",  "{\"fps\":30",          "not json",
                              "[1,2,3]", "42", "{\"fps\":30} trailing"};
    for (const char* text : contents) {
        write_file(text);
        config_ctrl cfg;
        cfg.cfg_common.fps = 5;  // must go back to its default
        std::string out = init(cfg);
        EXPECT_EQ(cfg.cfg_common.fps, 60) << "'" << text << "'";
        EXPECT_EQ(file(), kDefaultsFile) << "'" << text << "'";
        // As on a first start, no member lines are printed when the values are pure defaults.
        EXPECT_EQ(out.find("cfg_common."), std::string::npos);
    }
}

// A FIFO where the settings file belongs never stalls the start-up: it is refused with a log line
// and replaced by the defaults (the save renames a regular file over it).
TEST_F(ConfigTest, AFifoInPlaceOfTheFileIsRefusedAndReplaced) {
    // mkfifo does not create folders, so this write makes the config folder first.
    root_.write("run/media/udisk-mmcblk0p1/config/.keep", "");
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here.
    ASSERT_EQ(mkfifo((root_.path() + "/" + kCommonRelative).c_str(), 0600), 0);
    config_ctrl cfg;
    const std::string out = init(cfg);
    EXPECT_NE(out.find("refused: not a regular file"), std::string::npos) << out;
    EXPECT_EQ(cfg.cfg_common.fps, 60);
    EXPECT_EQ(file(), kDefaultsFile);
}

TEST_F(ConfigTest, MembersOfAnotherTypeCountAsMissing) {
    // A bad member costs only itself, as audio_mute shows by still being read. 1e20 does not fit
    // an int, 4294967296 is 2^32 and would become 0 if cut to 32 bits, and 2.5 is not whole.
    // Switches take true or false, not 1 or "true".
    write_file(
        "{\"fps\":\"30\",\"wight\":1e20,\"height\":4294967296,\"BitRate\":2.5,"
        "\"ndi_switch\":1,\"rtmp_switch\":\"true\",\"rtmp1_url\":7,\"audio_mute\":true}");
    config_ctrl cfg;
    init(cfg);
    EXPECT_EQ(cfg.cfg_common.fps, 60);
    EXPECT_EQ(cfg.cfg_common.wight, 3840);
    EXPECT_EQ(cfg.cfg_common.height, 2160);
    EXPECT_EQ(cfg.cfg_common.BitRate, 16384);
    EXPECT_FALSE(cfg.cfg_common.ndi_switch);
    EXPECT_FALSE(cfg.cfg_common.rtmp_switch);
    EXPECT_EQ(cfg.cfg_common.rtmp1_url, "");
    EXPECT_TRUE(cfg.cfg_common.audio_mute);
}

// Values no encode channel takes would stop all encoding from the start: each is replaced by its
// default with one log line, the usable ones are kept, and the file is left for the next change.
TEST_F(ConfigTest, VideoValuesTheEncoderCannotTakeAreReplacedWithOneLogLine) {
    // The four numbers are the values expected after the load, and logged is a piece of the log
    // line rather than the whole of it.
    struct Case {
        const char* file;
        int width, height, fps, bitrate;
        const char* logged;  // nullptr: no line
    };
    // Each member is judged alone: in the first case height 720 stays although wight falls back to
    // 3840, giving 3840 by 720. A missing BitRate takes its default without being named in the
    // log. The third case holds extreme values that must still pass: 64, 8192, 240 and 1.
    const Case cases[] = {
        {R"({"wight":-1280,"height":720,"fps":1000})", 3840, 720, 60, 16384,
         "wight=-1280->3840 fps=1000->60"},
        {R"({"wight":0,"height":99999,"fps":0,"BitRate":-5})", 3840, 2160, 60, 16384,
         "wight=0->3840 height=99999->2160 fps=0->60 BitRate=-5->16384"},
        {R"({"wight":64,"height":8192,"fps":240,"BitRate":1})", 64, 8192, 240, 1, nullptr},
        {R"({"wight":1280,"height":720,"fps":30,"BitRate":4096})", 1280, 720, 30, 4096, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file);
        // A new folder per case, so the log read below holds nothing from the case before.
        testing_support::TempDir logs;
        const std::string saved_path = logger_instance().path();
        logger_instance().set_path(logs.path() + "/vaskolt.log");
        config_ctrl cfg;
        init(cfg);
        // The logger is shared by the whole process and must not keep pointing into a folder that
        // goes away at the end of this round.
        logger_instance().set_path(saved_path);
        EXPECT_EQ(cfg.cfg_common.wight, c.width);
        EXPECT_EQ(cfg.cfg_common.height, c.height);
        EXPECT_EQ(cfg.cfg_common.fps, c.fps);
        EXPECT_EQ(cfg.cfg_common.BitRate, c.bitrate);
        EXPECT_EQ(file(), c.file);
        const std::string log = logs.read("vaskolt.log");
        if (c.logged == nullptr) {
            EXPECT_EQ(log, "");
            continue;
        }
        // One line in total, however many members were replaced.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(ConfigTest, UrlWithQuotesAndBackslashesRoundTrips) {
    // The value holds a quote, a backslash, a backslash followed by a quote, a tab and non-ASCII
    // text. In the file each quote and backslash gains a backslash of its own and the tab becomes
    // \t, so the pair \" is stored as four characters.
    const std::string url = "rtmp://host/app/ke\"y\\with\\\"odd/chars\tand 中文";
    config_ctrl first;
    init(first);
    first.cfg_common.rtmp2_url = url;
    first.cfg_common.ndi_switch = true;
    ASSERT_EQ(save_common(first), 0);
    std::string text = file();
    EXPECT_NE(text.find("\"rtmp2_url\":\"rtmp://host/app/ke\\\"y\\\\with\\\\\\\"odd/chars\\tand"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '}');

    // A second object is used so that the values can come from nowhere but the file.
    config_ctrl second;
    init(second);
    EXPECT_EQ(second.cfg_common.rtmp2_url, url);
    EXPECT_TRUE(second.cfg_common.ndi_switch);
}

TEST_F(ConfigTest, PushUrlsArePrintedWithTheirKeyMasked) {
    write_file("{\"rtmp1_url\":\"rtmp://live.example/app/SECRETKEY123\"}");
    config_ctrl cfg;
    std::string out = init(cfg);
    // Masking applies to the printed text alone; the member keeps the full URL, which is needed
    // for pushing.
    EXPECT_EQ(cfg.cfg_common.rtmp1_url, "rtmp://live.example/app/SECRETKEY123");
    EXPECT_NE(out.find("cfg_common.rtmp1_url=rtmp://live.example/app/****\r\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("SECRETKEY123"), std::string::npos);
}

TEST(MaskUrlKey, LastPathElementIsHidden) {
    // The last path element goes together with its query, and a slash inside the query does not
    // count as a path separator: key?sig=a/b becomes ****. A path that ends in a slash has nothing
    // to hide. Without a path the query is masked by itself, and a user and password before the @
    // are masked as well.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"rtmp://a.b/live/key", "rtmp://a.b/live/****"},
        {"rtmp://a.b:1935/app/inst/key?auth=xyz", "rtmp://a.b:1935/app/inst/****"},
        {"rtmp://a.b/live/key?sig=a/b", "rtmp://a.b/live/****"},
        {"rtmp://a.b/live/", "rtmp://a.b/live/"},
        {"rtmp://a.b", "rtmp://a.b"},
        {"rtmp://a.b?token=1", "rtmp://a.b?****"},
        {"key-without-scheme/abc", "key-without-scheme/****"},
        {"rtmp://user:pw@a.b/live/key", "rtmp://****@a.b/live/****"},
        {"rtmp://user:pw@a.b", "rtmp://****@a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask_url_key(c.first), c.second) << c.first;
}

TEST_F(ConfigTest, SaveFailsWhenTheFolderCannotBeWrittenAndValuesStay) {
    // A plain file where the config folder belongs: nothing can be created inside it.
    root_.write("run/media/udisk-mmcblk0p1/config", "not a folder");
    config_ctrl cfg;
    init(cfg);
    cfg.cfg_common.fps = 25;
    cfg.cfg_common.rtmp1_url = "rtmp://x/y/z";
    // The failure is reported but the members are not rolled back, so the new values stay in use
    // in memory.
    EXPECT_EQ(save_common(cfg), -1);
    EXPECT_EQ(cfg.cfg_common.fps, 25);
    EXPECT_EQ(cfg.cfg_common.rtmp1_url, "rtmp://x/y/z");
}

TEST_F(ConfigTest, FailedSaveLeavesThePreviousFileWhole) {
    write_file("{\"fps\":50,\"rtmp_switch\":true}");
    config_ctrl cfg;
    init(cfg);
    // The new text cannot be written beside the file: the old one must survive untouched.
    root_.write("run/media/udisk-mmcblk0p1/config/common.json.tmp/blocker", "");
    // The folder made above occupies the name common.json.tmp, where the new text is written
    // first. The save therefore fails before anything touches common.json.
    cfg.cfg_common.fps = 25;
    EXPECT_EQ(save_common(cfg), -1);
    EXPECT_EQ(file(), "{\"fps\":50,\"rtmp_switch\":true}");
}

// Off the device the SD card's folders are made below the device root, as the device has them.
TEST_F(ConfigTest, AFreshRootGetsTheConfigFolderAndTheDefaultsFile) {
    std::filesystem::remove_all(root_.path() + "/run");
    config_ctrl cfg;
    // The whole path down to the config folder is made silently, so the output equals that of an
    // ordinary first start.
    EXPECT_EQ(init(cfg), "config_ctrl init\r\n");
    EXPECT_EQ(file(), kDefaultsFile);
}

TEST_F(ConfigTest, AConfigFolderThatCannotBeMadeKeepsDefaultsInMemory) {
    std::filesystem::remove_all(root_.path() + "/run/media/udisk-mmcblk0p1");
    root_.write("run/media/udisk-mmcblk0p1", "a file where the card's folder belongs");
    config_ctrl cfg;
    const std::string out = init(cfg);
    // init reports the folder it could not make and carries on with the defaults instead of
    // failing.
    EXPECT_NE(out.find("config folder: "), std::string::npos) << out;
    EXPECT_EQ(cfg.cfg_common.wight, 3840);
    EXPECT_FALSE(root_.exists(kCommonRelative));
}

TEST_F(ConfigTest, SaveReplacesTheWholeFileAndLeavesNoTemporary) {
    // Leading blanks are valid in JSON, so the file loads. Writing the shorter text over it
    // without cutting it would leave part of the old text behind.
    write_file(std::string(5000, ' ') + "{\"fps\":24}");  // longer than the new text
    config_ctrl cfg;
    init(cfg);
    EXPECT_EQ(cfg.cfg_common.fps, 24);
    ASSERT_EQ(save_common(cfg), 0);
    EXPECT_EQ(file(), common_json_text(cfg.cfg_common));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(config_folder_path()))
        names.push_back(e.path().filename().string());
    // The temporary file was renamed to the final name, so the folder holds that one entry.
    EXPECT_EQ(names, std::vector<std::string>{"common.json"});
}

TEST_F(ConfigTest, RtmpFileRoundTripsAndFallsBackToOneDefaultEntry) {
    // load_rtmp is called without init here, so the folder for the later save has to be made by
    // hand.
    root_.write("run/media/udisk-mmcblk0p1/config/.keep", "");
    config_ctrl cfg;
    load_rtmp(cfg);  // no rtmp.json yet
    EXPECT_EQ(cfg.rtmp_entries[0].desc, "ZEL云");
    EXPECT_TRUE(cfg.rtmp_entries[0].defaultZelRtmp);
    EXPECT_TRUE(cfg.rtmp_entries[0].enable);
    EXPECT_EQ(cfg.rtmp_entries[1].desc, "");

    // Entry 1 stays empty on purpose: the entry must come back at index 2, not moved up to close
    // the gap.
    cfg.rtmp_entries[2].url = "rtmp://u";
    cfg.rtmp_entries[2].m3u8 = "http://m";
    cfg.rtmp_entries[2].enable = true;
    ASSERT_EQ(save_rtmp(cfg), 0);
    config_ctrl again;
    load_rtmp(again);
    EXPECT_EQ(again.rtmp_entries[2].url, "rtmp://u");
    EXPECT_EQ(again.rtmp_entries[2].m3u8, "http://m");
    EXPECT_TRUE(again.rtmp_entries[2].enable);
    EXPECT_EQ(again.rtmp_entries[0].desc, "ZEL云");
}

TEST(ConfigInstance, OneObjectForAllThreads) {
    // Sized before the threads start, so each thread writes its own element without a lock, and
    // the joins come before the reading.
    std::vector<config_ctrl*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = config_ctrl::instance(); });
    for (auto& t : threads)
        t.join();
    for (config_ctrl* p : seen)
        EXPECT_EQ(p, seen[0]);
}

}  // namespace
