// Linked into the bench executable only: its definitions come first in symbol lookup, so the
// shared libraries' calls land here and go on to the C library's own functions.
#include "mediacore/bench/copy_counter.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>

namespace {
std::atomic<uint64_t> g_copied{0};
std::atomic<uint64_t> g_sends{0};

using CopyFn = void* (*)(void*, const void*, size_t);
using SendFn = ssize_t (*)(int, const void*, size_t, int);
using SendToFn = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
using SendMsgFn = ssize_t (*)(int, const msghdr*, int);

// dlsym may itself copy before the real function is known: a plain byte loop serves then.
// (volatile keeps the compiler from turning the loop back into a memcpy call.)
void* byte_copy(void* dst, const void* src, size_t n) {
    volatile unsigned char* d = static_cast<unsigned char*>(dst);
    const volatile unsigned char* s = static_cast<const unsigned char*>(src);
    if (d < s) {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
    }
    return dst;
}

std::atomic<CopyFn> g_memcpy{nullptr};
std::atomic<CopyFn> g_memmove{nullptr};
std::atomic<bool> g_resolving{false};

CopyFn resolve(std::atomic<CopyFn>& slot, const char* name) {
    CopyFn fn = slot.load(std::memory_order_acquire);
    if (fn) return fn;
    if (g_resolving.exchange(true)) return byte_copy;
    fn = reinterpret_cast<CopyFn>(dlsym(RTLD_NEXT, name));
    slot.store(fn ? fn : byte_copy, std::memory_order_release);
    g_resolving = false;
    return slot.load();
}

void* counted(std::atomic<CopyFn>& slot, const char* name, void* dst, const void* src, size_t n) {
    if (n >= copy_counter::kFloorBytes) g_copied.fetch_add(n, std::memory_order_relaxed);
    return resolve(slot, name)(dst, src, n);
}

template <typename Fn>
Fn next(const char* name) {
    static_assert(sizeof(Fn) == sizeof(void*), "function pointer");
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

namespace copy_counter {
uint64_t bytes_copied() {
    return g_copied.load();
}
uint64_t send_calls() {
    return g_sends.load();
}
}  // namespace copy_counter

extern "C" {
void* memcpy(void* dst, const void* src, size_t n) {
    return counted(g_memcpy, "memcpy", dst, src, n);
}
void* memmove(void* dst, const void* src, size_t n) {
    return counted(g_memmove, "memmove", dst, src, n);
}
void* __memcpy_chk(void* dst, const void* src, size_t n, size_t) {
    return counted(g_memcpy, "memcpy", dst, src, n);
}
void* __memmove_chk(void* dst, const void* src, size_t n, size_t) {
    return counted(g_memmove, "memmove", dst, src, n);
}
ssize_t send(int fd, const void* buf, size_t n, int flags) {
    static const SendFn real = next<SendFn>("send");
    g_sends.fetch_add(1, std::memory_order_relaxed);
    return real(fd, buf, n, flags);
}
ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* to, socklen_t len) {
    static const SendToFn real = next<SendToFn>("sendto");
    g_sends.fetch_add(1, std::memory_order_relaxed);
    return real(fd, buf, n, flags, to, len);
}
ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
    static const SendMsgFn real = next<SendMsgFn>("sendmsg");
    g_sends.fetch_add(1, std::memory_order_relaxed);
    return real(fd, msg, flags);
}
}
