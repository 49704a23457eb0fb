/*
 * Decides whether an update archive may be unpacked, unpacks it, and reads its digest text and
 * signature. The public checks bring memory, a path or a descriptor to one member walk,
 * members_check, which applies member_acceptable to each header and reads the data through.
 * Unpacking runs that walk first and then a second one over the same descriptor, which repeats the
 * header rules and writes to disk. The signature check stands apart: neither unpack call runs it,
 * so a caller that needs it makes that call itself, on the same descriptor.
 */
#include "panelui/cloud/update_archive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/regular_file.h"
#include "platform/device_open.h"

namespace {

constexpr size_t kReadBlock = 65536;
constexpr size_t kMaxName = 4096;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// A reader of tar in its ustar, pax and GNU forms, plain or compressed as tar itself accepts.
Reader reader_new() {
    Reader reader(archive_read_new(), archive_read_free);
    if (!reader) return reader;
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_bzip2(reader.get());
    archive_read_support_filter_xz(reader.get());
    return reader;
}

bool name_safe(const std::string& name) {
    if (name.empty() || name.size() > kMaxName || name[0] == '/') return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    // Parts between slashes are compared whole: "a/../b" is refused, "a..b" passes. A name ending
    // in '/' gives one last empty part, which passes too.
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        if (name.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
        start = slash + 1;
    }
    return true;
}

// A member name as a log line may show it: at most 200 bytes, every byte outside printable ASCII
// and the backslash as \xHH, so a name can neither steer the terminal nor forge a line.
std::string name_escaped(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < name.size() && i < 200; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// One member's header against the rules; adds its size to `total`.
bool member_acceptable(archive_entry* entry, uint64_t* total, std::string* why) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    if (!name_safe(name)) {
        *why = "unsafe member name: " + name_escaped(name);
        return false;
    }
    const mode_t type = archive_entry_filetype(entry);
    // A hard link in tar can carry the type of a regular file, so the link fields are looked at
    // before the type.
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK) {
        *why = "link member: " + name_escaped(name);
        return false;
    }
    if (type != AE_IFREG && type != AE_IFDIR) {
        *why = "unsupported member type: " + name_escaped(name);
        return false;
    }
    if (archive_entry_sparse_count(entry) > 0) {
        *why = "sparse member: " + name_escaped(name);
        return false;
    }
    const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    // The total is at most the limit whenever this runs, so the subtraction cannot wrap, and
    // comparing against what is left avoids an overflowing sum: with 1 GiB - 10 taken, a size of
    // 11 is refused.
    if (size < 0 || static_cast<uint64_t>(size) > kUpdateMaxUnpackedBytes - *total) {
        *why = "archive unpacks to more than allowed";
        return false;
    }
    *total += static_cast<uint64_t>(size);
    return true;
}

// Notes a member in what the archive holds: a name met again keeps its first place and takes the
// later member's kind and size, as the unpack leaves the later one.
void contents_note(ArchiveContents* contents, std::map<std::string, size_t>* index,
                   archive_entry* entry) {
    const std::string name = archive_name_normalised(archive_entry_pathname(entry));
    // The archive's root, such as "./", normalises to an empty name and is not listed, though
    // members_check still counts it as a member.
    if (name.empty()) return;
    ArchiveMember member;
    member.name = name;
    member.folder = archive_entry_filetype(entry) == AE_IFDIR;
    member.size = member.folder || !archive_entry_size_is_set(entry)
                      ? 0
                      : static_cast<uint64_t>(archive_entry_size(entry));
    const auto found = index->find(name);
    if (found == index->end()) {
        index->emplace(name, contents->members.size());
        contents->members.push_back(member);
    } else {
        // The replaced size leaves the total before the new one joins: "a" with 10 bytes, then
        // "./a" with 4, ends as one member and a total of 4. The running total in
        // member_acceptable counts both, 14.
        contents->total -= contents->members[found->second].size;
        contents->members[found->second] = member;
    }
    contents->total += member.size;
}

// Reads the opened archive to its end, checking every member and reading every data byte.
bool members_check(archive* reader, std::string* why, ArchiveContents* contents) {
    uint64_t total = 0;
    uint64_t members = 0;
    std::vector<char> block(kReadBlock);
    std::map<std::string, size_t> index;
    // Filled as the walk goes, so after a refusal it may hold only part of the archive; use it
    // only when the answer is true.
    if (contents) *contents = ArchiveContents{};
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader, &entry);
        if (rc == ARCHIVE_EOF) break;
        // Warnings count as failures too: anything but a plain OK ends the walk.
        if (rc != ARCHIVE_OK) {
            const char* text = archive_error_string(reader);
            *why = std::string("archive unreadable: ") + (text ? text : "format error");
            return false;
        }
        // The count bounds the work on a flood of empty members, which the size limit would not
        // stop.
        if (++members > kUpdateMaxMembers) {
            *why = "too many members";
            return false;
        }
        if (!member_acceptable(entry, &total, why)) return false;
        if (contents) contents_note(contents, &index, entry);
        la_ssize_t n;
        // The data is thrown away; reading it brings damage in the compressed stream to light
        // before anything is written.
        while ((n = archive_read_data(reader, block.data(), block.size())) > 0) {
        }
        if (n < 0) {
            *why = "member data unreadable";
            return false;
        }
    }
    if (members == 0) {
        *why = "empty archive";
        return false;
    }
    return true;
}

// Opens an archive that is a regular file, without following a link; -1 otherwise.
int archive_open(const std::string& path) {
    return regular_file_open(path, UINT64_MAX, nullptr);
}

bool file_members_check(int fd, std::string* why, ArchiveContents* contents) {
    Reader reader = reader_new();
    // libarchive reads from the descriptor's current offset, so it is wound back first. On return
    // the offset has moved, and the descriptor stays open for its owner.
    if (!reader || lseek(fd, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(reader.get(), fd, kReadBlock) != ARCHIVE_OK) {
        *why = "archive unreadable";
        return false;
    }
    return members_check(reader.get(), why, contents);
}

// The reason of a failed write, and whether it was the file system running full.
void write_failure(archive* writer, const char* what, std::string* why, bool* out_of_space) {
    const char* text = archive_error_string(writer);
    *why = std::string("unpack failed: ") + (text ? text : what);
    // The flag is only raised here, never lowered, so the caller must start it at false.
    if (out_of_space && archive_errno(writer) == ENOSPC) *out_of_space = true;
}

bool copy_data(archive* reader, archive* writer, std::string* why, bool* out_of_space) {
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int rc = archive_read_data_block(reader, &buffer, &size, &offset);
        if (rc == ARCHIVE_EOF) return true;
        if (rc != ARCHIVE_OK ||
            archive_write_data_block(writer, buffer, size, offset) != ARCHIVE_OK) {
            write_failure(writer, "read error", why, out_of_space);
            return false;
        }
    }
}

// Meant to run after file_members_check on the same descriptor. A failure part-way does not remove
// the members already written.
bool members_unpack(int fd, const std::string& folder, std::string* why, bool* out_of_space) {
    Reader reader = reader_new();
    Writer writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer || lseek(fd, 0, SEEK_SET) != 0 ||
        archive_read_open_fd(reader.get(), fd, kReadBlock) != ARCHIVE_OK) {
        *why = "archive unreadable";
        return false;
    }
    // Never through a link on the target, never above it; each file replaced by a rename. (The
    // names were checked relative above and are joined to the absolute target folder here.)
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                          ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SAFE_WRITES);
    uint64_t total = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(reader.get(), &entry);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK) {
            *why = "archive unreadable";
            return false;
        }
        if (!member_acceptable(entry, &total, why)) return false;
        const std::string target = folder + "/" + archive_entry_pathname(entry);
        archive_entry_set_pathname(entry, target.c_str());
        // The mask drops setuid, setgid, sticky and write access for group and others: 04777
        // becomes 0755, 0666 becomes 0644.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            write_failure(writer.get(), "header", why, out_of_space);
            return false;
        }
        // Folders and empty files have no data to copy; the header and finish calls are enough for
        // them.
        if (archive_entry_size(entry) > 0 &&
            !copy_data(reader.get(), writer.get(), why, out_of_space))
            return false;
        // With safe writes the finished file takes its final name here, so an error at this point
        // means the member is not in place.
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            write_failure(writer.get(), "finish", why, out_of_space);
            return false;
        }
    }
    // Closing applies what libarchive puts off to the end, such as folder times, so success is
    // known only after it.
    if (archive_write_close(writer.get()) == ARCHIVE_OK) return true;
    write_failure(writer.get(), "close", why, out_of_space);
    return false;
}

}  // namespace

std::string archive_name_normalised(const std::string& name) {
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const std::string part = name.substr(start, slash - start);
        // The slash goes in only ahead of a later kept part, so neither a leading nor a trailing
        // one can appear. A ".." part is kept as it is; name_safe is what refuses those.
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = slash + 1;
    }
    return out;
}

bool archive_members_check(const uint8_t* bytes, size_t length, std::string* why,
                           ArchiveContents* contents) {
    std::string local;
    std::string& reason = why ? *why : local;
    if (!bytes || length == 0) {
        reason = "empty archive";
        return false;
    }
    Reader reader = reader_new();
    if (!reader || archive_read_open_memory(reader.get(), bytes, length) != ARCHIVE_OK) {
        reason = "archive unreadable";
        return false;
    }
    return members_check(reader.get(), &reason, contents);
}

bool archive_file_members_check(const std::string& path, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    const int fd = archive_open(path);
    if (fd < 0) {
        reason = "cannot open archive";
        return false;
    }
    const bool ok = file_members_check(fd, &reason, nullptr);
    close(fd);
    return ok;
}

bool archive_fd_members_check(int fd, std::string* why, ArchiveContents* contents) {
    std::string local;
    return file_members_check(fd, why ? why : &local, contents);
}

bool archive_unpack(const std::string& path, const std::string& folder, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    const int fd = archive_open(path);
    if (fd < 0) {
        reason = "cannot open archive";
        return false;
    }
    // Check and unpack share this one descriptor, which is closed here whatever the outcome.
    const bool ok = archive_unpack_fd(fd, folder, &reason);
    close(fd);
    return ok;
}

bool archive_unpack_fd(int fd, const std::string& folder, std::string* why, bool* out_of_space) {
    std::string local;
    std::string& reason = why ? *why : local;
    // Both passes read the one open file from its start: the check sees the bytes the unpack
    // writes.
    return file_members_check(fd, &reason, nullptr) &&
           members_unpack(fd, folder, &reason, out_of_space);
}

std::string digest_text_read(const std::string& text) {
    if (text.size() < 64) return "";
    std::string digest = text.substr(0, 64);
    for (char& c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The digest may end the text or be followed by whitespace; a 65th hexadecimal digit, as in a
    // longer hash, makes the whole text invalid.
    if (text.size() > 64 && !std::isspace(static_cast<unsigned char>(text[64]))) return "";
    return digest;
}

bool archive_signature_ok(int archive_fd, const std::string& signature,
                          const std::string& public_key_pem_file, std::string* why) {
    std::string local;
    std::string& reason = why ? *why : local;
    FILE* key_file = host::device_fopen(public_key_pem_file, "r");
    if (!key_file) {
        reason = "cannot read the update key";
        return false;
    }
    EVP_PKEY* key = PEM_read_PUBKEY(key_file, nullptr, nullptr, nullptr);
    std::fclose(key_file);
    // The type test keeps a PEM key of another algorithm from being used. EVP_PKEY_free accepts
    // null, which covers a file that did not parse.
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        reason = "update key is not an Ed25519 public key";
        return false;
    }
    bool ok = false;
    // The failure text is set up front and cleared only on success, so each failing step below
    // leaves a reason without setting one.
    reason = "signature does not verify";
    struct stat st {};
    // An Ed25519 signature is always 64 bytes, and mmap refuses a length of 0, so both are ruled
    // out first.
    if (signature.size() == 64 && archive_fd >= 0 && fstat(archive_fd, &st) == 0 &&
        st.st_size > 0) {
        const size_t length = static_cast<size_t>(st.st_size);
        // OpenSSL verifies Ed25519 in one call over the whole message, so the archive is mapped as
        // one range rather than fed in pieces; the mapping starts at 0 whatever the descriptor's
        // offset.
        void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, archive_fd, 0);
        if (map != MAP_FAILED) {
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            // The digest argument must be null for Ed25519, which does its own hashing.
            // EVP_DigestVerify answers 1 only for a match and 0 or another value otherwise, hence
            // the test for exactly 1.
            ok = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                 EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                                  signature.size(), static_cast<const unsigned char*>(map),
                                  length) == 1;
            EVP_MD_CTX_free(context);
            munmap(map, length);
        }
    }
    EVP_PKEY_free(key);
    if (ok) reason.clear();
    return ok;
}
