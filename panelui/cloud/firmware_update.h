// Firmware update from the update service (HTTPS) or a USB disk: the update information, the
// version compare, the verified download, the checked unpack over the SD card and the boot image
// choice. The roads run on worker threads (or in the fwupdate tool); they never touch the screen:
// each answers a result and the id of the tip text to show, which the caller hands to the main
// thread.
//
// Every archive is first copied (or downloaded) into a work folder the update makes fresh on the
// card, and only that copy is checked and unpacked: a download only over https with status 200,
// ended when it brings no byte for a minute or grows beyond "app_size" (and a hard cap) or the
// card's room; its SHA-256 must equal the information's "sha256" (on a USB disk, the
// "<archive>.sha256" beside it); with an update key set (PEMO_UPDATE_PUBKEY) the detached Ed25519
// signature "<archive>.sig" must verify; the members are checked and unpacked by one reader
// (update_archive.h). The card's room is checked first, the members are staged and verified on the
// card and only then put in place by rename, so that an update that cannot finish leaves the card
// as it was (card_install.h). The work folder is removed afterwards. A failed road answers its
// reason besides the tip ("not enough space on the card: 32 MB needed, 23 MB free").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

constexpr const char* kCardRoot = "/run/media/udisk-mmcblk0p1";
constexpr const char* kUpdateArchiveName = "pemo_xerlo_update.bin";
constexpr const char* kUpdateInfoPath = "/api/no_auth/pemodaxUpdate";
constexpr int kBuiltInMajor = 2;
constexpr int kBuiltInMinor = 39;

// Tip text ids of the update roads.
enum UpdateText : int {
    kTextUpdateFile = 133,
    kTextVersionError = 134,
    kTextLatest = 135,
    kTextNewVersion = 136,
    kTextNoUsbDisk = 144,
    kTextMkdirFailed = 145,
    kTextNoUpdateFile = 146,
    kTextUpdateError = 147,
    kTextUpdateDone = 148,
    kTextSizeMismatch = 149,
    // Not a text of the table: an archive without its digest file beside it, said with its name
    // (update_probe_message).
    kTextNoDigest = 1000,
};
// The English text of an update tip (the tool prints them; the pages take them from the table).
const char* update_text_english(int id);
// One fixed record of the update's tip texts.
struct UpdateTextRecord {
    int id;
    const char* english;
};
// Fills `table` with the addresses of the records of the ten texts the update roads answer
// (UpdateText, kTextUpdateFile to kTextSizeMismatch, in id order).
constexpr int kUpdateAnswerTexts = 10;
void update_answer_records_fill(const UpdateTextRecord* table[kUpdateAnswerTexts]);
// Two operations that do nothing.
void firmware_update_idle_1();
void firmware_update_idle_2();
// What the USB probe's answer tells the user when it is no text of the table (kTextNoDigest:
// "no digest file (<archive>.sha256) beside the archive"); "" for the others.
std::string update_probe_message(int probe, const std::string& archive_name);

struct UpdateInfo {
    std::string download_url;  // up to 255
    std::string version_name;  // up to 31
    int app_size = 0;
    bool need = false;
    std::string update_log;
    std::string update_log_en;
    std::string sha256;  // 64 hex digits, the archive's digest
};

// Reads the "data" object of an update answer; false when the text does not parse or "data" is
// not an object. Members of the wrong type are left out; over-long texts are refused.
bool update_info_parse(const char* text, size_t length, UpdateInfo* info);
// GET of the update information (5 s connect, 10 s total, TLS verified); 0 or -1.
int firmware_info_fetch(UpdateInfo* info);

// The two numbers of "%d.%d" after the last 'V' of a text, each taken modulo 256 (as bytes);
// false when the text has no 'V' or no such pair follows it. Numbers of any length are read
// safely (only their value modulo 256 counts).
bool update_version_parse(const std::string& text, uint8_t* major, uint8_t* minor);

enum class VersionCompare { ParseError, Latest, Newer };
// The text after the last 'V' read as "%d.%d"; newer than 2.39 when major > 2 or 2 and minor >= 40
// (both taken modulo 256).
VersionCompare update_version_compare(const std::string& version_name);

// A URL fit to download from: https, at most 255 characters, no control characters or spaces.
bool update_url_acceptable(const std::string& url);

// The largest archive an update takes, downloaded or copied from a USB disk.
constexpr uint64_t kUpdateMaxArchiveBytes = 512ull << 20;
// What a download may bring: "app_size" when given (and below the cap), else the cap.
uint64_t firmware_download_limit(const UpdateInfo& info);

// Download of the archive into `work_folder` (made by the update, empty) as kUpdateArchiveName,
// created exclusively, with the whole percentages reported (worker thread); verified as the header
// says through the descriptor it was written with. 0 on success, with that descriptor in
// `archive_fd` (the caller unpacks from it and closes it; the name is already removed); -1 after
// deleting whatever was written.
using ProgressFn = std::function<void(int percent)>;
int firmware_download(const UpdateInfo& info, const std::string& work_folder,
                      const ProgressFn& progress, std::string* why, int* archive_fd = nullptr);

// Called with "verified" once an archive's copy passed its checks, before it is unpacked, and with
// "installing" once its members are staged and verified, before the first one is put in place
// (tests change the disk, the work folder and the staged files there).
using UpdateStepFn = std::function<void(const char* step)>;
void firmware_update_step_observer_set(UpdateStepFn observer);
void firmware_update_step_note(const char* step);

// The boot image choice: nothing for board version 1; otherwise BOOT_OLD.BIN replaces BOOT.BIN by
// rename(2). 0 or -1.
int boot_old_swap(const std::string& card_root, int board_version);

// The whole online road after a fetch: room, download, verify, stage, put in place, boot image
// choice. The tip text id: kTextUpdateDone, kTextSizeMismatch or kTextUpdateError; `why` the reason
// of a failure.
int firmware_online_update(const UpdateInfo& info, int board_version, const ProgressFn& progress,
                           std::string* why = nullptr);

// The USB road: disk, archive, the card's room, fresh work folder on the card, the archive (with
// its digest and signature files) copied there, checked, staged, put in place with the size check
// and the boot image choice; the work folder is removed. The tip text id (kTextUpdateDone on
// success); `archive_name` receives the file name found, `why` the reason of a failure.
int firmware_update_usb(int board_version, std::string* archive_name, std::string* why = nullptr);
// The disk and archive look-up of the USB road without changing anything: kTextNoUsbDisk,
// kTextNoUpdateFile, kTextNoDigest (an archive without its digest file: it would only be refused)
// or kTextUpdateFile (with the name).
int firmware_update_usb_probe(std::string* archive_name);
int firmware_update_size_check(const std::string& work_folder, const std::string& card_root);
