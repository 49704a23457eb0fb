#include "panelui/cloud/firmware_update.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/regular_file.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/sha256.h"
#include "panelui/cloud/update_archive.h"
#include "panelui/runtime/log_text.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

constexpr long kInfoConnectMs = 5000;
constexpr long kInfoTotalMs = 10000;
// A transfer that moves less than 1 byte per second for 30 s has stalled.
constexpr long kStallSeconds = 30;
constexpr size_t kMaxInfoBytes = 65536;
constexpr uint64_t kMaxSignatureBytes = 4096;
constexpr uint64_t kMaxDigestBytes = 256;
// Work folders on the card: "<card>/.update-XXXXXX", made fresh for each update and removed after.
constexpr const char* kWorkPrefix = ".update-";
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
    return stat(path.c_str(), &st) == 0;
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

// The download's file with its bound: the transfer ends when more than `limit` bytes come.
struct Sink {
    FILE* file = nullptr;
    uint64_t written = 0;
    uint64_t limit = 0;
    bool over = false;
};

size_t write_file(char* bytes, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    if (length > sink->limit - sink->written) {
        sink->over = true;
        return 0;  // ends the transfer
    }
    const size_t done = std::fwrite(bytes, 1, length, sink->file);
    sink->written += done;
    return done;
}

struct Progress {
    const ProgressFn* report;
    int last = -1;
};

int progress_cb(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* p = static_cast<Progress*>(user);
    if (total <= 0) return 0;
    const int percent = static_cast<int>(now * 100 / total);
    if (percent != p->last) {
        p->last = percent;
        if (*p->report) (*p->report)(percent);
    }
    return 0;
}

// A new file that did not exist, not a link, open for writing and reading back; nullptr otherwise.
FILE* file_create_exclusive(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w+b");
    if (!file) close(fd);
    return file;
}

// Flushes and syncs a file made by file_create_exclusive and closes its stream; the descriptor of
// the same open file when `ok` and the sync succeeded, else -1. What is checked and unpacked later
// is read through this descriptor, never through the name.
int file_finish(FILE* file, bool ok) {
    ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && ok;
    const int fd = ok ? dup(fileno(file)) : -1;
    std::fclose(file);
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// GET of `url` into the new file `path`, at most `limit` bytes; on status 200 and a complete
// transfer the descriptor of the file written, else -1.
int fetch_to_file(const std::string& url, const std::string& path, uint64_t limit,
                  const ProgressFn& progress, std::string* why) {
    Sink sink;
    sink.limit = limit;
    sink.file = file_create_exclusive(path);
    if (!sink.file) {
        *why = "cannot create " + path + ": " + std::strerror(errno);
        return -1;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(sink.file);
        *why = "no transfer handle";
        return -1;
    }
    Progress p{&progress};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_tls(curl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kInfoConnectMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_cb);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &p);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    const bool complete = !sink.over && rc == CURLE_OK && status == 200;
    const int fd = file_finish(sink.file, complete);
    if (sink.over || rc == CURLE_FILESIZE_EXCEEDED) {
        *why = "download larger than " + std::to_string(limit) + " bytes";
    } else if (rc != CURLE_OK) {
        *why = std::string("transfer failed: ") + curl_easy_strerror(rc);
    } else if (status != 200) {
        *why = "status " + std::to_string(status);
    } else if (fd < 0) {
        *why = "write failed";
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

int tree_entry_remove(const char* path, const struct stat*, int flag, struct FTW*) {
    if (flag == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;  // go on with the rest
}

// Removes a folder tree without following a link in it.
void tree_remove(const std::string& path) {
    nftw(path.c_str(), tree_entry_remove, 16, FTW_DEPTH | FTW_PHYS);
}

// Removes the work folders an interrupted update left on the card, then makes a fresh one.
std::string work_folder_make(const std::string& card) {
    if (DIR* dir = opendir(card.c_str())) {
        std::vector<std::string> stale;
        while (dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, kWorkPrefix, std::strlen(kWorkPrefix)) == 0)
                stale.push_back(card + "/" + entry->d_name);
        closedir(dir);
        for (const std::string& path : stale)
            tree_remove(path);
    }
    std::string templ = card + "/" + kWorkPrefix + "XXXXXX";
    if (!mkdtemp(&templ[0])) return "";
    return templ;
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
bool archive_verified(int archive_fd, const std::string& digest_hex, const std::string& signature,
                      std::string* why) {
    if (digest_hex.size() != 64) {
        *why = "no digest for the archive";
        return false;
    }
    if (cloud::sha256_fd_hex(archive_fd) != digest_hex) {
        *why = "digest mismatch";
        return false;
    }
    const std::string& key = cloud_settings().update_pubkey;
    if (!key.empty() && !archive_signature_ok(archive_fd, signature, key, why)) return false;
    return archive_fd_members_check(archive_fd, why);
}

UpdateStepFn& step_observer() {
    static UpdateStepFn observer;
    return observer;
}

void step_note(const char* step) {
    if (step_observer()) step_observer()(step);
}

}  // namespace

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

int firmware_download(const UpdateInfo& info, const std::string& work_folder,
                      const ProgressFn& progress, std::string* why, int* archive_fd) {
    std::string local;
    std::string& reason = why ? *why : local;
    const std::string archive = work_folder + "/" + kUpdateArchiveName;
    const std::string signature = archive + ".sig";
    if (!update_url_acceptable(info.download_url)) {
        reason =
            "download URL refused (https only, at most 255 characters, no spaces or "
            "control characters)";
        std::printf("update archive refused: %s\n", reason.c_str());
        return -1;
    }
    int fd =
        fetch_to_file(info.download_url, archive, firmware_download_limit(info), progress, &reason);
    bool ok = fd >= 0;
    if (ok && !cloud_settings().update_pubkey.empty()) {
        const int sig_fd = fetch_to_file(info.download_url + ".sig", signature, kMaxSignatureBytes,
                                         nullptr, &reason);
        ok = sig_fd >= 0 &&
             archive_verified(fd, info.sha256, fd_read_small(sig_fd, kMaxSignatureBytes), &reason);
        if (sig_fd >= 0) close(sig_fd);
    } else if (ok) {
        ok = archive_verified(fd, info.sha256, "", &reason);
    }
    // Both names lie in the work folder this update made: they are the files written above.
    unlink(signature.c_str());
    unlink(archive.c_str());
    if (!ok) {
        std::printf("update archive refused: %s\n", reason.c_str());
        if (fd >= 0) close(fd);
        return -1;
    }
    step_note("verified");
    if (archive_fd)
        *archive_fd = fd;
    else
        close(fd);
    return 0;
}

int firmware_unpack(int archive_fd, const std::string& folder) {
    std::string why;
    if (!archive_unpack_fd(archive_fd, folder, &why)) {
        std::printf("update archive refused: %s\n", log_text(why.data(), why.size()).c_str());
        return -1;
    }
    host::exec_argv({"sync"}, host::Sandbox::Run);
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
    if (std::rename(old_image.c_str(), boot_image.c_str()) != 0) {
        std::printf("rename BOOT_OLD.bin failed!!!\r\n");
        return -1;
    }
    host::exec_argv({"sync"}, host::Sandbox::Run);
    return 0;
}

int firmware_online_update(const UpdateInfo& info, int board_version, const ProgressFn& progress) {
    const std::string card = host::device_path(kCardRoot);
    const std::string work = work_folder_make(card);
    if (work.empty()) {
        std::printf("mkdir failed\n");
        return kTextUpdateError;
    }
    std::string why;
    int archive = -1;
    const bool ok = firmware_download(info, work, progress, &why, &archive) == 0 &&
                    firmware_unpack(archive, card) == 0;
    if (archive >= 0) close(archive);
    tree_remove(work);
    if (!ok) return kTextUpdateError;
    return boot_old_swap(card, board_version) == 0 ? kTextUpdateDone : kTextSizeMismatch;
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
    DIR* dir = opendir(folder.c_str());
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
    if (lstat(digest_path.c_str(), &digest) != 0 || !S_ISREG(digest.st_mode)) return kTextNoDigest;
    return kTextUpdateFile;
}

std::string update_probe_message(int probe, const std::string& archive_name) {
    if (probe != kTextNoDigest) return "";
    return "no digest file (" + archive_name + ".sha256) beside the archive";
}

int firmware_update_size_check(const std::string& work_folder, const std::string& card_root) {
    for (const char* file : kBootFiles) {
        struct stat work {
        }, card{};
        if (stat((work_folder + "/" + file).c_str(), &work) != 0) {
            std::printf("updage file not exist = %s\n", file);
            continue;
        }
        if (stat((card_root + "/" + file).c_str(), &card) != 0 || card.st_size != work.st_size) {
            std::printf("Size mismatch: %s\n", file);
            return -1;
        }
    }
    return 0;
}

namespace {

// The USB road from the fresh work folder on: copy, verify, unpack the copy into the work folder
// and over the card, size check, boot image choice.
int usb_update_in(const std::string& disk, const std::string& work, const std::string& card,
                  int board_version, std::string* archive_name) {
    const std::string name = find_bin(disk);
    if (archive_name) *archive_name = name;
    if (name.empty()) return kTextNoUpdateFile;
    const std::string source = disk + "/" + name;
    std::string why;
    // The three copies are read through the descriptors the copies answer: a file renamed over a
    // name in the work folder afterwards is never what is verified or unpacked.
    const int archive =
        file_copy_bounded(source, work + "/update.bin", kUpdateMaxArchiveBytes, &why);
    // A missing digest or signature beside the archive is refused by the checks below.
    int digest = -1, signature = -1;
    if (archive >= 0) {
        digest = file_copy_bounded(source + ".sha256", work + "/update.bin.sha256", kMaxDigestBytes,
                                   &why);
        signature =
            file_copy_bounded(source + ".sig", work + "/update.bin.sig", kMaxSignatureBytes, &why);
    }
    const bool ok =
        archive >= 0 &&
        archive_verified(archive, digest_text_read(fd_read_small(digest, kMaxDigestBytes)),
                         fd_read_small(signature, kMaxSignatureBytes), &why);
    for (int fd : {digest, signature})
        if (fd >= 0) close(fd);
    if (!ok) {
        // The disk is the user's: the refused archive stays there, nothing is unpacked.
        std::printf("update archive refused: %s\n", log_text(why.data(), why.size()).c_str());
        if (archive >= 0) close(archive);
        return kTextUpdateError;
    }
    step_note("verified");
    const std::string unpacked = work + "/unpacked";
    const bool unpacked_ok = mkdir(unpacked.c_str(), 0700) == 0 &&
                             firmware_unpack(archive, unpacked) == 0 &&
                             firmware_unpack(archive, card) == 0;
    close(archive);
    if (!unpacked_ok) return kTextUpdateError;
    if (firmware_update_size_check(unpacked, card) != 0 || boot_old_swap(card, board_version) != 0)
        return kTextSizeMismatch;
    return kTextUpdateDone;
}

}  // namespace

int firmware_update_usb(int board_version, std::string* archive_name) {
    const std::string disk = usb_disk_find();
    if (disk.empty()) return kTextNoUsbDisk;
    // The work folder is made fresh on the card: nothing on the disk (a planted link, a file
    // changed later) reaches what is checked and unpacked.
    const std::string card = host::device_path(kCardRoot);
    const std::string work = work_folder_make(card);
    if (work.empty()) {
        std::printf("mkdir failed\n");
        return kTextMkdirFailed;
    }
    const int text = usb_update_in(disk, work, card, board_version, archive_name);
    tree_remove(work);
    return text;
}
