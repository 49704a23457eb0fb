// How many threads of this process carry a name, read from /proc/self/task/*/comm.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace testing_support {

inline int threads_named(const std::string& name) {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string text;
            std::getline(comm, text);
            n += text == name;
        }
        closedir(dir);
    }
    return n;
}

}  // namespace testing_support
