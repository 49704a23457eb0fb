// The files a running program opens below a folder, seen from outside without tracing it: every
// folder of the tree is watched with inotify for opens (folders made later are watched as they
// appear), so a test can check a list of the files a program reads and writes against what it
// really touches.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace testing_support {

// Files a program opens in its sandbox that hold no settings: its lock (taken without following a
// link), its console and log, the story's count of repeats (kept safe by the story), the simulated
// devices, kernel files and what a test writes itself (".keep").
bool opened_file_holds_no_settings(const std::string& path);

class OpenedFiles {
  public:
    // Starts watching `folder` and every folder below it.
    explicit OpenedFiles(const std::string& folder);
    ~OpenedFiles();
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Every file opened so far, as a path relative to the folder ("tmp/commonsnsave0.sav").
    std::set<std::string> opened();

    // A program's list of its files checked against what it opened: waits (up to `timeout`) until
    // every listed path, or the temporary its save writes ("<path>.tmp"), was opened; then gives
    // one line for each listed path not opened ("<path> is listed but not opened") and for each
    // opened path neither listed nor `other` ("<path> is opened but not listed").
    std::vector<std::string> against_list(const std::vector<std::string>& listed,
                                          const std::function<bool(const std::string&)>& other,
                                          std::chrono::milliseconds timeout);

  private:
    void watch(const std::string& relative);
    void run();

    std::string folder_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::mutex lock_;
    std::unordered_map<int, std::string> folders_;  // watch -> relative folder ("" the top)
    std::set<std::string> opened_;
    std::thread thread_;
};

// The folders on the way to each of `paths` (relative to a root: "tmp/commonsn/x" gives "tmp" and
// "tmp/commonsn"), each once, in the order met: where a test plants a link pointing outside.
std::vector<std::string> folders_on_the_way(const std::vector<std::string>& paths);

// Every entry below `folder`, one a line, with a file's bytes: compared before and after a program
// ran, it shows that nothing there was made, changed or removed.
std::string folder_listing(const std::string& folder);

}  // namespace testing_support
