// The program's own SHA-256 (FIPS 180-4, big-endian digest), used for the cloud login password and
// the update archive digests. Any thread; a context belongs to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cloud {

struct Sha256Context {
    uint8_t block[64];
    uint32_t block_length;
    uint64_t bit_length;
    uint32_t state[8];
};

void SHA256_Init(Sha256Context* context);
void SHA256_Update(Sha256Context* context, const uint8_t* bytes, size_t length);
void SHA256_Final(Sha256Context* context, uint8_t digest[32]);
void sha256_transform(Sha256Context* context, const uint8_t block[64]);
void sha256_digest(const uint8_t* bytes, size_t length, uint8_t digest[32]);

// 64 lower-case hexadecimal digits of a digest.
std::string sha256_hex(const uint8_t digest[32]);
// Digest of everything an open file holds, read from offset 0 (the descriptor's own offset is left
// alone), as hex; empty when it cannot be read.
std::string sha256_fd_hex(int fd);
// Digest of a whole file as hex; empty when it cannot be read.
std::string sha256_file_hex(const std::string& path);

}  // namespace cloud
