// An update put onto the SD card so that one that cannot finish changes nothing there.
//
// The card's room is measured before anything is written; the verified archive is unpacked into a
// staging folder inside the update's work folder on the card ("<card>/.update-XXXXXX/new") and
// every staged file is checked against the archive and synced; only then is each one put in place
// by rename(2), the file it replaces moved aside into the work folder first, and the version file
// (a top-level "version" or "version.<ext>", any case) last, so that a card naming the new version
// holds all of it. A failure at any step puts every moved file back and removes the work folder:
// the card holds what it held before. Work folders an interrupted update left (a power cut) are
// removed at the start of the next one. Any thread; one update at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panelui/cloud/update_archive.h"

// The card's free bytes (for an unprivileged writer) and its allocation block; its free inodes
// (each file and folder takes one) where its file system counts them.
struct CardSpace {
    uint64_t free_bytes = 0;
    uint64_t block = 4096;
    bool inodes_counted = false;
    uint64_t free_inodes = 0;
};
bool card_space_read(const std::string& card, CardSpace* space);
// What an update takes on the card at its peak: `archive_bytes` (the archive's copy and the files
// that come with it) and every member staged, each file rounded up to whole blocks and one block
// more per member for its entry.
uint64_t card_space_needed(uint64_t archive_bytes, const ArchiveContents& contents, uint64_t block);
// The inodes staging and putting the archive's members in place takes: the staging and aside
// folders, each member and each folder a member names without listing it.
uint64_t card_inodes_needed(const ArchiveContents& contents);
// Whether the card has the bytes and the inodes (where counted) an update needs.
bool card_space_enough(const CardSpace& space, uint64_t needed, uint64_t inodes_needed);
// "not enough space on the card: N MB needed, M MB free" (needed rounded up, free down).
std::string card_space_shortage(uint64_t needed, uint64_t free_bytes);
// What the card lacks: the bytes as above, "not enough free inodes on the card: N needed, M free"
// when its inodes are short, "<the bytes' text>; not enough free inodes: N needed, M free" when
// both are; the bytes' text when neither is (the card filled after it was measured).
std::string card_space_shortage(uint64_t needed, const CardSpace& space, uint64_t inodes_needed);

// Removes the work folders an interrupted update left on the card (without following a link in
// them).
void card_work_folders_clear(const std::string& card);
// A fresh private work folder on the card (after clearing stale ones); "" when it cannot be made.
std::string card_work_folder_make(const std::string& card);
// Removes a folder tree without following a link in it.
void card_tree_remove(const std::string& path);

// Unpacks the verified archive into "<work>/new" and checks what landed: every member of
// `contents` there with its kind and size, each file synced. `needed` and `space` name the
// shortage when the card fills meanwhile (its inodes when those are what ran out). False with the
// reason otherwise.
bool card_stage(int archive_fd, const std::string& work, const ArchiveContents& contents,
                uint64_t needed, const CardSpace& space, std::string* why);

enum class CardInstall { Done, SizeMismatch, Failed };
// Puts the staged members in place, in archive order with the version file last; between them
// `members_placed` (the road's check of what is now on the card; may be empty) and the boot image
// choice of `board_version` (every version but 1 moves BOOT_OLD.BIN onto BOOT.BIN). Either
// failing gives SizeMismatch, a rename that fails Failed with the reason; in both cases every
// change is undone first.
CardInstall card_install(const std::string& card, const std::string& work,
                         const ArchiveContents& contents, int board_version,
                         const std::function<bool()>& members_placed, std::string* why);

// True for the member that states the installed version (placed last).
bool card_version_file_is(const std::string& member_name);
