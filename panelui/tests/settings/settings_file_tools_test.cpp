/*
 * Exercises the path helpers, the by-name size, read and write calls and the open-handle calls
 * against a throwaway device root. The fixture gives each test a fresh sandbox, so a leading slash
 * in a helper's argument means the top of that sandbox, while the checks reach the same place by
 * sandbox-relative names. Files opened by name land in the data folder with `variva` put directly
 * before the name, so the expectations spell that prefix out.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "panelui/settings/settings_files.h"
#include "platform/testing/sandbox.h"

namespace {

const std::string kData = "run/media/udisk-mmcblk0p1/sddata/";

class SettingsFileTools : public ::testing::Test {
  protected:
    // Gives the real path of a sandbox-relative name, for the system calls (stat, symlink) that
    // know nothing of the device root.
    std::string abs(const std::string& relative) const { return root_.path() + "/" + relative; }
    bool is_dir(const std::string& relative) const {
        struct stat st {};
        return stat(abs(relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    testing_support::SandboxRoot root_;
};

TEST_F(SettingsFileTools, FoldersAreMadeUpToTheLastSlash) {
    EXPECT_EQ(path_folders_make("/a/b/c/file.bin"), 0);
    EXPECT_TRUE(is_dir("a/b/c"));
    EXPECT_FALSE(root_.exists("a/b/c/file.bin"));
    EXPECT_EQ(path_folders_make("/a/b/c/"), 0);  // already there
    EXPECT_EQ(path_folders_make("relative/x"), -1);

    root_.write("plain", "x");
    EXPECT_EQ(path_folders_make("/plain/below/x"), -1);  // a file stands in the way

    EXPECT_EQ(settings_folder_make(), 0);
    EXPECT_TRUE(is_dir(kData));
}

// Slashes are dropped on both sides of the joint, so "/a//" and "/b" give "/a/b". An empty folder
// still yields the slash: "" and "b" give "/b".
TEST_F(SettingsFileTools, JoinPutsExactlyOneSlash) {
    const struct {
        const char *folder, *name, *joined;
    } cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a//", "/b", "/a/b"}, {"", "b", "/b"}};
    for (const auto& c : cases)
        EXPECT_EQ(path_join(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST_F(SettingsFileTools, TreeClearEmptiesTheFolderKeepsItAndNeverFollowsLinks) {
    root_.write("keep/outside.txt", "precious");
    root_.write("tree/a.txt", "1");
    root_.write("tree/sub/b.txt", "2");
    // The link leads to a folder with a file in it. A clear that descended through the link would
    // delete outside.txt, so that file's content is read back afterwards.
    ASSERT_EQ(symlink(abs("keep").c_str(), abs("tree/link").c_str()), 0);

    EXPECT_EQ(path_tree_clear("/tree"), 0);
    EXPECT_TRUE(is_dir("tree"));
    EXPECT_FALSE(root_.exists("tree/a.txt"));
    EXPECT_FALSE(root_.exists("tree/sub"));
    EXPECT_FALSE(root_.exists("tree/link"));
    EXPECT_EQ(root_.read("keep/outside.txt"), "precious");

    root_.write("lone.txt", "x");
    // A plain file is removed itself, unlike a folder, which stays behind empty.
    EXPECT_EQ(path_tree_clear("/lone.txt"), 0);
    EXPECT_FALSE(root_.exists("lone.txt"));

    // The device root itself and missing or relative paths are refused.
    EXPECT_EQ(path_tree_clear("/"), -1);
    EXPECT_EQ(path_tree_clear("/missing"), -1);
    EXPECT_EQ(path_tree_clear("keep"), -1);
    EXPECT_EQ(root_.read("keep/outside.txt"), "precious");

    root_.write(kData + "variva" + "save0.sav", "s");
    EXPECT_EQ(settings_folder_clear(), 0);
    EXPECT_FALSE(root_.exists(kData + "variva" + "save0.sav"));
    EXPECT_TRUE(is_dir(kData));
}

TEST_F(SettingsFileTools, RemoveAnAbsolutePath) {
    root_.write("x/file", "1");
    EXPECT_EQ(path_remove("/x/file"), kFileOk);
    EXPECT_EQ(path_remove("/x/file"), kFileNotOpen);
    EXPECT_EQ(path_remove("/x"), kFileOk);  // now empty
    EXPECT_EQ(path_remove("x"), kFileNotOpen);
}

TEST_F(SettingsFileTools, HandleSizeSeekAndWrite) {
    // Creating a file does not create its folder, so the data folder is made first.
    root_.write(kData + ".keep", "");
    FileHandle h;
    // On a handle that was never opened the size is -1, because 0 is a valid size.
    EXPECT_EQ(file_handle_size(&h), -1);
    EXPECT_EQ(file_handle_seek(&h, 0), kFileNotOpen);
    EXPECT_EQ(file_handle_write(&h, "x", 1, nullptr), kFileNotOpen);

    ASSERT_EQ(file_open_in_base(&h, "h.bin", kFileCreate), kFileOk);
    size_t written = 0;
    EXPECT_EQ(file_handle_write(&h, "hello", 5, &written), kFileOk);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(file_handle_size(&h), 5);
    EXPECT_EQ(file_handle_seek(&h, 1), kFileOk);
    // Written at offset 1, the two bytes replace "el" in place and the length stays 5.
    EXPECT_EQ(file_handle_write(&h, "EL", 2, nullptr), kFileOk);
    EXPECT_EQ(file_handle_close(&h), kFileOk);
    EXPECT_EQ(root_.read(kData + "variva" + "h.bin"), "hELlo");
}

TEST_F(SettingsFileTools, NamedFileSizeWholeReadAndWriteAtAnOffset) {
    root_.write(kData + "variva" + "n.bin", "0123456789");
    EXPECT_EQ(file_size_get("n.bin"), 10u);
    EXPECT_EQ(file_size_get("missing.bin"), 0u);
    EXPECT_EQ(read_file_sized("n.bin"), "0123456789");
    EXPECT_EQ(read_file_sized("missing.bin"), "");

    EXPECT_EQ(write_file_at("n.bin", 3, "abc", 3), 1);
    EXPECT_EQ(root_.read(kData + "variva" + "n.bin"), "012abc6789");
    // Offset 9 is the last of ten bytes: X replaces the 9 and Y extends the file to 11 bytes.
    EXPECT_EQ(write_file_at("n.bin", 9, "XY", 2), 1);  // grows at the end
    EXPECT_EQ(root_.read(kData + "variva" + "n.bin"), "012abc678XY");

    // Only an existing file is written into; a negative offset is refused.
    EXPECT_EQ(write_file_at("missing.bin", 0, "x", 1), 0);
    EXPECT_FALSE(root_.exists(kData + "variva" + "missing.bin"));
    EXPECT_EQ(write_file_at("n.bin", -1, "x", 1), 0);
}

}  // namespace
