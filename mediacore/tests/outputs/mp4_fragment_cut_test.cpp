// A fragmented MP4 that a full disk ended in the middle of a fragment is cut back to its last
// whole fragment; a whole file and a file that is no MP4 are left as they are.
#include "mediacore/outputs/record/mp4_fragment_cut.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

// A box of `size` bytes in all (header included) with zero bytes as its body.
std::string box(const char* type, uint32_t size) {
    std::string b(size, '\0');
    b[0] = static_cast<char>(size >> 24);
    b[1] = static_cast<char>(size >> 16);
    b[2] = static_cast<char>(size >> 8);
    b[3] = static_cast<char>(size);
    b.replace(4, 4, type, 4);
    return b;
}

uint64_t whole_end(const std::string& file) {
    return mp4_whole_fragments_end(file.size(), [&](uint64_t at, uint8_t* out, size_t n) {
        if (at + n > file.size()) return false;
        file.copy(reinterpret_cast<char*>(out), n, at);
        return true;
    });
}

TEST(Mp4FragmentCut, KeepsTheLastWholeFragment) {
    const std::string head = box("ftyp", 24) + box("moov", 700);
    const std::string frag1 = box("moof", 100) + box("mdat", 5000);
    const std::string frag2 = box("moof", 100) + box("mdat", 4000);
    const uint64_t one = head.size() + frag1.size();
    struct Case {
        const char* name;
        std::string file;
        uint64_t kept;
    } cases[] = {
        {"whole fragments", head + frag1 + frag2, head.size() + frag1.size() + frag2.size()},
        {"cut inside the last mdat", head + frag1 + frag2.substr(0, 2000), one},
        {"cut inside the last moof", head + frag1 + frag2.substr(0, 50), one},
        {"a moof without its mdat", head + frag1 + box("moof", 100), one},
        {"cut inside a box header", head + frag1 + frag2.substr(0, 5), one},
        {"an index after the fragments", head + frag1 + box("mfra", 64),
         head.size() + frag1.size() + 64},
        {"a part of the index after the fragments", head + frag1 + box("mfra", 64).substr(0, 30),
         one},
        {"no whole fragment", head + frag1.substr(0, 300), head.size()},
        {"no index", box("ftyp", 24) + box("moov", 700).substr(0, 100), 0},
        {"not an MP4", std::string(1000, 'x'), 0},
        {"empty", "", 0},
        {"a box that claims more than the file",
         head + box("moof", 100) + box("mdat", 16).replace(0, 4, "\x7f\xff\xff\xff", 4),
         head.size()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whole_end(c.file), c.kept) << c.name;
}

TEST(Mp4FragmentCut, CutsTheFileOnTheDisk) {
    testing_support::SandboxRoot root;
    const std::string whole =
        box("ftyp", 24) + box("moov", 700) + box("moof", 100) + box("mdat", 5000);
    root.write("rec.mp4", whole + box("moof", 100) + box("mdat", 4000).substr(0, 1234));
    uint64_t kept = 0;
    ASSERT_TRUE(mp4_cut_to_whole_fragments((root.path() + "/rec.mp4").c_str(), &kept));
    EXPECT_EQ(kept, whole.size());
    EXPECT_EQ(root.read("rec.mp4"), whole);
    // A whole file is not touched.
    EXPECT_FALSE(mp4_cut_to_whole_fragments((root.path() + "/rec.mp4").c_str(), &kept));
    EXPECT_EQ(root.read("rec.mp4"), whole);
}

}  // namespace
