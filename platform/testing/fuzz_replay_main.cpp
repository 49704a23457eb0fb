// fuzz replay program: <program> TARGET [FILE or FOLDER]...
// Feeds one empty input and then every file (folders are walked, in name order) through the named
// target's entry point, as libFuzzer does with a seed corpus, and fails on the first crash the
// sanitizers report. Each input sits in a buffer of exactly its size, so a read past it is caught.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/fuzz_replay.h"
#include "platform/testing/sandbox.h"

namespace fs = std::filesystem;

namespace {

const FuzzReplayTarget* find_target(const char* name) {
    for (const FuzzReplayTarget* t = kFuzzReplayTargets; t->name; ++t)
        if (std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

void list_inputs(const fs::path& path, std::vector<fs::path>& out) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            if (entry.is_regular_file(ec)) found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    } else if (fs::exists(path, ec)) {
        out.push_back(path);
    }
}

void feed(const FuzzReplayTarget& target, const std::vector<char>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    target.one(copy.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: %s TARGET [FILE or FOLDER]...\ntargets:", argv[0]);
        for (const FuzzReplayTarget* t = kFuzzReplayTargets; t->name; ++t)
            std::printf(" %s", t->name);
        std::printf("\n");
        return argc < 2 ? 2 : 0;
    }
    const FuzzReplayTarget* target = find_target(argv[1]);
    if (!target) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    // What a target writes for the device lands below a root of its own, never in this machine's
    // folders (a target may set its own).
    // Its /tmp holds what a target writes there; it goes with the root at the end.
    testing_support::SandboxRoot root;
    root.write("tmp/.keep", "");
    if (target->init) target->init(&argc, &argv);

    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i)
        list_inputs(argv[i], inputs);
    feed(*target, {});
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        feed(*target, std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    }
    std::printf("%s: %zu inputs replayed\n", target->name, inputs.size() + 1);
    return 0;
}
