/*
 * Carries the card's side of an update: measuring room, unpacking into a work folder, checking
 * what landed and moving it into place so that it can be taken back. The space functions only
 * compute and word their answers; card_work_folder_make gives the folder that card_stage fills
 * below "new" and card_install then empties. Within card_install a CardChanges object records each
 * rename and new folder as it succeeds, and a later failure replays that record backwards. The
 * work folder has to lie on the card itself, because a rename cannot cross file systems.
 */
#include "panelui/cloud/card_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "panelui/cloud/firmware_update.h"
#include "panelui/runtime/log_text.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"

namespace {

// Work folders on the card: "<card>/.update-XXXXXX", made fresh for each update and removed after.
constexpr const char* kWorkPrefix = ".update-";
constexpr uint64_t kMegabyte = 1024 * 1024;

// Rounds up to whole blocks: 4097 bytes with 4096-byte blocks give 8192, 4096 stay 4096, and 0
// stays 0. `block` must not be 0, since it is the divisor.
uint64_t blocks_of(uint64_t bytes, uint64_t block) {
    return (bytes + block - 1) / block * block;
}

std::string shown(const std::string& name) {
    return log_text(name.data(), name.size(), 200);
}

// The renames and folders an install made, undone in reverse order when it cannot finish.
class CardChanges {
  public:
    // `aside` lies below `card`: move() cuts the card's path off its targets for messages, and the
    // renames need one file system.
    CardChanges(const std::string& card, const std::string& aside) : card_(card), aside_(aside) {}

    // Has to succeed before the first aside() call. The folder is not recorded as a step, so
    // undo() leaves it for whoever removes the work folder.
    bool aside_ready(std::string* why) {
        if (host::device_mkdir(aside_, 0700) == 0) return true;
        *why = "cannot make " + aside_ + ": " + std::strerror(errno);
        return false;
    }

    // A real folder at `name` (relative to the card); whatever else stands there is moved aside.
    bool folder(const std::string& name, std::string* why) {
        const std::string path = card_ + "/" + name;
        struct stat st {};
        if (host::device_stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return true;
        // If the mkdir below fails, this move is already recorded, so undo() still puts the old
        // file back.
        if (!aside(path, why)) return false;
        if (host::device_mkdir(path, 0755) != 0) {
            *why = "cannot make the folder " + shown(name) + ": " + std::strerror(errno);
            return false;
        }
        // Recorded only for a folder made here; one that stood there before returned above, so
        // undo() does not try to remove it.
        steps_.push_back({Step::Made, path, ""});
        return true;
    }

    // Every folder above `name`.
    bool parents(const std::string& name, std::string* why) {
        // For "a/b/c.bin" this asks for "a" and then "a/b"; the last part is left to the caller.
        // Outer folders come first because mkdir makes a single level. A name without a slash
        // needs nothing.
        for (size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            if (!folder(name.substr(0, slash), why)) return false;
        return true;
    }

    // The file `from` in place of `name`; what stood there is moved aside.
    bool replace(const std::string& from, const std::string& name, std::string* why) {
        const std::string path = card_ + "/" + name;
        // Moving the old file aside first keeps it for undo(); a rename straight onto it would
        // destroy it, and onto a folder it would fail.
        return aside(path, why) && move(from, path, why);
    }

    // Moves what stands at `path` (a file, a link or a folder) into the aside folder.
    bool aside(const std::string& path, std::string* why) {
        struct stat st {};
        // Nothing at the path counts as success, so a member that is new to the card needs no
        // special case.
        if (host::device_stat(path, &st) != 0) return true;
        // Aside names are the numbers 1, 2, 3 and so on, so "a/x.bin" and "b/x.bin" cannot collide
        // in the one flat folder.
        return move(path, aside_ + "/" + std::to_string(++asides_), why);
    }

    // `to` must be a path below the card: the message drops the card's path and the slash, so with
    // card "/mnt/card" the target "/mnt/card/boot/a.bin" is named "boot/a.bin". The step is noted
    // only after the rename succeeded, so undo() never reverses a move that did not happen.
    bool move(const std::string& from, const std::string& to, std::string* why) {
        if (host::device_rename(from, to) != 0) {
            *why = "cannot put " + shown(to.substr(card_.size() + 1)) +
                   " in place: " + std::strerror(errno);
            return false;
        }
        note_move(from, to);
        return true;
    }

    // A rename made elsewhere (the boot image choice), to be undone with the rest.
    void note_move(const std::string& from, const std::string& to) {
        steps_.push_back({Step::Moved, from, to});
    }

    // Backwards order matters. Replacing x.bin records x.bin to old/1, then new/x.bin to x.bin;
    // undoing moves the new file back to staging first, which frees the name for the old one.
    // Likewise a made folder is emptied before its removal. A step that fails is printed and the
    // rest still run.
    void undo() {
        for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
            const bool ok = step->kind == Step::Made ? host::device_remove(step->a) == 0
                                                     : host::device_rename(step->b, step->a) == 0;
            if (!ok)
                std::printf("update: cannot undo the change of %s: %s\n", shown(step->a).c_str(),
                            std::strerror(errno));
        }
        // With the list emptied, a second undo() does nothing.
        steps_.clear();
    }

  private:
    struct Step {
        enum Kind { Moved, Made } kind;
        std::string a, b;  // Moved: from, to; Made: the folder
    };
    std::string card_, aside_;
    std::vector<Step> steps_;
    int asides_ = 0;
};

// Checks one staged member against the archive and syncs it.
bool staged_member_ok(const std::string& staging, const ArchiveMember& member, std::string* why) {
    const std::string path = staging + "/" + member.name;
    struct stat st {};
    // A folder is checked by kind alone, a file by kind and exact size; its bytes are not compared
    // here.
    bool ok =
        host::device_stat(path, &st) == 0 &&
        (member.folder ? S_ISDIR(st.st_mode)
                       : S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == member.size);
    if (ok) {
        const int fd = host::device_open(path, O_RDONLY);
        // Synced while still in staging, so that the later rename cannot reach the card ahead of
        // the file's data. A folder can be opened read-only and synced in the same way.
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
    }
    if (!ok) *why = "the staged copy of " + shown(member.name) + " differs from the archive";
    return ok;
}

}  // namespace

// On failure `space` is left as the caller had it.
bool card_space_read(const std::string& card, CardSpace* space) {
    struct statvfs vfs {};
    if (host::device_statvfs(card, &vfs) != 0) return false;
    space->block = vfs.f_frsize > 0 ? vfs.f_frsize : 4096;
    // f_bavail counts in units of f_frsize, not f_bsize. The cast comes before the product so that
    // it is computed in 64 bits.
    space->free_bytes = static_cast<uint64_t>(vfs.f_bavail) * space->block;
    // A file system that keeps no inode count (FAT) says 0 files in all.
    space->inodes_counted = vfs.f_files > 0;
    space->free_inodes = static_cast<uint64_t>(vfs.f_favail);
    return true;
}

uint64_t card_inodes_needed(const ArchiveContents& contents) {
    // A set, because a folder may be listed and also be implied by several members, yet counts
    // once. Members "a/b/x.bin" and "a/y.bin" give the folders "a" and "a/b", so 2 + 2 files + 2
    // folders = 6.
    std::set<std::string> folders;
    for (const ArchiveMember& member : contents.members) {
        if (member.folder) folders.insert(member.name);
        for (size_t slash = member.name.find('/'); slash != std::string::npos;
             slash = member.name.find('/', slash + 1))
            folders.insert(member.name.substr(0, slash));
    }
    uint64_t files = 0;
    for (const ArchiveMember& member : contents.members)
        if (!member.folder) ++files;
    return 2 + files + folders.size();  // "new" and "old" besides
}

// An exact fit is enough. Free inodes are ignored where they are not counted, since a reported 0
// there would refuse every update.
bool card_space_enough(const CardSpace& space, uint64_t needed, uint64_t inodes_needed) {
    return needed <= space.free_bytes &&
           (!space.inodes_counted || inodes_needed <= space.free_inodes);
}

uint64_t card_space_needed(uint64_t archive_bytes, const ArchiveContents& contents,
                           uint64_t block) {
    // Replaced before blocks_of divides by it.
    if (block == 0) block = 4096;
    uint64_t needed = blocks_of(archive_bytes, block);
    // A member of 5000 bytes with 4096-byte blocks takes 8192 for its data and 4096 for its entry,
    // 12288 in all. One of size 0 still takes the entry's block.
    for (const ArchiveMember& member : contents.members)
        needed += blocks_of(member.size, block) + block;
    return needed;
}

// The opposite roundings keep a small shortage visible: 10485761 bytes needed with 10485760 free
// reads "11 MB needed, 10 MB free", not 10 against 10.
std::string card_space_shortage(uint64_t needed, uint64_t free_bytes) {
    return "not enough space on the card: " + std::to_string((needed + kMegabyte - 1) / kMegabyte) +
           " MB needed, " + std::to_string(free_bytes / kMegabyte) + " MB free";
}

std::string card_space_shortage(uint64_t needed, const CardSpace& space, uint64_t inodes_needed) {
    const bool bytes_short = needed > space.free_bytes;
    const bool inodes_short = space.inodes_counted && inodes_needed > space.free_inodes;
    const std::string counts =
        std::to_string(inodes_needed) + " needed, " + std::to_string(space.free_inodes) + " free";
    if (inodes_short && !bytes_short) return "not enough free inodes on the card: " + counts;
    const std::string bytes = card_space_shortage(needed, space.free_bytes);
    return inodes_short ? bytes + "; not enough free inodes: " + counts : bytes;
}

void card_tree_remove(const std::string& path) {
    // Never through a link, inside the tree or on its way from the device root.
    host::device_remove_tree(path);
}

// Matches by name prefix alone, so it must not run while an update is using its work folder. A
// card that cannot be opened is passed over silently.
void card_work_folders_clear(const std::string& card) {
    DIR* dir = host::device_opendir(card);
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, kWorkPrefix, std::strlen(kWorkPrefix)) == 0)
            stale.push_back(card + "/" + entry->d_name);
    // Names are gathered first and removed only after the listing is closed, so the directory does
    // not change while it is being read.
    closedir(dir);
    for (const std::string& path : stale) {
        std::printf("update: removing %s, left by an update that did not finish\n",
                    shown(path).c_str());
        card_tree_remove(path);
    }
}

std::string card_work_folder_make(const std::string& card) {
    // Any work folder made earlier is gone after this call, so its path must not be used again.
    card_work_folders_clear(card);
    // mkdtemp's name, made through the opener so that no folder on its way is a link.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = card + "/" + kWorkPrefix;
        // The array's size includes the closing NUL; taking 1 off leaves the 62 letters and
        // digits.
        for (int i = 0; i < 6; ++i)
            path += kLetters[pick() % (sizeof kLetters - 1)];
        if (host::device_mkdir(path, 0700) == 0) return path;
        // Only a name already taken is worth another try; any other error would most likely
        // repeat, so it ends the search at once.
        if (errno != EEXIST) return "";
    }
    return "";
}

bool card_stage(int archive_fd, const std::string& work, const ArchiveContents& contents,
                uint64_t needed, const CardSpace& space, std::string* why) {
    const std::string staging = work + "/new";
    // An existing "new" is an error too, so each work folder can be staged into once.
    if (host::device_mkdir(staging, 0700) != 0) {
        *why = "cannot make the staging folder: " + std::string(std::strerror(errno));
        return false;
    }
    bool out_of_space = false;
    if (!archive_unpack_fd(archive_fd, staging, why, &out_of_space)) {
        if (!out_of_space) return false;
        // The card as it is now: when its inodes ran out, they are what it lacks.
        CardSpace now;
        const uint64_t inodes_needed = card_inodes_needed(contents);
        // The card is measured again because `space` dates from before the unpacking. Passing 0 as
        // the bytes needed makes the byte test false, so the text names the inodes alone.
        if (card_space_read(work, &now) && now.inodes_counted && now.free_inodes == 0)
            *why = card_space_shortage(0, now, inodes_needed);
        else
            *why = card_space_shortage(needed, space.free_bytes);
        return false;
    }
    for (const ArchiveMember& member : contents.members)
        if (!staged_member_ok(staging, member, why)) return false;
    return true;
}

// "VERSION", "version.txt" and "Version.1" match; "version2" and "boot/version.txt" do not.
// card_install asks this in both of its passes, so each member is placed in exactly one of them.
bool card_version_file_is(const std::string& member_name) {
    if (member_name.find('/') != std::string::npos) return false;
    std::string lower;
    // tolower is undefined for negative values, which a plain char above 127 may be; hence the
    // cast.
    for (char c : member_name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "version" || lower.rfind("version.", 0) == 0;
}

// Expects card_stage to have succeeded on the same `work` and `contents`. Every failure after the
// aside folder is made calls undo() before returning; the work folder itself is left to the
// caller.
CardInstall card_install(const std::string& card, const std::string& work,
                         const ArchiveContents& contents, int board_version,
                         const std::function<bool()>& members_placed, std::string* why) {
    const std::string staging = work + "/new";
    CardChanges changes(card, work + "/old");
    if (!changes.aside_ready(why)) return CardInstall::Failed;
    firmware_update_step_note("installing");
    const auto place = [&](const ArchiveMember& m) {
        // Parents are made even for members whose folder the archive does not list, or whose
        // folder comes later in it.
        if (!changes.parents(m.name, why)) return false;
        return m.folder ? changes.folder(m.name, why)
                        : changes.replace(staging + "/" + m.name, m.name, why);
    };
    for (const ArchiveMember& member : contents.members) {
        if (card_version_file_is(member.name)) continue;
        if (!place(member)) {
            changes.undo();
            return CardInstall::Failed;
        }
    }
    // An empty function tests false and skips the check. It runs before the boot image choice,
    // while BOOT.BIN is still the one from the archive if it holds one.
    if (members_placed && !members_placed()) {
        changes.undo();
        *why = "the boot files on the card differ in size from the archive's";
        return CardInstall::SizeMismatch;
    }
    if (board_version != 1) {
        const std::string old_image = card + "/BOOT_OLD.BIN";
        const std::string boot_image = card + "/BOOT.BIN";
        struct stat st {};
        const bool have_old = host::device_stat(old_image, &st) == 0;
        // BOOT.BIN is moved aside first, so that undoing the choice finds it again. Without
        // BOOT_OLD.BIN the choice only says so.
        if ((have_old && !changes.aside(boot_image, why)) ||
            boot_old_swap(card, board_version) != 0) {
            changes.undo();
            *why = have_old ? "the boot image choice failed" : "no BOOT_OLD.BIN for this board";
            return CardInstall::SizeMismatch;
        }
        // boot_old_swap did this rename itself, so it is recorded by hand. Undoing then moves
        // BOOT.BIN back to BOOT_OLD.BIN first and after that brings the earlier BOOT.BIN out of
        // the aside folder.
        changes.note_move(old_image, boot_image);
    }
    // Until this pass the card keeps its former version file, so an interruption before it does
    // not announce the new version.
    for (const ArchiveMember& member : contents.members) {
        if (!card_version_file_is(member.name)) continue;
        if (!place(member)) {
            changes.undo();
            return CardInstall::Failed;
        }
    }
    // The files' data was synced in staging; this covers the renames and new folders made since.
    host::exec_argv({"sync"}, host::Sandbox::Run);
    return CardInstall::Done;
}
