// Checks and unpack of an update archive, both through one reader (libarchive), so what is
// checked is exactly what is written: every member must be a regular file or a folder with a
// relative name without "..", the members together stay below a size bound, and the archive must
// read to its end without a fault. Links, devices, FIFOs and sparse members are refused. Also the
// digest text and the Ed25519 signature of an archive. Outside input: every reader is bounded.
// Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most an update may unpack, all members together.
constexpr uint64_t kUpdateMaxUnpackedBytes = 1ull << 30;
constexpr uint64_t kUpdateMaxMembers = 65536;

// What an archive holds, in archive order: each name once (its last member counts, as it does when
// unpacked), normalised ("./a//b/" is "a/b"), with its kind and size.
struct ArchiveMember {
    std::string name;
    bool folder = false;
    uint64_t size = 0;
};
struct ArchiveContents {
    std::vector<ArchiveMember> members;
    uint64_t total = 0;  // the bytes of all file members
};
// A member name without "." parts, empty parts and a trailing '/'; "" for the archive's own root.
std::string archive_name_normalised(const std::string& name);

// Reads every member of an archive in memory; true when all of them may be unpacked. `why` gets
// the reason otherwise; `contents`, when given, what the archive holds.
bool archive_members_check(const uint8_t* bytes, size_t length, std::string* why,
                           ArchiveContents* contents = nullptr);
// The same for an archive file (opened without following a link).
bool archive_file_members_check(const std::string& path, std::string* why);
// The same for an open archive, read from offset 0.
bool archive_fd_members_check(int fd, std::string* why, ArchiveContents* contents = nullptr);

// Checks the archive file, then unpacks it into `folder` (which must exist): regular files and
// folders only, never through a link found below `folder`. Nothing is written when the check
// fails. True on success.
bool archive_unpack(const std::string& path, const std::string& folder, std::string* why);
// The same for an open archive: both passes read this descriptor from offset 0, so what was
// verified on it is what is unpacked, whatever happens to its name meanwhile. `out_of_space` is set
// when a write found the file system full.
bool archive_unpack_fd(int fd, const std::string& folder, std::string* why,
                       bool* out_of_space = nullptr);

// The first 64 hexadecimal characters of a digest text ("<hex>  name" as sha256sum writes it), in
// lower case; empty when the text does not start with them.
std::string digest_text_read(const std::string& text);

// True when the detached Ed25519 signature (its 64 bytes) verifies the open archive (read from
// offset 0) with the PEM public key.
bool archive_signature_ok(int archive_fd, const std::string& signature,
                          const std::string& public_key_pem_file, std::string* why);
