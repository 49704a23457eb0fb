#include "platform/bounded_file.h"

#include <cstdio>

bool bounded_append(const std::string& path, const std::string& text, size_t half_limit) {
    FILE* f = std::fopen(path.c_str(), "ab+");
    if (f == nullptr) return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    if (size > 0 && static_cast<size_t>(size) + text.size() > half_limit) {
        std::fclose(f);
        std::rename(path.c_str(), (path + ".1").c_str());
        f = std::fopen(path.c_str(), "ab+");
        if (f == nullptr) return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written;
}
