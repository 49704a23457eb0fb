// Loaded with LD_PRELOAD into a program under test: the wall clock (clock_gettime of the realtime
// clocks, gettimeofday, time) reads the seconds that the file PEMO_CLOCK_SHIFT_FILE names ahead
// of the machine's clock ("-3600" is one hour back; no file or no number is no shift), as if the
// program's clock had been set. The monotonic clocks are left as they are. The machine's clock is
// never changed. Built without the sanitizers, so that it can be loaded before their runtime.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static clock_gettime_fn real_clock_gettime(void) {
    static _Atomic(clock_gettime_fn) real;
    clock_gettime_fn f = atomic_load(&real);
    if (!f) {
        f = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
        atomic_store(&real, f);
    }
    return f;
}

static int monotonic(struct timespec* t) {
    clock_gettime_fn f = real_clock_gettime();
    return f ? f(CLOCK_MONOTONIC, t) : (int)syscall(SYS_clock_gettime, CLOCK_MONOTONIC, t);
}

static int realtime(clockid_t id, struct timespec* t) {
    clock_gettime_fn f = real_clock_gettime();
    return f ? f(id, t) : (int)syscall(SYS_clock_gettime, id, t);
}

// The shift in seconds, read from the file at most every 20 ms (the test changes it while the
// program runs).
static long long shift_seconds(void) {
    static _Atomic long long shift;
    static _Atomic long long next_read_ns;
    struct timespec now;
    if (monotonic(&now) != 0) return atomic_load(&shift);
    const long long now_ns = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    if (now_ns < atomic_load(&next_read_ns)) return atomic_load(&shift);
    atomic_store(&next_read_ns, now_ns + 20000000LL);
    const char* path = getenv("PEMO_CLOCK_SHIFT_FILE");
    long long value = 0;
    if (path && *path) {
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            char text[32];
            const ssize_t n = read(fd, text, sizeof text - 1);
            close(fd);
            if (n > 0) {
                text[n] = 0;
                value = strtoll(text, NULL, 10);
            }
        }
    }
    atomic_store(&shift, value);
    return value;
}

static int shifted(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

// glibc declares these pointers non-null, but a caller may still pass none: looked at all the same.
#pragma GCC diagnostic ignored "-Wnonnull-compare"

int clock_gettime(clockid_t id, struct timespec* t) {
    const int result = realtime(id, t);
    if (result == 0 && t && shifted(id)) t->tv_sec += (time_t)shift_seconds();
    return result;
}

int gettimeofday(struct timeval* restrict tv, void* restrict zone) {
    (void)zone;
    struct timespec t;
    if (clock_gettime(CLOCK_REALTIME, &t) != 0) return -1;
    if (tv) {
        tv->tv_sec = t.tv_sec;
        tv->tv_usec = t.tv_nsec / 1000;
    }
    return 0;
}

time_t time(time_t* out) {
    struct timespec t;
    if (clock_gettime(CLOCK_REALTIME, &t) != 0) return (time_t)-1;
    if (out) *out = t.tv_sec;
    return t.tv_sec;
}
