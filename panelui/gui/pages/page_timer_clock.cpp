/*
 * Moves time between the settings' clock fields, the system clock and an HTTP time service. An
 * automatic sync resolves the host, probes it, fetches and parses the answer, checks it for
 * plausibility, sets the clock shifted to the stored zone and then refills the clock fields.
 * Manual edits go the other way, from the fields through mktime to the clock. An atomic flag links
 * the two paths: a successful sync sets it and further syncs return early until it is cleared.
 */
#include "panelui/gui/pages/page_timer_clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/appliance_story.h"
#include "panelui/gui/pages/page_timer_setting.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_store.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace {

// Limits only the connection probe; reads have their own timeout below.
constexpr int kReachMs = 300;
constexpr int kAnswerMax = 1023;
constexpr int kReadTimeoutS = 5;
constexpr int kHttpPort = 80;
constexpr int64_t kYear2101 = 4133980800;  // 2101-01-01T00:00:00Z

// Atomic because the sync thread sets it while edits on the main thread clear it.
std::atomic<bool> g_synced{false};

// This program's build date (UTC midnight of __DATE__).
int64_t build_time() {
    static const int64_t t = [] {
        const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
        const char* d = __DATE__;  // "Mmm dd yyyy"
        tm when{};
        // The offset of the name divided by 3 is the zero-based month: "Mar" is found at 6 and
        // gives 2. The capitals keep a match from starting inside another name.
        when.tm_mon =
            static_cast<int>((std::strstr(months, std::string(d, 3).c_str()) - months) / 3);
        // A one-digit day is padded with a space in __DATE__, which atoi skips.
        when.tm_mday = std::atoi(d + 4);
        when.tm_year = std::atoi(d + 7) - 1900;
        return static_cast<int64_t>(timegm(&when));
    }();
    return t;
}

// Looks up IPv4 addresses only. A non-null result belongs to the caller, who must release it with
// freeaddrinfo.
addrinfo* resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(host::port(kHttpPort));
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
        std::fprintf(stderr, "getaddrinfo: cannot resolve %s\n", host.c_str());
        return nullptr;
    }
    return res;
}

// Tries a non-blocking connect first, so a silent host costs at most kReachMs here instead of the
// system's much longer connect timeout. The probe's socket is closed again; fetch opens its own.
bool reachable(const addrinfo* a) {
    const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        // A socket also becomes writable when its connect fails, so SO_ERROR has to be read to
        // tell success from refusal.
        ok = poll(&p, 1, kReachMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 &&
             err == 0;
    }
    close(fd);
    return ok;
}

// Returns true once the request is sent, even if nothing came back. An empty or cut-off answer is
// left for time_answer_parse to reject.
bool fetch(const addrinfo* a, const std::string& host, std::string* answer) {
    const int fd = socket(a->ai_family, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
        std::perror("socket/connect");
        if (fd >= 0) close(fd);
        return false;
    }
    timeval tv{kReadTimeoutS, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // "Connection: close" makes the server end the stream, which is what ends the read loop before
    // the timeout.
    const std::string request = "GET /gw/mtop.common.getTimestamp/ HTTP/1.1\r\nHost: " + host +
                                "\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        std::perror("write");
        close(fd);
        return false;
    }
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        // Once 1023 bytes are held, room is 0 and the rest is read but dropped. The answer never
        // exceeds kAnswerMax, so this subtraction cannot wrap.
        const size_t room = kAnswerMax - answer->size();
        answer->append(buffer, std::min(room, static_cast<size_t>(n)));
    }
    close(fd);
    return true;
}

}  // namespace

std::string time_host() {
    const char* v = std::getenv("PEMO_TIME_HOST");
    return v ? v : "";
}

// Finds the quoted value after the key and converts it by hand: "t":"1700000000123" gives
// 1700000000. The output is left untouched on failure.
bool time_answer_parse(const char* text, size_t length, int64_t* seconds) {
    const std::string s(text, length);
    const size_t key = s.find("\"t\":\"");
    if (key == std::string::npos) return false;
    const size_t start = key + 5;
    const size_t end = s.find('"', start);
    // Eighteen digits stay below the int64_t limit, so the loop cannot overflow.
    if (end == std::string::npos || end == start || end - start > 18) return false;
    int64_t ms = 0;
    for (size_t i = start; i < end; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        ms = ms * 10 + (s[i] - '0');
    }
    *seconds = ms / 1000;
    return true;
}

bool time_plausible(int64_t seconds) {
    return seconds >= build_time() && seconds < kYear2101;
}

// mktime normalises the caller's structure in place, so pass a copy if the original fields are
// still needed.
int time_clock_set_from_tm(tm* when) {
    if (!when) return -1;
    const time_t t = mktime(when);
    if (t == static_cast<time_t>(-1)) {
        std::perror("mktime");
        return -1;
    }
    if (host::set_wall_clock(static_cast<long long>(t), 0) != 0) {
        std::perror("settimeofday");
        return -1;
    }
    return 0;
}

namespace {

// The local time the clock fields hold.
tm stored_clock_fields() {
    const UserSetting* s = settings_get();
    tm when{};
    when.tm_year = s->clock_year - 1900;
    when.tm_mon = s->clock_month - 1;
    when.tm_mday = s->clock_day;
    when.tm_hour = s->clock_hour;
    when.tm_min = s->clock_minute;
    when.tm_sec = s->clock_second;
    // A negative value lets mktime work out whether daylight saving applies.
    when.tm_isdst = -1;
    return when;
}

std::string local_text(time_t t) {
    tm local{};
    char text[32] = "?";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

int page_timer_setting_apply_time() {
    tm when = stored_clock_fields();
    return time_clock_set_from_tm(&when) == 0 ? 1 : -1;
}

int time_start_apply(time_t now) {
    tm when = stored_clock_fields();
    tm copy = when;  // mktime normalises what it is given
    const time_t stored = mktime(&copy);
    if (stored == static_cast<time_t>(-1)) {
        story_note("clock kept at " + local_text(now) + ": the stored date cannot be read");
        return -1;
    }
    // An equal time also keeps the clock, so this path never moves it backwards.
    if (now >= stored) {
        story_note("clock kept at " + local_text(now) + " (the stored date " + local_text(stored) +
                   " is not later)");
        return 0;
    }
    if (time_clock_set_from_tm(&when) != 0) {
        story_note("clock could not be set to the stored date " + local_text(stored) +
                   "; it stays at " + local_text(now));
        return -1;
    }
    story_note("clock set to the stored date " + local_text(stored) + " (it stood at " +
               local_text(now) + ")");
    return 1;
}

int time_sync_ntpd() {
    const int ntpd = host::shell_run("ntpd -gq");
    const int sync = host::shell_run("sync");  // the disks are written back either way
    return ntpd != 0 ? ntpd : sync;
}

// Null outputs are skipped. For example, 3725 seconds give 1 hour, 2 minutes and 5 seconds.
void time_split_seconds(long long seconds, int* hours, int* minutes, int* secs) {
    if (seconds < 0) seconds = 0;
    if (hours) *hours = static_cast<int>(seconds / 3600);
    if (minutes) *minutes = static_cast<int>(seconds / 60 % 60);
    if (secs) *secs = static_cast<int>(seconds % 60);
}

bool time_stamp_text(char* out, size_t size) {
    if (!out || size == 0) return false;
    const time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local)) return false;
    // The text takes 19 characters plus the terminator; strftime returns 0 when that does not fit.
    return std::strftime(out, size, "%Y_%m_%d_%H_%M_%S", &local) != 0;
}

void time_fields_from_clock() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    UserSetting* s = settings_get();
    s->clock_year = static_cast<uint16_t>(local.tm_year + 1900);
    s->clock_month = static_cast<uint8_t>(local.tm_mon + 1);
    s->clock_day = static_cast<uint8_t>(local.tm_mday);
    s->clock_hour = static_cast<uint8_t>(local.tm_hour);
    s->clock_minute = static_cast<uint8_t>(local.tm_min);
    s->clock_second = static_cast<uint8_t>(local.tm_sec);
    std::printf("%d-%02d-%02d %02d:%02d:%02d\n", s->clock_year, s->clock_month, s->clock_day,
                s->clock_hour, s->clock_minute, s->clock_second);
}

// Every failure before the clock is touched returns -1 and leaves the flag clear, so a later call
// tries again.
int time_sync_http() {
    if (g_synced) return 0;
    const std::string host = time_host();
    if (host.empty()) return -1;
    addrinfo* a = resolve(host);
    if (!a) return -1;
    std::string answer;
    // The short circuit keeps fetch's blocking connect from running against a host that failed the
    // probe.
    const bool got = reachable(a) && fetch(a, host, &answer);
    freeaddrinfo(a);
    int64_t utc = 0;
    if (!got || !time_answer_parse(answer.data(), answer.size(), &utc)) return -1;
    if (!time_plausible(utc)) {
        std::fprintf(stderr, "time sync: refused time %lld from %s\n", static_cast<long long>(utc),
                     host.c_str());
        return -1;
    }
    const time_t t = static_cast<time_t>(utc);
    tm u{};
    gmtime_r(&t, &u);
    char command[64];
    std::snprintf(command, sizeof command, "date -u -s \"%04d-%02d-%02d %02d:%02d:%02d\"",
                  u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
    // This sets plain UTC, and the next step moves the clock on by the zone offset. The order
    // matters, as running the command last would leave the clock at UTC. In a UTC+8 zone,
    // 1700000000 ends up as 1700028800.
    host::shell_run(command);
    const int offset_h = time_zone_row(user_pref_get()->time_zone).offset_h;
    host::set_wall_clock(static_cast<long long>(utc) + offset_h * 3600LL, 0);
    // The fields must be refilled before they are applied; otherwise the next call would put the
    // old stored date back on the clock.
    time_fields_from_clock();
    page_timer_setting_apply_time();
    g_synced = true;
    return 1;
}

void time_synced_clear() {
    g_synced = false;
}

bool time_synced_get() {
    return g_synced;
}
