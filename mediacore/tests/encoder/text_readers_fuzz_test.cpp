// The fuzz entry points of the encoder's text readers over their seeds and a fixed number of
// inputs made from them (byte changes, cuts, splices, random bytes), so the readers are held to
// "never crash, hang or write out of bounds" in every sanitizer build, with or without clang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mediacore/fuzz/encoder_text_entries.h"
#include "platform/testing/sandbox.h"

namespace {

using Entry = int (*)(const uint8_t*, size_t);
using Input = std::vector<uint8_t>;

std::vector<Input> Seeds(const std::string& target) {
    const std::filesystem::path folder =
        std::filesystem::path(testing_support::source_dir()) / "mediacore/fuzz/corpus" / target;
    std::vector<Input> seeds;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return seeds;
}

Input Mutate(const std::vector<Input>& seeds, std::mt19937& rng) {
    Input in = seeds[rng() % seeds.size()];
    const int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
            case 0:  // change a byte
                if (!in.empty()) in[rng() % in.size()] = static_cast<uint8_t>(rng());
                break;
            case 1:  // cut
                if (!in.empty()) in.resize(rng() % in.size());
                break;
            case 2: {  // splice in a piece of another seed
                const Input& other = seeds[rng() % seeds.size()];
                if (other.empty()) break;
                const size_t from = rng() % other.size();
                const size_t len = std::min<size_t>(other.size() - from, 1 + rng() % 64);
                in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), other.begin() + from,
                          other.begin() + from + len);
                break;
            }
            case 3:  // repeat a piece
                if (in.size() > 2) {
                    const size_t from = rng() % in.size();
                    const size_t len = std::min<size_t>(in.size() - from, 1 + rng() % 32);
                    const Input piece(in.begin() + from, in.begin() + from + len);
                    for (int r = rng() % 8; r >= 0; --r)
                        in.insert(in.begin() + from, piece.begin(), piece.end());
                }
                break;
            default:  // random bytes
                for (int r = rng() % 16; r >= 0; --r)
                    in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()),
                              static_cast<uint8_t>(rng()));
        }
    }
    return in;
}

void RunTarget(const std::string& target, Entry entry, int generated) {
    const std::vector<Input> seeds = Seeds(target);
    ASSERT_FALSE(seeds.empty()) << target;
    for (const Input& in : seeds)
        entry(in.data(), in.size());
    std::mt19937 rng(12345);
    for (int i = 0; i < generated; ++i) {
        const Input in = Mutate(seeds, rng);
        entry(in.data(), in.size());
    }
}

TEST(TextReadersFuzz, Dyncmd) {
    RunTarget("fuzz_dyncmd", encoder_text_fuzz::Dyncmd, 3000);
}

TEST(TextReadersFuzz, QpTable) {
    RunTarget("fuzz_qp_table", encoder_text_fuzz::QpTable, 3000);
}

TEST(TextReadersFuzz, Roi) {
    RunTarget("fuzz_roi", encoder_text_fuzz::Roi, 3000);
}

TEST(TextReadersFuzz, TwoPassLog) {
    RunTarget("fuzz_twopass_log", encoder_text_fuzz::TwoPassLog, 3000);
}

TEST(TextReadersFuzz, Hdr) {
    RunTarget("fuzz_hdr", encoder_text_fuzz::Hdr, 3000);
}

}  // namespace
