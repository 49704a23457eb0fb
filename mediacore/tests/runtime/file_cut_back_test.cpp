// The cut back of a file whose writes failed: to the length its format's walk finds, removed when
// nothing in it is whole, and never a path that names no regular file.
#include "mediacore/runtime/file_cut_back.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

// A walk that keeps `keep` bytes, or the whole file for a negative `keep`, and checks that it
// reads the file's own bytes.
WholeUnitsEnd keeping(int64_t keep, std::string* first_bytes) {
    return [keep, first_bytes](uint64_t size, const FileReadAt& read_at) {
        uint8_t head[4] = {};
        if (first_bytes && size >= 4 && read_at(0, head, 4))
            first_bytes->assign(reinterpret_cast<char*>(head), 4);
        return keep < 0 ? size : static_cast<uint64_t>(keep);
    };
}

off_t size_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(FileCutBack, CutsRemovesOrLeavesAlone) {
    const std::string content(1000, 'x');
    struct Case {
        const char* name;
        int64_t keep;
        FileCutBack result;
        off_t size_after;  // -1: gone
        uint64_t kept;
    } cases[] = {
        {"ends at a unit's end", -1, FileCutBack::Whole, 1000, 1000},
        {"the last unit cut short", 700, FileCutBack::CutBack, 700, 700},
        {"only the header is whole", 13, FileCutBack::CutBack, 13, 13},
        {"not even the header is whole", 0, FileCutBack::Removed, -1, 0},
        {"a walk past the end", 5000, FileCutBack::Whole, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.write("rec.bin", "HEAD" + content.substr(4));
        std::string first;
        uint64_t kept = 99;
        EXPECT_EQ(cut_back_to_whole_units(path.c_str(), "unit", keeping(c.keep, &first), &kept),
                  c.result);
        EXPECT_EQ(first, "HEAD");
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(size_of(path), c.size_after);

        // The same through the descriptor of a file still open.
        const std::string open_path = dir.write("open.bin", content);
        const int fd = open(open_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(cut_back_to_whole_units(fd, open_path.c_str(), "unit", keeping(c.keep, nullptr)),
                  c.result);
        close(fd);
        EXPECT_EQ(size_of(open_path), c.size_after);
    }
}

TEST(FileCutBack, APathThatNamesNoRegularFileIsLeftAlone) {
    TempDir dir;
    const std::string target = dir.write("target.bin", std::string(100, 'y'));
    ASSERT_EQ(symlink(target.c_str(), (dir.path() + "/link.bin").c_str()), 0);
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"a link", dir.path() + "/link.bin"},
        {"a folder", dir.path()},
        {"a device", "/dev/null"},
        {"nothing", dir.path() + "/missing.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_back_to_whole_units(c.path.c_str(), "unit", keeping(0, nullptr)),
                  FileCutBack::LeftAlone)
            << c.name;
    }
    EXPECT_EQ(cut_back_to_whole_units(nullptr, "unit", keeping(0, nullptr)),
              FileCutBack::LeftAlone);
    EXPECT_EQ(size_of(target), 100);
    EXPECT_EQ(size_of(dir.path() + "/link.bin") > 0, true);
}

}  // namespace
