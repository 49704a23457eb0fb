#include "panelui/cloud/firmware_update.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/appliance_story.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "panelui/cloud/card_install.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/sha256.h"
#include "panelui/cloud/update_archive.h"
#include "panelui/runtime/log_text.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

constexpr long kInfoConnectMs = 5000;
constexpr long kInfoTotalMs = 10000;
// A download that brings no byte for a minute has stalled.
constexpr uint64_t kStallMs = 60000;
constexpr size_t kMaxInfoBytes = 65536;
constexpr uint64_t kMaxSignatureBytes = 4096;
constexpr uint64_t kMaxDigestBytes = 256;
// Inodes a road takes on the card before staging: the download's work folder and archive; the USB
// road's work folder and its copies of the archive, its digest and its signature.
constexpr uint64_t kDownloadInodes = 2;
constexpr uint64_t kUsbCopyInodes = 4;
constexpr const char* kUsbDisks[] = {"/run/media/udisk-sda1", "/run/media/udisk-sda",
                                     "/run/media/udisk-sdb", "/run/media/udisk-sdb1"};
constexpr const char* kBootFiles[] = {"BOOT.BIN", "boot.scr", "image.ub", "system.dtb"};

constexpr UpdateTextRecord kTexts[] = {
    {kTextUpdateFile, "Update file:"},
    {kTextVersionError, "Version get error!"},
    {kTextLatest, "Already latest version!"},
    {kTextNewVersion, "New version available"},
    {137, "Connectting to server..."},
    {138, "Getting new version..."},
    {139, "Network is not available!"},
    {140, "Server is unreachable!"},
    {141, "Check new firmware..."},
    {kTextNoUsbDisk, "USB DISK not found!"},
    {kTextMkdirFailed, "Create update directory Failed!"},
    {kTextNoUpdateFile, "No valid update file found!"},
    {kTextUpdateError, "Update error! Check logs"},
    {kTextUpdateDone, "Update successful!Restart the device"},
    {kTextSizeMismatch, "Update error! Size mismatch"},
    {150, "Updating... Please wait a few minutes"},
};

bool exists(const std::string& path) {
    struct stat st {};
    return host::device_stat(path, &st) == 0;
}

void curl_tls(CURL* curl) {
    const CloudSettings& settings = cloud_settings();
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.tls_ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.tls_ca.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

size_t collect(char* bytes, size_t size, size_t count, void* user) {
    auto* text = static_cast<std::string*>(user);
    const size_t length = size * count;
    if (text->size() + length > kMaxInfoBytes) return 0;  // ends the transfer
    text->append(bytes, length);
    return length;
}

// One download into its file: the bounds it must stay within, what it brought and why it ended.
struct Transfer {
    CURL* curl = nullptr;
    FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t limit = 0;    // the most the download may bring
    uint64_t room = 0;     // the card's free bytes when it started
    bool checked = false;  // the status and length were looked at (first body bytes)
    bool refused = false;  // not status 200: its body is no archive
    bool over = false;     // more than `limit`
    bool no_room = false;  // more than the card holds
    uint64_t wanted = 0;   // the bytes that did not fit
    bool stalled = false;
    const ProgressFn* report = nullptr;
    int last_percent = -1;
    curl_off_t last_bytes = -1;
    uint64_t last_change_ms = 0;
};

// The status and announced length, at the first body bytes: only a 200 answer is written, and one
// announced larger than allowed or than the card holds ends at once.
bool transfer_check(Transfer* t) {
    t->checked = true;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        t->refused = true;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<uint64_t>(length) > t->limit) {
        t->over = true;
        return false;
    }
    if (length > 0 && static_cast<uint64_t>(length) > t->room) {
        t->no_room = true;
        t->wanted = static_cast<uint64_t>(length);
        return false;
    }
    return true;
}

size_t write_file(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t->checked && !transfer_check(t)) return 0;  // ends the transfer
    if (length > t->limit - t->written) {
        t->over = true;
        return 0;
    }
    if (length > t->room - t->written) {
        t->no_room = true;
        t->wanted = t->written + length;
        return 0;
    }
    const size_t done = std::fwrite(bytes, 1, length, t->file);
    t->written += done;
    return done;
}

// Progress of the bytes taken into the file (so an error page never shows), and the stall watch:
// no byte for kStallMs ends the transfer.
int progress_cb(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    const uint64_t at = now_ms();
    if (now != t->last_bytes) {
        t->last_bytes = now;
        t->last_change_ms = at;
    } else if (at - t->last_change_ms >= kStallMs) {
        t->stalled = true;
        return 1;  // ends the transfer
    }
    if (total <= 0 || t->written == 0 || !t->report || !*t->report) return 0;
    const int percent = static_cast<int>(t->written * 100 / static_cast<uint64_t>(total));
    if (percent != t->last_percent) {
        t->last_percent = percent;
        (*t->report)(percent);
    }
    return 0;
}

// A new file that did not exist, not a link, open for writing and reading back; nullptr otherwise.
FILE* file_create_exclusive(const std::string& path) {
    const int fd = host::device_open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w+b");
    if (!file) close(fd);
    return file;
}

// Flushes and syncs a file made by file_create_exclusive and closes its stream; the descriptor of
// the same open file when `ok` and the sync succeeded, else -1. What is checked and unpacked later
// is read through this descriptor, never through the name.
int file_finish(FILE* file, bool ok) {
    int error = 0;
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        error = errno;
        ok = false;
    }
    const int fd = ok ? dup(fileno(file)) : -1;
    std::fclose(file);
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    errno = error;  // the caller names a card that ran full
    return fd;
}

// GET of `url` into the new file `path`, at most `limit` bytes and what `room` holds; on status 200
// and a complete transfer the descriptor of the file written, else -1 with the reason.
int fetch_to_file(const std::string& url, const std::string& path, uint64_t limit, uint64_t room,
                  const ProgressFn& progress, std::string* why) {
    Transfer t;
    t.limit = limit;
    t.room = room;
    t.report = &progress;
    t.file = file_create_exclusive(path);
    if (!t.file) {
        *why = "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    t.curl = curl_easy_init();
    if (!t.curl) {
        std::fclose(t.file);
        *why = "no transfer handle";
        return -1;
    }
    t.last_change_ms = now_ms();
    curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
    curl_tls(t.curl);
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_CONNECTTIMEOUT_MS, kInfoConnectMs);
    curl_easy_setopt(t.curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(t.curl, CURLOPT_XFERINFOFUNCTION, progress_cb);
    curl_easy_setopt(t.curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(t.curl);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(t.curl);
    const bool complete = t.checked && !t.refused && rc == CURLE_OK && status == 200;
    const int fd = file_finish(t.file, complete);
    const int finish_errno = errno;
    if (t.stalled) {
        *why = "download stalled: no data for " + std::to_string(kStallMs / 1000) + " s";
    } else if (t.refused || (rc == CURLE_OK && status != 200)) {
        *why = "download refused: HTTP status " + std::to_string(status);
    } else if (t.over) {
        *why = "download larger than " + std::to_string(limit) + " bytes";
    } else if (t.no_room) {
        *why = card_space_shortage(t.wanted, room);
    } else if (rc != CURLE_OK) {
        *why = std::string("download failed: ") + curl_easy_strerror(rc);
    } else if (fd < 0) {
        *why = finish_errno == ENOSPC ? card_space_shortage(t.written, room)
                                      : "write failed: " + std::string(std::strerror(finish_errno));
    }
    return fd;
}

// Up to `limit` bytes of an open file, from offset 0.
std::string fd_read_small(int fd, size_t limit) {
    std::string text(limit, '\0');
    const ssize_t n = fd >= 0 ? pread(fd, &text[0], limit, 0) : -1;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// Copies a regular file (never a link, device or FIFO) of at most `limit` bytes into the new file
// `to`; what the update checks and unpacks is this copy, which nothing else writes, read through
// the descriptor answered (-1 on failure).
int file_copy_bounded(const std::string& from, const std::string& to, uint64_t limit,
                      std::string* why) {
    RegularFileResult refused;
    const int in = regular_file_open(from, limit, &refused);
    if (in < 0) {
        *why = std::string(regular_file_result_text(refused)) + ": " + from;
        return -1;
    }
    FILE* out = file_create_exclusive(to);
    if (!out) {
        close(in);
        *why = "cannot create " + to;
        return -1;
    }
    std::vector<char> buffer(65536);
    uint64_t copied = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = "read failed: " + from;
            ok = false;
            break;
        }
        if (n == 0) break;
        copied += static_cast<uint64_t>(n);
        if (copied > limit) {
            *why = "file larger than " + std::to_string(limit) + " bytes: " + from;
            ok = false;
            break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            *why = "write failed: " + to;
            ok = false;
            break;
        }
    }
    close(in);
    return file_finish(out, ok);
}

// Digest, signature and members of an open archive; `digest_hex` is what it must hash to.
// `contents` gets what the archive holds.
bool archive_verified(int archive_fd, const std::string& digest_hex, const std::string& signature,
                      std::string* why, ArchiveContents* contents) {
    const std::string& key = cloud_settings().update_pubkey;
    if (digest_hex.size() != 64) {
        *why = "no digest for the archive";
    } else if (cloud::sha256_fd_hex(archive_fd) != digest_hex) {
        *why = "digest mismatch";
    } else if ((key.empty() || archive_signature_ok(archive_fd, signature, key, why)) &&
               archive_fd_members_check(archive_fd, why, contents)) {
        return true;
    }
    *why = "archive refused: " + *why;
    return false;
}

UpdateStepFn& step_observer() {
    static UpdateStepFn observer;
    return observer;
}

}  // namespace

void firmware_update_step_note(const char* step) {
    if (step_observer()) step_observer()(step);
}

const char* update_text_english(int id) {
    for (const UpdateTextRecord& row : kTexts)
        if (row.id == id) return row.english;
    return "";
}

void update_answer_records_fill(const UpdateTextRecord* table[kUpdateAnswerTexts]) {
    static constexpr int kAnswers[kUpdateAnswerTexts] = {
        kTextUpdateFile,  kTextVersionError, kTextLatest,      kTextNewVersion, kTextNoUsbDisk,
        kTextMkdirFailed, kTextNoUpdateFile, kTextUpdateError, kTextUpdateDone, kTextSizeMismatch};
    for (int i = 0; i < kUpdateAnswerTexts; ++i) {
        table[i] = nullptr;
        for (const UpdateTextRecord& row : kTexts)
            if (row.id == kAnswers[i]) table[i] = &row;
    }
}

void firmware_update_idle_1() {}

void firmware_update_idle_2() {}

bool update_info_parse(const char* text, size_t length, UpdateInfo* info) {
    if (!text || !info) return false;
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_ParseWithLength(text, length),
                                                         cJSON_Delete);
    if (!root) return false;
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(root.get(), "data");
    if (!cJSON_IsObject(data)) return false;
    struct StringMember {
        const char* name;
        std::string* into;
        size_t limit;
    };
    const StringMember strings[] = {
        {"download_url", &info->download_url, 255},
        {"versionname", &info->version_name, 31},
        {"update_log", &info->update_log, 255},
        {"update_log_en", &info->update_log_en, 255},
        {"sha256", &info->sha256, 64},
    };
    for (const StringMember& m : strings) {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(data, m.name);
        if (cJSON_IsString(item) && item->valuestring && std::strlen(item->valuestring) <= m.limit)
            *m.into = item->valuestring;
    }
    const cJSON* size = cJSON_GetObjectItemCaseSensitive(data, "app_size");
    if (cJSON_IsNumber(size) && size->valuedouble >= 0 && size->valuedouble < 2147483647.0)
        info->app_size = size->valueint;
    const cJSON* need = cJSON_GetObjectItemCaseSensitive(data, "need");
    if (cJSON_IsBool(need)) info->need = cJSON_IsTrue(need);
    info->sha256 = digest_text_read(info->sha256);
    return true;
}

int firmware_info_fetch(UpdateInfo* info) {
    const std::string base = cloud_https_base(cloud_settings().update_host);
    if (base.empty() || !info) return -1;
    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    std::string text;
    const std::string url = base + kUpdateInfoPath;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_tls(curl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &text);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kInfoConnectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kInfoTotalMs);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status != 200) return -1;
    UpdateInfo read;
    if (!update_info_parse(text.data(), text.size(), &read)) return -1;
    *info = read;
    return 0;
}

namespace {

// One "%d" of sscanf (leading blanks, a sign, at least one digit), kept modulo 256 so that no
// length of digits overflows. `p` moves past what was read.
bool decimal_byte_read(const char*& p, uint8_t* value) {
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    unsigned v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        v = (v * 10 + static_cast<unsigned>(*p - '0')) & 0xFF;
    *value = static_cast<uint8_t>(negative ? (256 - v) & 0xFF : v);
    return true;
}

}  // namespace

bool update_version_parse(const std::string& text, uint8_t* major, uint8_t* minor) {
    const size_t v = text.rfind('V');
    if (v == std::string::npos) return false;
    const char* p = text.c_str() + v + 1;
    uint8_t hi = 0, lo = 0;
    if (!decimal_byte_read(p, &hi) || *p++ != '.' || !decimal_byte_read(p, &lo)) return false;
    *major = hi;
    *minor = lo;
    return true;
}

VersionCompare update_version_compare(const std::string& version_name) {
    uint8_t major = 0, minor = 0;
    if (!update_version_parse(version_name, &major, &minor)) {
        std::printf("parse versionname fail\n");
        return VersionCompare::ParseError;
    }
    std::printf("remote_hi:%d , remote_lo:%d\n", major, minor);
    const bool newer = major > kBuiltInMajor || (major == kBuiltInMajor && minor > kBuiltInMinor);
    if (!newer) std::printf("ui already latest\n");
    return newer ? VersionCompare::Newer : VersionCompare::Latest;
}

bool update_url_acceptable(const std::string& url) {
    if (url.size() > 255 || url.rfind("https://", 0) != 0) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    return true;
}

void firmware_update_step_observer_set(UpdateStepFn observer) {
    step_observer() = std::move(observer);
}

uint64_t firmware_download_limit(const UpdateInfo& info) {
    if (info.app_size > 0 && static_cast<uint64_t>(info.app_size) < kUpdateMaxArchiveBytes)
        return static_cast<uint64_t>(info.app_size);
    return kUpdateMaxArchiveBytes;
}

namespace {

// The download road up to a verified archive: its descriptor and what it holds, or -1.
int download_verified(const UpdateInfo& info, const std::string& work_folder, uint64_t room,
                      const ProgressFn& progress, std::string* why, ArchiveContents* contents) {
    const std::string archive = work_folder + "/" + kUpdateArchiveName;
    const std::string signature = archive + ".sig";
    if (!update_url_acceptable(info.download_url)) {
        *why =
            "download URL refused (https only, at most 255 characters, no spaces or "
            "control characters)";
        return -1;
    }
    const uint64_t limit = firmware_download_limit(info);
    int fd = fetch_to_file(info.download_url, archive, limit, room, progress, why);
    bool ok = fd >= 0;
    if (ok && !cloud_settings().update_pubkey.empty()) {
        const int sig_fd = fetch_to_file(info.download_url + ".sig", signature, kMaxSignatureBytes,
                                         room, nullptr, why);
        ok = sig_fd >= 0 &&
             archive_verified(fd, info.sha256, fd_read_small(sig_fd, kMaxSignatureBytes), why,
                              contents);
        if (sig_fd >= 0) close(sig_fd);
    } else if (ok) {
        ok = archive_verified(fd, info.sha256, "", why, contents);
    }
    // Both names lie in the work folder this update made: they are the files written above.
    host::device_remove(signature);
    host::device_remove(archive);
    if (!ok) {
        if (fd >= 0) close(fd);
        return -1;
    }
    firmware_update_step_note("verified");
    return fd;
}

// The size of an open file; 0 when it cannot be read.
uint64_t fd_size(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// From a verified archive on: the room for it and its members checked, staged, put in place.
int archive_install(int archive_fd, uint64_t archive_bytes, const ArchiveContents& contents,
                    const std::string& card, const std::string& work, const CardSpace& space,
                    int board_version, const std::function<bool()>& members_placed,
                    std::string* why) {
    const uint64_t needed = card_space_needed(archive_bytes, contents, space.block);
    // The card as it is now, with the work folder and the archive's copy on it.
    CardSpace now = space;
    card_space_read(work, &now);
    now.free_bytes = space.free_bytes;  // the archive's copy is counted in `needed`
    const uint64_t inodes_needed = card_inodes_needed(contents);
    if (!card_space_enough(now, needed, inodes_needed)) {
        *why = card_space_shortage(needed, now, inodes_needed);
        return kTextUpdateError;
    }
    if (!card_stage(archive_fd, work, contents, needed, space, why)) return kTextUpdateError;
    switch (card_install(card, work, contents, board_version, members_placed, why)) {
        case CardInstall::Done:
            return kTextUpdateDone;
        case CardInstall::SizeMismatch:
            return kTextSizeMismatch;
        default:
            return kTextUpdateError;
    }
}

// The end of a road: the work folder removed and a failure's reason printed (a success has none:
// what a step left there, an optional file that was missing, is no reason).
int road_end(int text, const std::string& work, std::string* why) {
    if (!work.empty()) card_tree_remove(work);
    if (text == kTextUpdateDone)
        why->clear();
    else if (!why->empty())
        std::printf("update failed: %s\n", log_text(why->data(), why->size()).c_str());
    return text;
}

}  // namespace

int firmware_download(const UpdateInfo& info, const std::string& work_folder,
                      const ProgressFn& progress, std::string* why, int* archive_fd) {
    std::string local;
    ArchiveContents contents;
    const int fd =
        download_verified(info, work_folder, UINT64_MAX, progress, why ? why : &local, &contents);
    if (fd < 0) return -1;
    if (archive_fd)
        *archive_fd = fd;
    else
        close(fd);
    return 0;
}

int boot_old_swap(const std::string& card_root, int board_version) {
    if (board_version == 1) return 0;
    const std::string old_image = card_root + "/BOOT_OLD.BIN";
    const std::string boot_image = card_root + "/BOOT.BIN";
    if (!exists(old_image)) {
        std::printf(" BOOT_OLD.bin not exist!!!\r\n");
        return -1;
    }
    // One rename replaces BOOT.BIN: there is always a boot image.
    std::printf(" rename BOOT_OLD.bin = %s ,to = %s\r\n", old_image.c_str(), boot_image.c_str());
    if (host::device_rename(old_image, boot_image) != 0) {
        std::printf("rename BOOT_OLD.bin failed!!!\r\n");
        return -1;
    }
    host::exec_argv({"sync"}, host::Sandbox::Run);
    return 0;
}

namespace {

// One line in the story per update result, as the screen shows it, with a failure's reason.
int update_result_story(const char* road, int text, const std::string& why) {
    std::string line = std::string("firmware update ") + road + ": " + update_text_english(text);
    if (text != kTextUpdateDone && !why.empty()) line += " (" + why + ")";
    story_note(line);  // each update is a request of its own, told every time
    return text;
}

int online_update(const UpdateInfo& info, int board_version, const ProgressFn& progress,
                  std::string& reason) {
    const std::string card = host::device_path(kCardRoot);
    // Stale work folders go first: their room counts as free.
    card_work_folders_clear(card);
    CardSpace space;
    if (!card_space_read(card, &space)) {
        reason = "the card cannot be read: " + card;
        return road_end(kTextUpdateError, "", &reason);
    }
    // An announced size that cannot fit is refused before anything is fetched.
    // The work folder and the archive take an inode each.
    const uint64_t announced = info.app_size > 0 ? static_cast<uint64_t>(info.app_size) : 0;
    if (!card_space_enough(space, announced, kDownloadInodes)) {
        reason = card_space_shortage(announced, space, kDownloadInodes);
        return road_end(kTextUpdateError, "", &reason);
    }
    const std::string work = card_work_folder_make(card);
    if (work.empty()) {
        std::printf("mkdir failed\n");
        reason = "cannot make the work folder on the card: " + std::string(std::strerror(errno));
        return road_end(kTextUpdateError, "", &reason);
    }
    ArchiveContents contents;
    const int archive =
        download_verified(info, work, space.free_bytes, progress, &reason, &contents);
    if (archive < 0) return road_end(kTextUpdateError, work, &reason);
    const int text = archive_install(archive, fd_size(archive), contents, card, work, space,
                                     board_version, nullptr, &reason);
    close(archive);
    return road_end(text, work, &reason);
}

}  // namespace

int firmware_online_update(const UpdateInfo& info, int board_version, const ProgressFn& progress,
                           std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    reason.clear();
    return update_result_story("from the server",
                               online_update(info, board_version, progress, reason), reason);
}

namespace {

std::string usb_disk_find() {
    for (const char* disk : kUsbDisks) {
        const std::string path = host::device_path(disk);
        if (exists(path)) return path;
    }
    return "";
}

std::string find_bin(const std::string& folder) {
    DIR* dir = host::device_opendir(folder);
    if (!dir) {
        std::printf("opendir failed\n");
        return "";
    }
    std::string found;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".bin") != 0) continue;
        // A link, even to a regular file, is no archive of the disk's own.
        if (regular_file_is(folder + "/" + name)) {
            found = name;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

int firmware_update_usb_probe(std::string* archive_name) {
    const std::string disk = usb_disk_find();
    if (disk.empty()) return kTextNoUsbDisk;
    const std::string name = find_bin(disk);
    if (archive_name) *archive_name = name;
    if (name.empty()) return kTextNoUpdateFile;
    // An archive without its digest is refused after its copy: say so before offering it.
    struct stat digest {};
    const std::string digest_path = disk + "/" + name + ".sha256";
    if (host::device_stat(digest_path, &digest) != 0 || !S_ISREG(digest.st_mode))
        return kTextNoDigest;
    return kTextUpdateFile;
}

std::string update_probe_message(int probe, const std::string& archive_name) {
    if (probe != kTextNoDigest) return "";
    return "no digest file (" + archive_name + ".sha256) beside the archive";
}

namespace {

// The size check of the boot files: `work_size` answers the unpacked copy's size of a file (false
// when the unpack holds none, which is skipped), compared with the card's copy.
int boot_sizes_check(const std::function<bool(const char* file, uint64_t* size)>& work_size,
                     const std::string& card_root) {
    for (const char* file : kBootFiles) {
        uint64_t size = 0;
        if (!work_size(file, &size)) {
            std::printf("updage file not exist = %s\n", file);
            continue;
        }
        struct stat card {};
        if (host::device_stat(card_root + "/" + file, &card) != 0 ||
            static_cast<uint64_t>(card.st_size) != size) {
            std::printf("Size mismatch: %s\n", file);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int firmware_update_size_check(const std::string& work_folder, const std::string& card_root) {
    return boot_sizes_check(
        [&](const char* file, uint64_t* size) {
            struct stat work {};
            if (host::device_stat(work_folder + "/" + file, &work) != 0) return false;
            *size = static_cast<uint64_t>(work.st_size);
            return true;
        },
        card_root);
}

namespace {

// What the disk's archive needs on the card, read from the disk before anything is copied: the
// copy of the archive (with its digest and signature files) and its members unpacked. False with
// the reason when the archive cannot be read or the card has not the room.
bool usb_room_check(const std::string& source, const CardSpace& space, std::string* why) {
    RegularFileResult refused;
    uint64_t size = 0;
    const int fd = regular_file_open(source, kUpdateMaxArchiveBytes, &refused, &size);
    if (fd < 0) {
        *why = std::string(regular_file_result_text(refused)) + ": " + source;
        return false;
    }
    ArchiveContents contents;
    const bool readable = archive_fd_members_check(fd, why, &contents);
    close(fd);
    if (!readable) {
        *why = "archive refused: " + *why;
        return false;
    }
    const uint64_t needed =
        card_space_needed(size + kMaxDigestBytes + kMaxSignatureBytes, contents, space.block);
    // The work folder and the three copies besides what staging takes.
    const uint64_t inodes_needed = card_inodes_needed(contents) + kUsbCopyInodes;
    if (card_space_enough(space, needed, inodes_needed)) return true;
    *why = card_space_shortage(needed, space, inodes_needed);
    return false;
}

// The USB road from the fresh work folder on: copy, verify, stage, put in place with the size
// check between the members and the boot image choice.
int usb_update_in(const std::string& source, const std::string& work, const std::string& card,
                  const CardSpace& space, int board_version, std::string* why) {
    // The three copies are read through the descriptors the copies answer: a file renamed over a
    // name in the work folder afterwards is never what is verified or unpacked.
    const int archive =
        file_copy_bounded(source, work + "/update.bin", kUpdateMaxArchiveBytes, why);
    // A missing digest or signature beside the archive is refused by the checks below.
    int digest = -1, signature = -1;
    if (archive >= 0) {
        digest = file_copy_bounded(source + ".sha256", work + "/update.bin.sha256", kMaxDigestBytes,
                                   why);
        signature =
            file_copy_bounded(source + ".sig", work + "/update.bin.sig", kMaxSignatureBytes, why);
    }
    ArchiveContents contents;
    const bool ok =
        archive >= 0 &&
        archive_verified(archive, digest_text_read(fd_read_small(digest, kMaxDigestBytes)),
                         fd_read_small(signature, kMaxSignatureBytes), why, &contents);
    for (int fd : {digest, signature})
        if (fd >= 0) close(fd);
    if (!ok) {
        // The disk is the user's: the refused archive stays there, nothing is unpacked.
        if (archive >= 0) close(archive);
        return kTextUpdateError;
    }
    firmware_update_step_note("verified");
    // The boot files now on the card against the archive's.
    const auto placed = [&contents, &card] {
        return boot_sizes_check(
                   [&contents](const char* file, uint64_t* size) {
                       for (const ArchiveMember& m : contents.members)
                           if (!m.folder && m.name == file) {
                               *size = m.size;
                               return true;
                           }
                       return false;
                   },
                   card) == 0;
    };
    const int text =
        archive_install(archive, fd_size(archive) + kMaxDigestBytes + kMaxSignatureBytes, contents,
                        card, work, space, board_version, placed, why);
    close(archive);
    return text;
}

}  // namespace

namespace {

int usb_update(int board_version, std::string* archive_name, std::string& reason) {
    const std::string disk = usb_disk_find();
    if (disk.empty()) return kTextNoUsbDisk;
    const std::string name = find_bin(disk);
    if (archive_name) *archive_name = name;
    if (name.empty()) return kTextNoUpdateFile;
    // The work folder is made fresh on the card: nothing on the disk (a planted link, a file
    // changed later) reaches what is checked and unpacked. Stale ones go first: their room counts
    // as free.
    const std::string card = host::device_path(kCardRoot);
    card_work_folders_clear(card);
    CardSpace space;
    if (!card_space_read(card, &space)) {
        std::printf("mkdir failed\n");
        reason = "the card cannot be read: " + card;
        return road_end(kTextMkdirFailed, "", &reason);
    }
    if (!usb_room_check(disk + "/" + name, space, &reason))
        return road_end(kTextUpdateError, "", &reason);
    const std::string work = card_work_folder_make(card);
    if (work.empty()) {
        std::printf("mkdir failed\n");
        reason = "cannot make the work folder on the card: " + std::string(std::strerror(errno));
        return road_end(kTextMkdirFailed, "", &reason);
    }
    const int text = usb_update_in(disk + "/" + name, work, card, space, board_version, &reason);
    return road_end(text, work, &reason);
}

}  // namespace

int firmware_update_usb(int board_version, std::string* archive_name, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    reason.clear();
    return update_result_story("from the USB disk", usb_update(board_version, archive_name, reason),
                               reason);
}
