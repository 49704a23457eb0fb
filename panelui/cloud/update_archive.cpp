#include "panelui/cloud/update_archive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMaxLongName = 4096;

// A tar number field (octal text, or base-256 for large sizes); false when malformed.
bool tar_number(const uint8_t* field, size_t width, uint64_t* value) {
    *value = 0;
    if (field[0] & 0x80) {  // base-256
        for (size_t i = 1; i < width; ++i) {
            if (*value >> 55) return false;
            *value = (*value << 8) | field[i];
        }
        return true;
    }
    size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (*value >> 60) return false;
        *value = (*value << 3) | static_cast<uint64_t>(field[i] - '0');
    }
    return i == width || field[i] == 0 || field[i] == ' ';
}

std::string field_text(const uint8_t* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n])
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

bool name_safe(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..") return false;
    return true;
}

bool checksum_ok(const uint8_t* header) {
    uint64_t stored = 0;
    if (!tar_number(header + 148, 8, &stored)) return false;
    uint64_t sum = 0;
    for (size_t i = 0; i < kBlock; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : header[i];
    return sum == stored;
}

bool all_zero(const uint8_t* block) {
    for (size_t i = 0; i < kBlock; ++i)
        if (block[i]) return false;
    return true;
}

}  // namespace

bool tar_members_safe(const uint8_t* bytes, size_t length, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    std::string long_name, long_link;
    size_t pos = 0;
    size_t members = 0;
    while (pos + kBlock <= length) {
        const uint8_t* h = bytes + pos;
        if (all_zero(h)) {
            if (members == 0) {
                reason = "empty archive";
                return false;
            }
            return true;
        }
        if (!checksum_ok(h)) {
            reason = "bad header checksum";
            return false;
        }
        uint64_t size = 0;
        if (!tar_number(h + 124, 12, &size) || size > length) {
            reason = "bad member size";
            return false;
        }
        const char type = static_cast<char>(h[156]);
        const size_t data_blocks = static_cast<size_t>((size + kBlock - 1) / kBlock);
        if (pos + kBlock + data_blocks * kBlock > length) {
            reason = "archive cut short";
            return false;
        }
        const uint8_t* data = h + kBlock;
        const size_t data_length = static_cast<size_t>(size);
        if (type == 'L' || type == 'K') {  // GNU long name or link target of the next member
            if (size > kMaxLongName) {
                reason = "long name too long";
                return false;
            }
            (type == 'L' ? long_name : long_link) = field_text(data, data_length);
        } else if (type == 'x' || type == 'g') {
            // pax headers may rename members ("path=", "linkpath="); refuse rather than guess.
            const std::string text(reinterpret_cast<const char*>(data), data_length);
            if (text.find(" path=") != std::string::npos ||
                text.find(" linkpath=") != std::string::npos) {
                reason = "pax renamed member";
                return false;
            }
        } else {
            std::string name = long_name;
            if (name.empty()) {
                name = field_text(h, 100);
                const std::string prefix = field_text(h + 345, 155);
                if (std::memcmp(h + 257, "ustar", 5) == 0 && !prefix.empty())
                    name = prefix + "/" + name;
            }
            const std::string link = long_link.empty() ? field_text(h + 157, 100) : long_link;
            long_name.clear();
            long_link.clear();
            if (!name_safe(name)) {
                reason = "unsafe member name: " + name.substr(0, 200);
                return false;
            }
            if (type == '1' || type == '2') {
                if (!name_safe(link)) {
                    reason = "link leaves the folder: " + name.substr(0, 200);
                    return false;
                }
            } else if (type != '0' && type != '\0' && type != '5' && type != '7') {
                reason = "unsupported member type";
                return false;
            }
            ++members;
        }
        pos += kBlock + data_blocks * kBlock;
    }
    reason = "archive has no end";
    return false;
}

bool tar_file_members_safe(const std::string& path, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = "cannot open archive";
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);
        if (why) *why = "empty archive";
        return false;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        if (why) *why = "cannot map archive";
        return false;
    }
    const bool ok = tar_members_safe(static_cast<const uint8_t*>(map), length, why);
    munmap(map, length);
    return ok;
}

std::string digest_text_read(const std::string& text) {
    if (text.size() < 64) return "";
    std::string digest = text.substr(0, 64);
    for (char& c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (text.size() > 64 && !std::isspace(static_cast<unsigned char>(text[64]))) return "";
    return digest;
}

bool archive_signature_ok(const std::string& archive, const std::string& signature_file,
                          const std::string& public_key_pem_file, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    FILE* key_file = std::fopen(public_key_pem_file.c_str(), "r");
    if (!key_file) {
        reason = "cannot read the update key";
        return false;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(key_file, nullptr, nullptr, nullptr);
    std::fclose(key_file);
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        reason = "update key is not an Ed25519 public key";
        return false;
    }
    std::ifstream sig_in(signature_file, std::ios::binary);
    std::vector<unsigned char> signature((std::istreambuf_iterator<char>(sig_in)),
                                         std::istreambuf_iterator<char>());
    bool ok = false;
    reason = "signature does not verify";
    const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (signature.size() == 64 && fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
        const size_t length = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            ok = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                 EVP_DigestVerify(context, signature.data(), signature.size(),
                                  static_cast<const unsigned char*>(map), length) == 1;
            EVP_MD_CTX_free(context);
            munmap(map, length);
        }
    }
    if (fd >= 0) close(fd);
    EVP_PKEY_free(key);
    if (ok) reason.clear();
    return ok;
}
