// Every opener of the device's files resolves below the device root: a link at a folder on the way
// to a name, pointing outside the root, is refused with the reason by each of them (the reader,
// the write opener, the atomic replace and its clean-up, the folder maker, the bounded log append,
// the remover), with the kernel's walk and with the walk of O_NOFOLLOW opens, and nothing outside
// is read, made, written or removed. A path without a link still works through each of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "common/atomic_write.h"
#include "common/folders.h"
#include "common/regular_file.h"
#include "platform/bounded_file.h"
#include "platform/device_open.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::TempDir;

struct Opener {
    const char* name;
    // Acts on `path` (a file in the linked folder); true when it was refused.
    std::function<bool(const std::string& path)> refused;
};

const Opener kOpeners[] = {
    {"read",
     [](const std::string& p) {
         std::string text, refusal;
         const RegularFileResult r = regular_file_read_named(p, 1000, &text, &refusal);
         EXPECT_NE(refusal.find("leaves the device root (/a/link on its way is a link)"),
                   std::string::npos)
             << refusal;
         return r == RegularFileResult::LeavesRoot && text.empty();
     }},
    {"write open",
     [](const std::string& p) {
         RegularFileResult why = RegularFileResult::Ok;
         const int fd = regular_file_open_write(p, RegularFileWrite::CreateEmpty, &why);
         if (fd >= 0) ::close(fd);
         return fd < 0 && why == RegularFileResult::LeavesRoot;
     }},
    {"write open in place",
     [](const std::string& p) {
         RegularFileResult why = RegularFileResult::Ok;
         const int fd = regular_file_open_write(p, RegularFileWrite::Existing, &why);
         if (fd >= 0) ::close(fd);
         return fd < 0 && why == RegularFileResult::LeavesRoot;
     }},
    {"atomic write",
     [](const std::string& p) {
         int error = 0;
         const bool written = atomic_write(p, "new", 3, &error);
         EXPECT_EQ(atomic_write_error_text(p, error),
                   "leaves the device root (/a/link on its way is a link)");
         return !written;
     }},
    {"leftover temporaries",
     [](const std::string& p) {
         return atomic_write_leftovers_remove(p.substr(0, p.rfind('/')), "f") == 0;
     }},
    {"folder maker",
     [](const std::string& p) {
         FolderError error;
         const bool made = make_folders(p + ".d/deeper", 0755, &error);
         return !made && (error.code == ELOOP || error.code == ENOTDIR);
     }},
    {"bounded append", [](const std::string& p) { return !bounded_append(p, "more\n", 1000); }},
    {"remove", [](const std::string& p) { return host::device_remove(p) != 0; }},
    {"stat",
     [](const std::string& p) {
         struct stat st {};
         return host::device_stat(p, &st) != 0 && errno == ELOOP;
     }},
    {"folder scan",
     [](const std::string& p) {
         DIR* dir = host::device_opendir(p.substr(0, p.rfind('/')));
         if (dir) ::closedir(dir);
         return dir == nullptr && errno == ELOOP;
     }},
    {"fopen to read",
     [](const std::string& p) {
         FILE* file = host::device_fopen(p, "rb");
         if (file) std::fclose(file);
         return file == nullptr && errno == ELOOP;
     }},
    {"fopen to write",
     [](const std::string& p) {
         FILE* file = host::device_fopen(p, "wb+");
         if (file) std::fclose(file);
         return file == nullptr && errno == ELOOP;
     }},
    {"fopen to append",
     [](const std::string& p) {
         FILE* file = host::device_fopen(p, "a");
         if (file) std::fclose(file);
         return file == nullptr && errno == ELOOP;
     }},
    {"mkdir", [](const std::string& p) { return host::device_mkdir(p + ".d", 0755) != 0; }},
    {"folder writable",
     [](const std::string& p) { return !host::device_folder_writable(p.substr(0, p.rfind('/'))); }},
    {"kernel file",
     [](const std::string& p) {
         const int fd = host::device_open_kernel(p, O_RDONLY);
         if (fd >= 0) ::close(fd);
         return fd < 0 && errno == ELOOP;
     }},
};

TEST(DeviceRootOpeners, ALinkAtAFolderOnTheWayIsRefusedByEveryOpener) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk of O_NOFOLLOW opens" : "kernel's walk");
        host::device_open_walk_only(walk);
        for (const Opener& opener : kOpeners) {
            SCOPED_TRACE(opener.name);
            SandboxRoot root;
            TempDir outside;
            outside.write("inner/f", "outside bytes");
            outside.write("inner/f.tmp", "outside leftover");
            root.write("a/.keep", "");
            ASSERT_EQ(
                symlink((outside.path() + "/inner").c_str(), (root.path() + "/a/link").c_str()), 0);
            EXPECT_TRUE(opener.refused(root.path() + "/a/link/f"));
            EXPECT_EQ(outside.read("inner/f"), "outside bytes");
            EXPECT_EQ(outside.read("inner/f.tmp"), "outside leftover");
            EXPECT_FALSE(outside.exists("inner/f.d"));
            // A ".." that climbs out is refused the same way.
            root.write("a/b/.keep", "");
            const std::string climbing = root.path() + "/a/b/../../../" +
                                         outside.path().substr(outside.path().rfind('/') + 1) +
                                         "/inner/f";
            EXPECT_EQ(regular_file_read(climbing, 1000, nullptr), RegularFileResult::LeavesRoot);
        }
    }
    host::device_open_walk_only(false);
}

TEST(DeviceRootOpeners, APathWithoutALinkWorksThroughEachWalk) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk of O_NOFOLLOW opens" : "kernel's walk");
        host::device_open_walk_only(walk);
        SandboxRoot root;
        const std::string folder = root.path() + "/x/y/z";
        ASSERT_TRUE(make_folders(folder));
        ASSERT_TRUE(atomic_write(folder + "/f", "abc", 3));
        std::string text;
        EXPECT_EQ(regular_file_read(folder + "/f", 100, &text), RegularFileResult::Ok);
        EXPECT_EQ(text, "abc");
        EXPECT_TRUE(bounded_append(folder + "/log", "line\n", 1000));
        EXPECT_EQ(root.read("x/y/z/log"), "line\n");
        EXPECT_EQ(host::device_remove(folder + "/f"), 0);
        EXPECT_FALSE(root.exists("x/y/z/f"));
        struct stat st {};
        ASSERT_EQ(host::device_stat(folder + "/log", &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 5);
        EXPECT_TRUE(host::device_folder_writable(folder));
        EXPECT_FALSE(host::device_folder_writable(folder + "/missing"));
        EXPECT_EQ(host::device_mkdir(folder + "/sub", 0755), 0);
        EXPECT_EQ(host::device_mkdir(folder + "/sub", 0755), -1);
        EXPECT_EQ(errno, EEXIST);
        FILE* out = host::device_fopen(folder + "/sub/w", "wb+");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::fputs("written", out), 1);
        std::fclose(out);
        FILE* in = host::device_fopen(folder + "/sub/w", "r");
        ASSERT_NE(in, nullptr);
        char read_back[16] = {};
        EXPECT_EQ(std::fread(read_back, 1, sizeof read_back, in), 7u);
        std::fclose(in);
        EXPECT_STREQ(read_back, "written");
        EXPECT_EQ(host::device_fopen(folder + "/sub/w", "x"), nullptr);
        EXPECT_EQ(errno, EINVAL);
        DIR* dir = host::device_opendir(folder + "/sub");
        ASSERT_NE(dir, nullptr);
        std::string names;
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names += e->d_name;
        ::closedir(dir);
        EXPECT_EQ(names, "w");
        const int kernel_file = host::device_open_kernel(folder + "/sub/w", O_RDONLY);
        EXPECT_GE(kernel_file, 0);
        if (kernel_file >= 0) ::close(kernel_file);
        // A link at the last name is still refused as a link.
        ASSERT_EQ(symlink("log", (folder + "/l").c_str()), 0);
        EXPECT_EQ(regular_file_read(folder + "/l", 100, &text), RegularFileResult::NotRegular);
        EXPECT_EQ(regular_file_refusal(folder + "/l", RegularFileResult::NotRegular),
                  "not a regular file (a link)");
        ASSERT_EQ(host::device_stat(folder + "/l", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(host::device_fopen(folder + "/l", "r"), nullptr);
        EXPECT_EQ(host::device_open_kernel(folder + "/l", O_RDONLY), -1);
    }
    host::device_open_walk_only(false);
}

}  // namespace
