// Every opener of the device's files resolves below the device root: a link at a folder on the way
// to a name, pointing outside the root, is refused with the reason by each of them (the reader,
// the write opener, the atomic replace and its clean-up, the folder maker, the bounded log append,
// the remover, and the stream, folder-stream, lstat, statvfs, access, mkdir, rename, tree-removal
// and system-file openers), with the kernel's walk and with the walk of O_NOFOLLOW opens, and
// nothing outside is read, made, written or removed. A path without a link still works through each
// of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "common/atomic_write.h"
#include "common/device_refusal.h"
#include "common/folders.h"
#include "common/regular_file.h"
#include "platform/bounded_file.h"
#include "platform/device_open.h"
#include "platform/testing/sandbox.h"

namespace {

using testing_support::SandboxRoot;
using testing_support::TempDir;

// The refusal of a name below the linked folder: ELOOP from the call, and the reason names it.
bool left(const std::string& p) {
    // The order of the two checks matters: errno is compared first, because looking up the reason
    // may change it. Callers must therefore make no other call between the refused one and this.
    // The reason is written from the device root, so "<root>/a/link/f" is reported as "/a/link".
    return errno == ELOOP && host::device_path_refusal(p) == "/a/link on its way is a link";
}
// "<root>/a/link/f" gives "<root>/a/link", from which the entries below build the name of a
// neighbour of f.
std::string folder_of(const std::string& p) {
    return p.substr(0, p.rfind('/'));
}
// The mode decides which kind of open is tried, as a refusal must not depend on it. A stream that
// did open is closed before false is returned. That fclose cannot disturb the errno that left()
// reads, since left() is reached only when no stream came back.
bool refused_file(const std::string& p, const char* mode) {
    FILE* file = host::device_fopen(p, mode);
    if (file) std::fclose(file);
    return !file && left(p);
}

// Pairs the name shown in the failure trace with a call that turns one opener's own way of
// reporting into a plain yes or no, so a single loop can drive them all.
struct Opener {
    const char* name;
    // Acts on `path` (a file in the linked folder); true when it was refused.
    std::function<bool(const std::string& path)> refused;
};

// The path given to each entry is "<root>/a/link/f", where the link stands for a folder outside
// that holds f, f.tmp and d/kept. Those names exist, so an opener that followed the link would
// find them, and its failure cannot be put down to a missing file. Entries that make something new
// use names derived from f, such as f.d and f.moved, which the test looks for outside afterwards.
const Opener kOpeners[] = {
    {"read",
     [](const std::string& p) {
         // The refusal text is a separate output from the file's bytes: the reason must arrive in
         // one while the other stays empty.
         std::string text, refusal;
         const RegularFileResult r = regular_file_read_named(p, 1000, &text, &refusal);
         EXPECT_NE(refusal.find("leaves the device root (/a/link on its way is a link)"),
                   std::string::npos)
             << refusal;
         return r == RegularFileResult::LeavesRoot && text.empty();
     }},
    {"write open",
     [](const std::string& p) {
         // Starts as Ok, so the LeavesRoot compared below can only have been set by the call
         // itself.
         RegularFileResult why = RegularFileResult::Ok;
         const int fd = regular_file_open_write(p, RegularFileWrite::CreateEmpty, &why);
         if (fd >= 0) ::close(fd);
         return fd < 0 && why == RegularFileResult::LeavesRoot;
     }},
    {"write open in place",
     [](const std::string& p) {
         // This way of opening needs a file that is already there, and f is there behind the link.
         // The result must still be LeavesRoot.
         RegularFileResult why = RegularFileResult::Ok;
         const int fd = regular_file_open_write(p, RegularFileWrite::Existing, &why);
         if (fd >= 0) ::close(fd);
         return fd < 0 && why == RegularFileResult::LeavesRoot;
     }},
    {"atomic write",
     [](const std::string& p) {
         int error = 0;
         // The error number left by the failed write is turned into text together with the path,
         // so this checks that the number alone is enough to get back to the link as the reason.
         const bool written = atomic_write(p, "new", 3, &error);
         EXPECT_EQ(atomic_write_error_text(p, error),
                   "leaves the device root (/a/link on its way is a link)");
         return !written;
     }},
    {"leftover temporaries",
     [](const std::string& p) {
         // 0 is the count of files removed. The folder behind the link does hold f.tmp beside f,
         // and the test reads it back afterwards to show that it was left in place.
         return atomic_write_leftovers_remove(p.substr(0, p.rfind('/')), "f") == 0;
     }},
    {"folder maker",
     [](const std::string& p) {
         FolderError error;
         // Two new levels are asked for, f.d and deeper, so the maker has to get past the link
         // before it can make the first. Both codes are a refusal here: ELOOP for meeting a link,
         // ENOTDIR for a level that is not a folder when links are not followed.
         const bool made = make_folders(p + ".d/deeper", 0755, &error);
         return !made && (error.code == ELOOP || error.code == ENOTDIR);
     }},
    {"bounded append", [](const std::string& p) { return !bounded_append(p, "more\n", 1000); }},
    {"remove", [](const std::string& p) { return host::device_remove(p) != 0; }},
    {"folder writable",
     [](const std::string& p) { return !host::device_folder_writable(p.substr(0, p.rfind('/'))); }},
    {"stream read", [](const std::string& p) { return refused_file(p, "r"); }},
    {"stream write", [](const std::string& p) { return refused_file(p, "w"); }},
    {"stream append", [](const std::string& p) { return refused_file(p, "a+"); }},
    {"folder stream",
     [](const std::string& p) {
         // Opens d, which exists behind the link, while left() is asked about f. Both names have
         // the same link on their way, so the reason is the same.
         DIR* dir = host::device_opendir(folder_of(p) + "/d");
         if (dir) ::closedir(dir);
         return !dir && left(p);
     }},
    {"lstat",
     [](const std::string& p) {
         struct stat st {};
         return host::device_stat(p, &st) != 0 && left(p);
     }},
    {"statvfs",
     [](const std::string& p) {
         struct statvfs fs {};
         return host::device_statvfs(folder_of(p) + "/d", &fs) != 0 && left(p);
     }},
    {"access", [](const std::string& p) { return host::device_access(p, R_OK) != 0 && left(p); }},
    {"mkdir",
     [](const std::string& p) { return host::device_mkdir(p + ".d", 0755) != 0 && left(p); }},
    {"rename away",
     [](const std::string& p) { return host::device_rename(p, p + ".moved") != 0 && left(p); }},
    {"rename in",
     [](const std::string& p) {
         // The source is an ordinary file inside the root, "<root>/a/inside", so only the
         // destination passes through the link. This covers the second path of a rename, as the
         // entry before covers the first.
         const std::string inside = p.substr(0, p.find("/a/")) + "/a/inside";
         const bool refused = host::device_rename(inside, p) != 0 && left(p);
         // The source must still be in place. This runs after left() because access() may itself
         // change errno.
         return refused && access(inside.c_str(), F_OK) == 0;
     }},
    {"tree removal",
     [](const std::string& p) {
         // The folder d holds a file, kept, so a removal that went through the link would show as
         // a missing file outside.
         return host::device_remove_tree(folder_of(p) + "/d") != 0 && left(p);
     }},
    {"tree emptying",
     [](const std::string& p) {
         // With true the folder itself is to stay and only its contents go. The refusal has to
         // come before the contents are touched, not just before the folder is.
         return host::device_remove_tree(folder_of(p) + "/d", true) != 0 && left(p);
     }},
    {"system file",
     [](const std::string& p) {
         const int fd = host::device_open_kernel(p, O_RDONLY);
         if (fd >= 0) ::close(fd);
         return fd < 0 && left(p);
     }},
};

TEST(DeviceRootOpeners, ALinkAtAFolderOnTheWayIsRefusedByEveryOpener) {
    // Both ways of resolving a path must give the same refusals, so the whole table is run once
    // with each.
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk of O_NOFOLLOW opens" : "kernel's walk");
        host::device_open_walk_only(walk);
        for (const Opener& opener : kOpeners) {
            SCOPED_TRACE(opener.name);
            // Both folders are made anew for each opener, so nothing one of them did can hide or
            // cause a failure in the next.
            SandboxRoot root;
            TempDir outside;
            outside.write("inner/f", "outside bytes");
            outside.write("inner/f.tmp", "outside leftover");
            outside.write("inner/d/kept", "outside folder");
            root.write("a/inside", "inside bytes");
            // Asserted rather than expected: without the link the openers would fail because the
            // name is missing, which is not the refusal under test.
            ASSERT_EQ(
                symlink((outside.path() + "/inner").c_str(), (root.path() + "/a/link").c_str()), 0);
            EXPECT_TRUE(opener.refused(root.path() + "/a/link/f"));
            // These checks cover what the entries would have done outside had they followed the
            // link: emptied, replaced, extended, moved or removed f, cleaned up f.tmp, made f.d,
            // or emptied d. A refusal reported after the damage was done would fail here.
            EXPECT_EQ(outside.read("inner/f"), "outside bytes");
            EXPECT_EQ(outside.read("inner/f.tmp"), "outside leftover");
            EXPECT_FALSE(outside.exists("inner/f.d"));
            EXPECT_FALSE(outside.exists("inner/f.moved"));
            EXPECT_EQ(outside.read("inner/d/kept"), "outside folder");
            // A ".." that climbs out is refused the same way.
            root.write("a/b/.keep", "");
            // From "<root>/a/b" the first ".." leads to a, the second to the root and the third
            // above it. The last part of the outside folder's path is then appended, which names
            // the real f when both temporary folders have the same parent.
            const std::string climbing = root.path() + "/a/b/../../../" +
                                         outside.path().substr(outside.path().rfind('/') + 1) +
                                         "/inner/f";
            EXPECT_EQ(regular_file_read(climbing, 1000, nullptr), RegularFileResult::LeavesRoot);
        }
    }
    // The choice of walk outlasts the loop, so it is set back for tests that run later in the same
    // process.
    host::device_open_walk_only(false);
}

TEST(DeviceRootOpeners, APathWithoutALinkWorksThroughEachWalk) {
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk of O_NOFOLLOW opens" : "kernel's walk");
        host::device_open_walk_only(walk);
        SandboxRoot root;
        const std::string folder = root.path() + "/x/y/z";
        // The steps below build on one another in this tree, so the ones that later steps cannot
        // do without are asserted.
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
        // The 5 bytes are "line" and its newline, so the append added nothing of its own.
        EXPECT_EQ(st.st_size, 5);
        EXPECT_TRUE(host::device_folder_writable(folder));
        EXPECT_FALSE(host::device_folder_writable(folder + "/missing"));
        EXPECT_EQ(host::device_mkdir(folder + "/sub", 0755), 0);
        // Making a folder that is already there is a failure with EEXIST, not a success as with
        // make_folders. The code is read straight after the call that set it.
        EXPECT_EQ(host::device_mkdir(folder + "/sub", 0755), -1);
        EXPECT_EQ(errno, EEXIST);
        FILE* out = host::device_fopen(folder + "/sub/w", "wb+");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::fputs("written", out), 1);
        std::fclose(out);
        FILE* in = host::device_fopen(folder + "/sub/w", "r");
        ASSERT_NE(in, nullptr);
        // Zeroed and larger than the 7 bytes read, so the text is terminated for the string
        // comparison below.
        char read_back[16] = {};
        EXPECT_EQ(std::fread(read_back, 1, sizeof read_back, in), 7u);
        std::fclose(in);
        EXPECT_STREQ(read_back, "written");
        // A mode that does not begin with a known letter is turned down as EINVAL, even though the
        // file exists.
        EXPECT_EQ(host::device_fopen(folder + "/sub/w", "x"), nullptr);
        EXPECT_EQ(errno, EINVAL);
        DIR* dir = host::device_opendir(folder + "/sub");
        ASSERT_NE(dir, nullptr);
        std::string names;
        // Names beginning with a dot are skipped, which leaves out "." and "..". One file is in
        // the folder, so the order in which entries come cannot matter.
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.') names += e->d_name;
        ::closedir(dir);
        EXPECT_EQ(names, "w");
        const int kernel_file = host::device_open_kernel(folder + "/sub/w", O_RDONLY);
        EXPECT_GE(kernel_file, 0);
        if (kernel_file >= 0) ::close(kernel_file);
        // A link at the last name is still refused as a link.
        ASSERT_EQ(symlink("log", (folder + "/l").c_str()), 0);
        // The link points at log in the same folder, so it stays inside the root. The result is
        // therefore NotRegular and not LeavesRoot, which is kept for a path that goes outside.
        EXPECT_EQ(regular_file_read(folder + "/l", 100, &text), RegularFileResult::NotRegular);
        EXPECT_EQ(regular_file_refusal(folder + "/l", RegularFileResult::NotRegular),
                  "not a regular file (a link)");
        // The other calls at names without a link, and still refusing one at the last name.
        FILE* file = host::device_fopen(folder + "/s", "w");
        ASSERT_NE(file, nullptr);
        std::fputs("stream", file);
        std::fclose(file);
        EXPECT_EQ(root.read("x/y/z/s"), "stream");
        EXPECT_EQ(host::device_fopen(folder + "/l", "r"), nullptr);
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(host::device_open_kernel(folder + "/l", O_RDONLY), -1);
        // Unlike the opens, this succeeds at a link, because it describes the link itself and not
        // the file it names.
        EXPECT_EQ(host::device_stat(folder + "/l", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        struct statvfs fs {};
        EXPECT_EQ(host::device_statvfs(folder, &fs), 0);
        EXPECT_GT(fs.f_blocks, 0u);
        EXPECT_EQ(host::device_access(folder, W_OK), 0);
        // Fails although log exists: the check is not made through the link.
        EXPECT_NE(host::device_access(folder + "/l", F_OK), 0);
        EXPECT_EQ(host::device_mkdir(folder + "/m", 0755), 0);
        EXPECT_EQ(host::device_rename(folder + "/s", folder + "/m/s"), 0);
        EXPECT_EQ(root.read("x/y/z/m/s"), "stream");
        DIR* moved = host::device_opendir(folder + "/m");
        ASSERT_NE(moved, nullptr);
        names.clear();
        while (dirent* entry = readdir(moved))
            if (entry->d_name[0] != '.') names += entry->d_name;
        closedir(moved);
        EXPECT_EQ(names, "s");
        const int fd = host::device_open_kernel(folder + "/log", O_RDONLY);
        EXPECT_GE(fd, 0);
        if (fd >= 0) close(fd);
        // A tree with a link inside to a folder outside: the link goes, what it names stays.
        TempDir outside;
        outside.write("o/kept", "outside");
        ASSERT_EQ(symlink((outside.path() + "/o").c_str(), (folder + "/m/out").c_str()), 0);
        ASSERT_TRUE(make_folders(folder + "/m/deep/er"));
        // Emptying x/y removes z with all below it, including the link m/out, and keeps y. The
        // link has to be removed as an entry, for going into it would delete o/kept.
        EXPECT_EQ(host::device_remove_tree(root.path() + "/x/y", true), 0);
        EXPECT_TRUE(root.exists("x/y"));
        EXPECT_FALSE(root.exists("x/y/z"));
        EXPECT_EQ(outside.read("o/kept"), "outside");
        EXPECT_EQ(host::device_remove_tree(root.path() + "/x"), 0);
        EXPECT_FALSE(root.exists("x"));
        // x is already gone by now, and removing a tree that is not there counts as success.
        EXPECT_EQ(host::device_remove_tree(root.path() + "/x"), 0);
        // An empty path names nothing, never the working folder.
        EXPECT_EQ(host::device_stat("", &st), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(host::device_mkdir("", 0755), -1);
    }
    host::device_open_walk_only(false);
}

// The line a scan says of a refused name, by where the link is: on the way or at the name, a ".."
// that climbs out, and nothing for a name without one (a missing file is no refusal).
TEST(DeviceRootOpeners, TheRefusalLineNamesWhereTheLinkIs) {
    SandboxRoot root;
    TempDir outside;
    outside.write("mtab", "outside");
    root.write("sys/block/.keep", "");
    ASSERT_EQ(symlink(outside.path().c_str(), (root.path() + "/etc").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (root.path() + "/sys/net").c_str()), 0);
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        {"/etc/mtab", "/etc/mtab refused: leaves the device root (/etc on its way is a link)"},
        {"/sys/net", "/sys/net refused: /sys/net is a link"},
        {"/sys/block/../../x",
         "/sys/block/../../x refused: leaves the device root (a '..' on "
         "its way leaves the device root)"},
        {"/sys/block", ""},
        {"/sys/block/sda", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = root.path() + c.path;
        EXPECT_EQ(device_refusal_text(path), c.line);
        // A value other than ELOOP is planted so that the check after the call can show that
        // telling a refusal leaves errno as it was.
        errno = ENOENT;
        // True is expected just where the case has a line to tell. A name without a link gives
        // false even when ELOOP is passed in.
        EXPECT_EQ(device_refusal_tell(path, ELOOP), *c.line != 0);
        EXPECT_EQ(errno, ENOENT);
        // The code handed in decides first: for a missing file nothing is told, even at the paths
        // that do have a link.
        EXPECT_FALSE(device_refusal_tell(path, ENOENT));
    }
}

}  // namespace
