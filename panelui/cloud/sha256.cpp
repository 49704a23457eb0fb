/*
 * Computes SHA-256 digests over memory, an open descriptor or a named file. A context is set up by
 * SHA256_Init, fed by any number of SHA256_Update calls and closed by one SHA256_Final; bytes
 * collect in its 64-byte block, and each full block is folded into the state by sha256_transform.
 * The helpers below run that sequence themselves, the two file readers in 64 KiB pieces, so memory
 * use does not grow with the file.
 */
#include "panelui/cloud/sha256.h"
#include "platform/device_open.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cloud {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t rotr(uint32_t x, int n) {
    // n must stay between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
    // 32-bit value.
    return (x >> n) | (x << (32 - n));
}

}  // namespace

void SHA256_Init(Sha256Context* c) {
    static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(c->state, kInitial, sizeof kInitial);
    c->block_length = 0;
    c->bit_length = 0;
}

void sha256_transform(Sha256Context* c, const uint8_t block[64]) {
    uint32_t w[64];
    // Words are put together byte by byte as big-endian, so the result does not depend on the
    // host's byte order: 61 62 63 80 becomes 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t{block[i * 4]} << 24) | (uint32_t{block[i * 4 + 1]} << 16) |
               (uint32_t{block[i * 4 + 2]} << 8) | uint32_t{block[i * 4 + 3]};
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The third working variable is cc because c already names the context; the sums below wrap
    // modulo 2^32, as the algorithm needs.
    uint32_t a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3];
    uint32_t e = c->state[4], f = c->state[5], g = c->state[6], h = c->state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 =
            h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 =
            (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & cc) ^ (b & cc));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = cc;
        cc = b;
        b = a;
        a = t1 + t2;
    }
    c->state[0] += a;
    c->state[1] += b;
    c->state[2] += cc;
    c->state[3] += d;
    c->state[4] += e;
    c->state[5] += f;
    c->state[6] += g;
    c->state[7] += h;
}

void SHA256_Update(Sha256Context* c, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // block_length stays below 64 between calls, which leaves SHA256_Final room for its 0x80
        // marker.
        c->block[c->block_length++] = bytes[i];
        if (c->block_length == 64) {
            sha256_transform(c, c->block);
            c->bit_length += 512;
            c->block_length = 0;
        }
    }
}

void SHA256_Final(Sha256Context* c, uint8_t digest[32]) {
    // bit_length counts only whole blocks, so the pending bytes are added here, before the
    // padding: 70 bytes give 512 + 6 * 8 = 560.
    const uint64_t total_bits = c->bit_length + uint64_t{c->block_length} * 8;
    uint32_t i = c->block_length;
    c->block[i++] = 0x80;
    // The last 8 bytes hold the length. With 55 pending bytes the marker brings i to 56 and
    // everything fits; with 56 it brings i to 57, so this block is zero-filled and hashed and the
    // length goes into another.
    if (i > 56) {
        while (i < 64)
            c->block[i++] = 0;
        sha256_transform(c, c->block);
        i = 0;
    }
    while (i < 56)
        c->block[i++] = 0;
    for (int k = 0; k < 8; ++k)
        c->block[63 - k] = static_cast<uint8_t>(total_bits >> (8 * k));
    sha256_transform(c, c->block);
    for (int k = 0; k < 8; ++k) {
        digest[k * 4] = static_cast<uint8_t>(c->state[k] >> 24);
        digest[k * 4 + 1] = static_cast<uint8_t>(c->state[k] >> 16);
        digest[k * 4 + 2] = static_cast<uint8_t>(c->state[k] >> 8);
        digest[k * 4 + 3] = static_cast<uint8_t>(c->state[k]);
    }
}

void sha256_digest(const uint8_t* bytes, size_t length, uint8_t digest[32]) {
    Sha256Context context;
    SHA256_Init(&context);
    SHA256_Update(&context, bytes, length);
    SHA256_Final(&context, digest);
}

std::string sha256_hex(const uint8_t digest[32]) {
    static const char kHex[] = "0123456789abcdef";
    std::string text(64, '0');
    for (int i = 0; i < 32; ++i) {
        text[static_cast<size_t>(i) * 2] = kHex[digest[i] >> 4];
        text[static_cast<size_t>(i) * 2 + 1] = kHex[digest[i] & 15];
    }
    return text;
}

std::string sha256_fd_hex(int fd) {
    Sha256Context context;
    SHA256_Init(&context);
    uint8_t buffer[65536];
    off_t offset = 0;
    for (;;) {
        // The position is kept in offset, so a short read just advances by n, and a call
        // interrupted by a signal is repeated at the same place.
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return "";
        if (n == 0) break;
        SHA256_Update(&context, buffer, static_cast<size_t>(n));
        offset += n;
    }
    uint8_t digest[32];
    SHA256_Final(&context, digest);
    return sha256_hex(digest);
}

std::string sha256_file_hex(const std::string& path) {
    FILE* file = host::device_fopen(path, "rb");
    if (!file) return "";
    Sha256Context context;
    SHA256_Init(&context);
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        SHA256_Update(&context, buffer, n);
    // fread answers 0 both at the end and on an error; ferror must tell them apart before fclose,
    // or a partly read file would yield a digest.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return "";
    uint8_t digest[32];
    SHA256_Final(&context, digest);
    return sha256_hex(digest);
}

}  // namespace cloud
