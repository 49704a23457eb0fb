#include "common/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

using testing_support::TempDir;

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs `body` with the working folder set to `folder`, and puts the old one back.
template <typename Body>
void inside(const std::string& folder, Body body) {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    body();
    ASSERT_EQ(::chdir(old), 0);
}

TEST(MakeFolders, Table) {
    struct Case {
        const char* name;
        const char* planted;  // a file written below the folder first ("" for none)
        const char* path;     // below the folder; made relative when `relative`
        bool relative;
        bool parent;  // make_parent_folders instead of make_folders
        bool ok;
        const char* made;       // a folder that must be there afterwards
        const char* failed_at;  // the level the error names
        int code;
    };
    const Case cases[] = {
        {"absolute, three new levels", "", "a/b/c", false, false, true, "a/b/c", "", 0},
        {"relative, three new levels", "", "a/b/c", true, false, true, "a/b/c", "", 0},
        {"trailing and doubled slashes", "", "a//b/c/", false, false, true, "a/b/c", "", 0},
        {"already there", "a/b/keep", "a/b", false, false, true, "a/b", "", 0},
        {"a file in the way above", "a/file", "a/file/c", false, false, false, "a", "a/file/c",
         ENOTDIR},
        {"a file at the end", "a/file", "a/file", false, false, false, "a", "a/file", ENOTDIR},
        {"parent of a file name", "", "a/b/name.bin", false, true, true, "a/b", "", 0},
        {"parent of a folder name with a slash", "", "a/b/", false, true, true, "a/b", "", 0},
        {"parent of a bare name", "", "name.bin", true, true, true, "", "", 0},
        {"parent under a file", "a/file", "a/file/name.bin", false, true, false, "a", "a/file",
         ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (*c.planted) folder.write(c.planted, "x");
        const std::string base = c.relative ? std::string() : folder.path() + "/";
        bool ok = false;
        FolderError error;
        inside(folder.path(), [&] {
            const std::string path = base + c.path;
            ok = c.parent ? make_parent_folders(path, 0755, &error)
                          : make_folders(path, 0755, &error);
        });
        EXPECT_EQ(ok, c.ok);
        if (*c.made) {
            EXPECT_TRUE(is_folder(folder.path() + "/" + c.made));
        }
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.folder, *c.failed_at ? base + c.failed_at : std::string());
    }
}

// Every level made gets the mode (less the umask); levels that were there keep theirs.
TEST(MakeFolders, NewLevelsGetTheModeOldOnesKeepTheirs) {
    TempDir folder;
    const std::string old_level = folder.path() + "/old";
    ASSERT_EQ(::mkdir(old_level.c_str(), 0700), 0);
    const mode_t mask = ::umask(0);
    const bool ok = make_folders(old_level + "/new/deeper", 0777);
    ::umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(mode_of(old_level), 0700u);
    EXPECT_EQ(mode_of(old_level + "/new"), 0777u);
    EXPECT_EQ(mode_of(old_level + "/new/deeper"), 0777u);
}

// The levels inside `keep` are never made: a missing device root fails at the first level below.
TEST(MakeFolders, KeptLevelsAreLeftAlone) {
    TempDir folder;
    const std::string root = folder.path() + "/root";
    FolderError error;
    EXPECT_FALSE(make_folders(root + "/a/b", 0755, &error, root.size() + 1));
    EXPECT_FALSE(is_folder(root));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.folder, root + "/a");
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    EXPECT_TRUE(make_folders(root + "/a/b", 0755, &error, root.size() + 1));
    EXPECT_TRUE(is_folder(root + "/a/b"));
}

}  // namespace
