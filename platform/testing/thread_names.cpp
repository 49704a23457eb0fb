/*
 * Reads the names of this process's threads from /proc anew at each call, and counts exact matches
 * among them.
 */
#include "platform/testing/thread_names.h"

#include <filesystem>
#include <fstream>

namespace testing_support {

std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    std::error_code error;  // a thread that ends meanwhile is simply not listed
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

// Linux keeps at most 15 characters of a thread's name, so a longer `name` matches none.
int threads_named(const std::string& name) {
    int n = 0;
    for (const std::string& each : thread_names())
        n += each == name;
    return n;
}

}  // namespace testing_support
