// Every shipped tour (panelui/tools/tours/*.tour, found when this program starts, so a new tour is
// run too) run as its header's recipe says, in a root and on ports of its own: the recipe's
// preparing commands (the folders it makes, the files it puts) run in a fresh folder, then
// gui_drive with the recipe's --start programs and the tour. Every step must be done (gui_drive's
// exit status 0, each `shows` step printed as seen) and every picture the tour snaps written into
// the folders the header made. The pictures' contents are other tests' business.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/sandbox.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// What a tour's header says to do in a root of its own: the commands before gui_drive's, and
// gui_drive's words (the second way, against the running appliance, is not taken).
struct Recipe {
    std::vector<std::string> prepare;
    std::vector<std::string> drive;
};

Recipe recipe_of(const fs::path& tour) {
    Recipe r;
    std::ifstream in(tour);
    std::string line, command;
    while (std::getline(in, line) && line.rfind("#", 0) == 0) {
        if (line.rfind("# or against", 0) == 0) break;
        // A command is indented by three spaces or more; a trailing backslash continues it.
        if (line.rfind("#   ", 0) != 0) continue;
        command += line.substr(1);
        if (!command.empty() && command.back() == '\\') {
            command.pop_back();
            continue;
        }
        std::istringstream words(command);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        const bool drives = std::any_of(
            w.begin(), w.end(), [](const std::string& s) { return s == "build/bin/gui_drive"; });
        if (drives)
            r.drive = w;
        else
            r.prepare.push_back(command);
        command.clear();
    }
    return r;
}

// Every port the programs open, each its own free one (a port's own setting wins over the base
// the recipe may give, so a tour here never meets a person's run of the same recipe).
EnvList tour_ports() {
    EnvList env;
    for (int port : {9998, 8099, 8554, 1883, 443, 80})
        env.emplace_back("PEMO_PORT_" + std::to_string(port), std::to_string(free_tcp_port()));
    for (int port : {1000, 2000, 9999, 10000, 1259, 1001, 1002})
        env.emplace_back("PEMO_PORT_" + std::to_string(port), std::to_string(free_udp_port()));
    return env;
}

// The tour's steps of one kind ("shows", "snap"), with their argument.
std::vector<std::string> steps_of(const fs::path& tour, const std::string& kind) {
    std::vector<std::string> out;
    std::ifstream in(tour);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word, argument;
        if (words >> word && word == kind && words >> argument) out.push_back(argument);
    }
    return out;
}

void tour_runs(const fs::path& tour) {
    become_subreaper();
    TempDir dir;
    const Recipe recipe = recipe_of(tour);
    ASSERT_FALSE(recipe.drive.empty()) << tour << ": no gui_drive command in its header's recipe";
    for (const std::string& command : recipe.prepare) {
        ChildProcess sh;
        ASSERT_TRUE(
            sh.start({"/bin/sh", "-c", command}, {}, dir.path() + "/prepare.log", dir.path()));
        ASSERT_EQ(sh.wait_exit(std::chrono::seconds(60)), 0) << command << "\n" << sh.output();
    }
    // gui_drive's words: the leading settings left out (the ports are the test's), build/bin/ and
    // the tour's folder found where they are; each started program under a name of its own, so
    // that one left behind can be found and stopped.
    std::vector<std::string> argv;
    std::vector<std::string> started;
    bool start_next = false;
    for (const std::string& w : recipe.drive) {
        if (argv.empty() && w.find('=') != std::string::npos) continue;
        std::string word = w;
        if (word.rfind("build/bin/", 0) == 0) word = build_dir() + "/bin/" + word.substr(10);
        if (word.rfind("panelui/tools/tours/", 0) == 0) word = source_dir() + "/" + word;
        if (start_next) {
            const std::string name =
                unique_program_name("tour" + fs::path(word).filename().string());
            const std::string link = dir.path() + "/" + name;
            ASSERT_EQ(symlink(word.c_str(), link.c_str()), 0) << link;
            started.push_back(name);
            word = link;
        }
        start_next = word == "--start";
        argv.push_back(word);
    }
    ASSERT_FALSE(started.empty()) << tour << ": its recipe starts no program";
    ASSERT_EQ(argv.back(), tour.string()) << "the recipe runs another tour";

    ChildProcess drive;
    ASSERT_TRUE(drive.start(argv, tour_ports(), dir.path() + "/drive.log", dir.path()));
    const int status = drive.wait_exit(std::chrono::seconds(600));
    if (status == -1) {
        drive.stop();
        for (const std::string& name : started)
            for (pid_t pid : pids_named(name))
                kill_and_reap(pid);
    }
    EXPECT_EQ(status, 0) << drive.output();
    for (const std::string& screen : steps_of(tour, "shows"))
        EXPECT_NE(drive.output().find("shows " + screen + "\n"), std::string::npos)
            << "shows " << screen << " not seen\n"
            << drive.output();
    for (const std::string& png : steps_of(tour, "snap"))
        EXPECT_TRUE(fs::is_regular_file(dir.path() + "/" + png)) << png << " not written";
}

// The docs' recording recipe (docs/tools.md, the block that makes rec-root), run as a person
// pastes it into a shell in the checkout: build/bin/ is the test's build, the ports the test's.
// What the person looks at must come: the three pictures and a file ffprobe reads as H.264 and AAC.
TEST(DocsRecipe, TheRecordingRecipeSnapsItsScreensAndRecordsAFileFfprobeReads) {
    become_subreaper();
    std::ifstream in(source_dir() + "/docs/tools.md");
    std::string line, block;
    bool inside = false;
    while (std::getline(in, line)) {
        const bool code = line.rfind("    ", 0) == 0;
        if (code && line.find("mkdir -p rec-root") != std::string::npos) inside = true;
        if (inside && !code) break;
        if (inside) block += line.substr(4) + "\n";
    }
    ASSERT_FALSE(block.empty()) << "docs/tools.md has no recipe making rec-root";
    const std::string bin = "$PWD/build/bin";
    const size_t at = block.find(bin);
    ASSERT_NE(at, std::string::npos) << block;
    block.replace(at, bin.size(), build_dir() + "/bin");

    TempDir dir;
    ChildProcess sh;
    ASSERT_TRUE(sh.start({"/bin/bash", "-e", "-c", block}, tour_ports(), dir.path() + "/recipe.log",
                         dir.path()));
    const int status = sh.wait_exit(std::chrono::seconds(600));
    if (status == -1) sh.stop();
    ASSERT_EQ(status, 0) << block << "\n" << sh.output();
    EXPECT_NE(sh.output().find("h264"), std::string::npos) << sh.output();
    EXPECT_NE(sh.output().find("aac"), std::string::npos) << sh.output();
    for (const char* png : {"tour/home.png", "tour/output.png", "tour/recording.png"})
        EXPECT_TRUE(fs::is_regular_file(dir.path() + "/" + png)) << png << " not written";
}

class TourTest : public testing::Test {
  public:
    explicit TourTest(fs::path tour) : tour_(std::move(tour)) {}
    void TestBody() override { tour_runs(tour_); }

  private:
    fs::path tour_;
};

// One suite per tour ("Tour_screens"), so that each is a test of its own.
[[maybe_unused]] const bool registered = [] {
    std::vector<fs::path> tours;
    std::error_code ec;
    const fs::path folder = source_dir() + "/panelui/tools/tours";
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".tour") tours.push_back(entry.path());
    if (ec)  // a folder not found must not pass as no tours
        tours.push_back(folder / "unreadable.tour");
    std::sort(tours.begin(), tours.end());
    for (const fs::path& tour : tours) {
        std::string suite = "Tour_" + tour.stem().string();
        std::replace_if(
            suite.begin(), suite.end(), [](char c) { return !std::isalnum(c) && c != '_'; }, '_');
        testing::RegisterTest(suite.c_str(), "RunsInARootOfItsOwn", nullptr, nullptr, __FILE__,
                              __LINE__, [tour]() -> testing::Test* { return new TourTest(tour); });
    }
    return true;
}();

}  // namespace
