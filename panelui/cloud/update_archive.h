// Checks of an update archive before anything of it is unpacked: the tar member names (no
// absolute name, no "..", no link that leaves the folder, no device node) and the file's SHA-256
// and optional Ed25519 signature. Outside input: every reader is bounded. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads a tar archive's headers from memory. True when every member is a plain file, folder or
// a link inside the folder, with a relative name without "..", and the archive ends properly;
// `why` gets the reason otherwise.
bool tar_members_safe(const uint8_t* bytes, size_t length, std::string* why);
bool tar_file_members_safe(const std::string& path, std::string* why);

// The first 64 hexadecimal characters of a digest text ("<hex>  name" as sha256sum writes it), in
// lower case; empty when the text does not start with them.
std::string digest_text_read(const std::string& text);

// True when the detached Ed25519 signature file verifies the archive with the PEM public key.
bool archive_signature_ok(const std::string& archive, const std::string& signature_file,
                          const std::string& public_key_pem_file, std::string* why);
