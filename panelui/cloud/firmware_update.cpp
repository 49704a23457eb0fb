#include "panelui/cloud/firmware_update.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/sha256.h"
#include "panelui/cloud/update_archive.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

constexpr long kInfoConnectMs = 5000;
constexpr long kInfoTotalMs = 10000;
// A transfer that moves less than 1 byte per second for 30 s has stalled.
constexpr long kStallSeconds = 30;
constexpr size_t kMaxInfoBytes = 65536;
constexpr const char* kUsbDisks[] = {"/run/media/udisk-sda1", "/run/media/udisk-sda",
                                     "/run/media/udisk-sdb", "/run/media/udisk-sdb1"};
constexpr const char* kBootFiles[] = {"BOOT.BIN", "boot.scr", "image.ub", "system.dtb"};

struct TextRow {
    int id;
    const char* english;
};
constexpr TextRow kTexts[] = {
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

size_t write_file(char* bytes, size_t size, size_t count, void* user) {
    return std::fwrite(bytes, size, count, static_cast<FILE*>(user)) * size;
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

// GET of `url` into `path`; true on status 200 and a complete transfer.
bool fetch_to_file(const std::string& url, const std::string& path, const ProgressFn& progress,
                   std::string* why) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *why = "fopen " + path;
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        std::fclose(file);
        *why = "no transfer handle";
        return false;
    }
    Progress p{&progress};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_tls(curl);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_file);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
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
    const bool closed = std::fclose(file) == 0;
    if (rc != CURLE_OK) {
        *why = std::string("transfer failed: ") + curl_easy_strerror(rc);
        return false;
    }
    if (status != 200) {
        *why = "status " + std::to_string(status);
        return false;
    }
    if (!closed) *why = "write failed";
    return closed;
}

// Digest and signature of a local archive; `digest_hex` is what it must hash to.
bool archive_verified(const std::string& archive, const std::string& digest_hex,
                      const std::string& signature, std::string* why) {
    if (digest_hex.size() != 64) {
        *why = "no digest for the archive";
        return false;
    }
    if (cloud::sha256_file_hex(archive) != digest_hex) {
        *why = "digest mismatch";
        return false;
    }
    const std::string& key = cloud_settings().update_pubkey;
    if (!key.empty() && !archive_signature_ok(archive, signature, key, why)) return false;
    return tar_file_members_safe(archive, why);
}

std::string read_small_file(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return "";
    char buffer[256];
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    return std::string(buffer, n);
}

int tar_extract(const std::string& archive, const std::string& folder) {
    return host::exec_argv({"tar", "--no-same-owner", "-xf", archive, "-C", folder},
                           host::Sandbox::Run);
}

}  // namespace

const char* update_text_english(int id) {
    for (const TextRow& row : kTexts)
        if (row.id == id) return row.english;
    return "";
}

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

VersionCompare update_version_compare(const std::string& version_name) {
    const size_t v = version_name.rfind('V');
    int major = 0, minor = 0;
    if (v == std::string::npos ||
        std::sscanf(version_name.c_str() + v + 1, "%d.%d", &major, &minor) != 2) {
        std::printf("parse versionname fail\n");
        return VersionCompare::ParseError;
    }
    major &= 0xFF;
    minor &= 0xFF;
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

int firmware_download(const UpdateInfo& info, const ProgressFn& progress, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    const std::string archive =
        host::device_path(std::string(kCardRoot) + "/" + kUpdateArchiveName);
    const std::string signature = archive + ".sig";
    std::remove(signature.c_str());
    if (!update_url_acceptable(info.download_url)) {
        reason = "download URL refused";
        return -1;
    }
    bool ok = fetch_to_file(info.download_url, archive, progress, &reason);
    if (ok && !cloud_settings().update_pubkey.empty())
        ok = fetch_to_file(info.download_url + ".sig", signature, nullptr, &reason);
    if (ok) ok = archive_verified(archive, info.sha256, signature, &reason);
    std::remove(signature.c_str());
    if (!ok) {
        std::printf("update archive refused: %s\n", reason.c_str());
        std::remove(archive.c_str());
        return -1;
    }
    return 0;
}

int firmware_unpack(const std::string& archive, const std::string& folder) {
    std::string why;
    if (!tar_file_members_safe(archive, &why)) {
        std::printf("update archive refused: %s\n", why.c_str());
        return -1;
    }
    if (tar_extract(archive, folder) != 0) return -1;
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
    std::string why;
    if (firmware_download(info, progress, &why) != 0) return kTextUpdateError;
    const std::string card = host::device_path(kCardRoot);
    const std::string archive = card + "/" + kUpdateArchiveName;
    if (firmware_unpack(archive, card) != 0) return kTextUpdateError;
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
        struct stat st {};
        if (stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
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
    return name.empty() ? kTextNoUpdateFile : kTextUpdateFile;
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

int firmware_update_usb(int board_version, std::string* archive_name) {
    const std::string disk = usb_disk_find();
    if (disk.empty()) return kTextNoUsbDisk;
    const std::string work = disk + "/temp_upgrade";
    if (!exists(work) && mkdir(work.c_str(), 0755) != 0) {
        std::printf("mkdir failed\n");
        return kTextMkdirFailed;
    }
    const std::string name = find_bin(disk);
    if (archive_name) *archive_name = name;
    if (name.empty()) return kTextNoUpdateFile;
    const std::string archive = disk + "/" + name;
    std::string why;
    const std::string digest = digest_text_read(read_small_file(archive + ".sha256"));
    if (!archive_verified(archive, digest, archive + ".sig", &why)) {
        // The disk is the user's: the refused archive stays there, nothing is unpacked.
        std::printf("update archive refused: %s\n", why.c_str());
        return kTextUpdateError;
    }
    const std::string card = host::device_path(kCardRoot);
    if (tar_extract(archive, work) != 0 || tar_extract(archive, card) != 0) return kTextUpdateError;
    host::exec_argv({"sync"}, host::Sandbox::Run);
    if (firmware_update_size_check(work, card) != 0 || boot_old_swap(card, board_version) != 0)
        return kTextSizeMismatch;
    return kTextUpdateDone;
}
