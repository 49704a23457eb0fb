#include "wardend/supervisor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/appliance_story.h"
#include "common/console_copy.h"
#include "common/instance_lock.h"
#include "common/stop_request.h"
#include "common/story_across_starts.h"
#include "common/time_util.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"
#include "wardend/heartbeat_peer.h"
#include "wardend/own_processes.h"

namespace {

constexpr int kSilenceLimit = 10;
// Connections served at once; a further one replaces the one silent for longest.
constexpr size_t kMaxClients = 16;
constexpr int kPollStepMs = 100;
constexpr size_t kProcessNameMax = 15;
// Heartbeat lines: the received text up to this many bytes; a connection's first bytes, then at
// most one line per period with how many reads it stands for (a flood is summed up the same way).
constexpr size_t kHeartbeatShownMax = 64;
constexpr uint64_t kHeartbeatLogPeriodMs = 60000;
// While the program's process is not known, the listener looks it up itself at most this often.
constexpr uint64_t kListenerLookupMs = 200;
// The walk over every process's open files that names the sender of bytes not counted: at most
// this often per listener, and once per connection.
constexpr uint64_t kSenderWalkMs = 1000;
// The tick's line is printed while a counter stands at this or more: a program that missed two
// beats (they come every 2 s). Counters that heartbeats keep low are not news.
constexpr int kLateSeconds = 4;
// After SIGTERM, how long the programs have to end (the engine closes its recording and its push)
// before SIGKILL.
constexpr int kStopGraceMs = 10000;
// A program restarted again and again for one reason: its story line at most this often.
constexpr uint64_t kRestartStoryPeriodMs = 60000;

// A program name that is safe to put on a shell line: letters, digits, '_', '-', '.'.
bool plain_name(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

int open_listener(WatchedProgram& w) {
    const char* p = w.prefix.c_str();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("%screate socket error,errno is : %d, errstring is :%s\n", p, errno,
                    std::strerror(errno));
        return -1;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(w.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::printf("%sbind error,error code is %d,error string is :%s\n", p, errno,
                    std::strerror(errno));
        close(fd);
        return -1;
    }
    if (listen(fd, 10) != 0) {
        std::printf("%slisten error,error code is %d,error string is %s\n", p, errno,
                    std::strerror(errno));
        close(fd);
        return -1;
    }
    std::printf("%sbind and listen success,wait accept...\n", p);
    std::fflush(stdout);
    return fd;
}

}  // namespace

void watched_program_init(WatchedProgram& w, const std::string& prefix,
                          const std::string& default_program, const char* name_env,
                          int documented_port) {
    const char* configured = name_env ? std::getenv(name_env) : nullptr;
    w.prefix = prefix;
    w.program = (configured && *configured) ? configured : default_program;
    w.process_name = w.program.substr(0, kProcessNameMax);
    w.port = host::port(documented_port);
    w.counter = 0;
    w.absent = 0;
    w.started = false;
}

namespace {

// What a connection has sent since its last heartbeat line.
struct HeartbeatLog {
    RepeatLimit limit{kHeartbeatLogPeriodMs};
    uint64_t bytes = 0;
};

struct HeartbeatClient {
    int fd;
    uint64_t last_heard;  // now_ms of its last counted bytes, or of its acceptance
    HeartbeatLog log;
    long long peer_inode = 0;  // its far end's socket, once looked up (-1: tables unreadable)
    bool peer_looked_up = false;
    std::string sender;  // the process holding the far end as the story names it, once looked up
    int owner = 0;       // the program's process that holds its far end, once found
    int stranger = 0;    // the program's process found not to hold it
};

// What a listener keeps besides its connections.
struct ListenerState {
    uint64_t looked_up_ms = 0;  // its own last look-up of the program's process
    int looked_up = 0;          // what that look-up gave
    // When the process table was last walked for a sender: a flood of connections walks it at
    // most once per kSenderWalkMs.
    uint64_t walked_ms = 0;
};

void client_close(const WatchedProgram& w, HeartbeatClient& c) {
    std::printf("%sDisconnect\r", w.prefix.c_str());
    std::fflush(stdout);
    close(c.fd);
    c.fd = -1;
}

void client_accept(WatchedProgram& w, int server, std::vector<HeartbeatClient>& clients) {
    const char* p = w.prefix.c_str();
    int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        std::printf("%saccept error, error is %d,errstring is %s\n", p, errno,
                    std::strerror(errno));
        std::fflush(stdout);
        delay_ms(kPollStepMs);  // out of descriptors: do not spin
        return;
    }
    std::printf("%saccept suceed\r", p);
    std::fflush(stdout);
    if (clients.size() >= kMaxClients) {
        // The one silent for longest goes, another process's connection before the program's.
        const int program = w.pid;
        const auto goes_first = [program](const HeartbeatClient& a, const HeartbeatClient& b) {
            const bool a_own = program > 0 && a.owner == program;
            const bool b_own = program > 0 && b.owner == program;
            return a_own != b_own ? !a_own : a.last_heard < b.last_heard;
        };
        auto oldest = std::min_element(clients.begin(), clients.end(), goes_first);
        client_close(w, *oldest);
        clients.erase(oldest);
    }
    HeartbeatClient client{};
    client.fd = fd;
    client.last_heard = now_ms();
    clients.push_back(client);
}

// The received bytes as a heartbeat line shows them: printable ASCII as it is, every other byte
// as \xHH, at most kHeartbeatShownMax bytes.
std::string heartbeat_shown(const char* bytes, size_t length) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length && i < kHeartbeatShownMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    if (length > kHeartbeatShownMax) text += "...";
    return text;
}

// A bounded line for the bytes just received: the text of the first read, then at most one line
// per period with how many reads and bytes it stands for.
void heartbeat_note(const WatchedProgram& w, HeartbeatLog& log, const char* bytes, size_t length) {
    log.bytes += length;
    uint64_t reads = 0;
    if (!log.limit.note(now_ms(), &reads)) return;
    const std::string held =
        repeat_suffix(reads, ("reads, " + std::to_string(log.bytes) + " bytes").c_str());
    std::printf("%s%s%s\r\n", w.prefix.c_str(), heartbeat_shown(bytes, length).c_str(),
                held.c_str());
    std::fflush(stdout);
    log.bytes = 0;
}

// The reads a client's flood left unreported when it goes.
void heartbeat_held_note(const WatchedProgram& w, HeartbeatLog& log) {
    const uint64_t held = log.limit.take_held();
    if (held == 0) return;
    std::printf("%s(%llu more reads, %llu bytes)\r\n", w.prefix.c_str(),
                static_cast<unsigned long long>(held), static_cast<unsigned long long>(log.bytes));
    std::fflush(stdout);
    log.bytes = 0;
}

// The program's process as the listener sees it: the one the restarter keeps, else (while none is
// known) a look-up of its own, at most one per kListenerLookupMs. 0 when none runs, -1 when the
// process table cannot be read. The period counts from the look-up's end: on a busy machine a
// look-up can outlast it, and a flood of reads would otherwise scan the table at every read.
int listener_program_pid(WatchedProgram& w, ListenerState& state) {
    const int kept = w.pid;
    if (kept > 0) return kept;
    if (state.looked_up_ms == 0 || now_ms() - state.looked_up_ms >= kListenerLookupMs) {
        state.looked_up = watched_process(w);
        state.looked_up_ms = now_ms();
    }
    return state.looked_up;
}

// True when the connection's bytes are the program's heartbeat: its far end is a socket of the
// program's own process. Where the kernel's tables cannot be read there is no verdict, and the
// bytes count as they always did.
bool heartbeat_counts(WatchedProgram& w, ListenerState& state, HeartbeatClient& c) {
    const int pid = listener_program_pid(w, state);
    if (pid < 0) return true;
    if (pid == 0) return false;
    if (c.owner == pid) return true;
    if (c.stranger == pid) return false;
    if (!c.peer_looked_up) {
        c.peer_inode = connection_peer_inode(c.fd);
        c.peer_looked_up = true;
    }
    if (c.peer_inode < 0) return true;
    if (c.peer_inode > 0 &&
        process_holds_socket(pid, static_cast<unsigned long long>(c.peer_inode))) {
        c.owner = pid;
        return true;
    }
    c.stranger = pid;
    return false;
}

// A process's name from its comm file ("?" when gone).
std::string process_name_of(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.empty()) return "?";
    return name;
}

// Bytes that are not the program's heartbeat: a console line bounded like a heartbeat's, and at
// most one line a minute in the story for each sender, naming it (from the first read after a
// look-up of the sender).
void stranger_note(const WatchedProgram& w, ListenerState& state, HeartbeatClient& c,
                   const char* bytes, size_t length) {
    const int program = w.pid;
    const std::string whose = program > 0 ? w.program + " (pid " + std::to_string(program) + ")"
                                          : w.program + " (not running)";
    c.log.bytes += length;
    uint64_t reads = 0;
    if (c.log.limit.note(now_ms(), &reads)) {
        const std::string held =
            repeat_suffix(reads, ("reads, " + std::to_string(c.log.bytes) + " bytes").c_str());
        std::printf("%sheartbeat not counted: \"%s\" did not come from %s%s\r\n", w.prefix.c_str(),
                    heartbeat_shown(bytes, length).c_str(), whose.c_str(), held.c_str());
        std::fflush(stdout);
        c.log.bytes = 0;
    }
    if (c.sender.empty()) {
        // Looked up while the connection is open and its sender most likely still runs; a later
        // read tries again when another connection's walk has just taken the turn.
        if (state.walked_ms != 0 && now_ms() - state.walked_ms < kSenderWalkMs) return;
        if (!c.peer_looked_up) {
            c.peer_inode = connection_peer_inode(c.fd);
            c.peer_looked_up = true;
        }
        const int sender =
            c.peer_inode > 0 ? socket_holder(static_cast<unsigned long long>(c.peer_inode)) : 0;
        c.sender = sender > 0
                       ? "pid " + std::to_string(sender) + " (" + process_name_of(sender) + ")"
                       : "a process not found (gone, or not of this system)";
        state.walked_ms = now_ms();
    }
    // Limited for each text, so for each sender on its own: a line about one sender (the
    // program's own process killed with its last bytes on the way) never hides another's.
    story_limited("heartbeat port " + std::to_string(w.port) + ": bytes from " + c.sender +
                  ", not from " + whose + ": not counted");
}

// Reads what the client sent; false when it is gone.
bool client_read(WatchedProgram& w, ListenerState& state, HeartbeatClient& c) {
    char buffer[1024];
    for (;;) {
        ssize_t n = recv(c.fd, buffer, sizeof buffer - 1, 0);
        if (n > 0) {
            if (heartbeat_counts(w, state, c)) {
                heartbeat_note(w, c.log, buffer, static_cast<size_t>(n));
                w.counter = 0;
                c.last_heard = now_ms();
            } else {
                stranger_note(w, state, c, buffer, static_cast<size_t>(n));
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

}  // namespace

void supervisor_listener(WatchedProgram& w) {
    int server = w.listener >= 0 ? w.listener : open_listener(w);
    if (server < 0) return;
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    // Every connection is served at once: a client that connects and stays silent neither holds
    // up the program's own connection nor resets the counter.
    std::vector<HeartbeatClient> clients;
    ListenerState state;
    std::vector<pollfd> waits;
    for (;;) {
        waits.assign(1, pollfd{server, POLLIN, 0});
        for (const HeartbeatClient& c : clients)
            waits.push_back(pollfd{c.fd, POLLIN, 0});
        // Nothing to do between a socket's events: no time-out.
        if (poll(waits.data(), waits.size(), -1) < 0) {
            if (errno != EINTR) delay_ms(kPollStepMs);
            continue;
        }
        for (size_t i = 1; i < waits.size(); ++i) {
            if (waits[i].revents == 0) continue;
            if (!client_read(w, state, clients[i - 1])) {
                heartbeat_held_note(w, clients[i - 1].log);
                client_close(w, clients[i - 1]);
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(),
                                     [](const HeartbeatClient& c) { return c.fd < 0; }),
                      clients.end());
        if (waits[0].revents & POLLIN) client_accept(w, server, clients);
    }
}

namespace {

std::mutex g_tick_lock;
std::condition_variable g_tick_wake;
uint64_t g_ticks = 0;                 // under g_tick_lock
std::atomic<bool> g_stopping{false};  // the supervisor is stopping its programs: no restarts

// One more second of silence. At the limit the count stands until the restarter acts on it or a
// heartbeat resets it: on a loaded machine the restarter may come a tick or two late (its look at
// the process table outlasts a second), and the restart is still the tenth second's.
int silence_tick(std::atomic<int>& counter) {
    int seen = counter.load();
    while (seen < kSilenceLimit && !counter.compare_exchange_weak(seen, seen + 1)) {
    }
    return seen < kSilenceLimit ? seen + 1 : seen;
}

}  // namespace

void supervisor_tick(WatchedProgram& engine, WatchedProgram& panel) {
    for (;;) {
        delay_ms(1000);
        const int e = silence_tick(engine.counter);
        const int c = silence_tick(panel.counter);
        if (e >= kLateSeconds || c >= kLateSeconds) {
            std::printf("giTimeOut=%d giTimeOut_xerlo=%d\r\n", e, c);
            std::fflush(stdout);
        }
        {
            std::lock_guard<std::mutex> hold(g_tick_lock);
            ++g_ticks;
        }
        g_tick_wake.notify_all();
    }
}

void supervisor_tick_wait(uint64_t* seen) {
    std::unique_lock<std::mutex> hold(g_tick_lock);
    g_tick_wake.wait(hold, [seen] { return g_ticks != *seen; });
    *seen = g_ticks;
}

int process_id_lookup(const std::string& process_name) {
    if (!plain_name(process_name)) return 0;
    // The process table straight from /proc: a look-up once a second per program starts no
    // process and records no command.
    std::vector<int> pids;
    if (!processes_named(process_name, &pids)) return -1;
    // A killed program whose parent has not reaped it yet still has its name; killing that one
    // would leave the live program running, so the first live process counts. Off the device only
    // a process of this supervisor's own sandbox counts.
    for (int pid : pids)
        if (!process_is_zombie(pid) && process_is_ours(pid)) return pid;
    return 0;
}

int watched_process(WatchedProgram& w) {
    const int known = w.pid;
    if (known > 0 && process_runs_as(known, w.process_name)) return known;
    const int pid = process_id_lookup(w.process_name);
    w.pid = pid > 0 ? pid : 0;
    return pid;
}

void supervisor_take_up(WatchedProgram& w) {
    const int pid = watched_process(w);
    if (pid <= 0) return;
    w.started = true;
    story_note("found " + w.program + " running (pid " + std::to_string(pid) +
               "): taken up, not restarted");
}

void supervisor_restart(WatchedProgram& w) {
    const char* p = w.prefix.c_str();
    int pid = watched_process(w);
    const std::string why =
        w.counter >= kSilenceLimit
            ? "no heartbeat for " + std::to_string(kSilenceLimit) + " s"
            : "its process was gone for " + std::to_string(kSilenceLimit) + " s";
    // One reason's restarts are told once, then at most once a minute with their count.
    const std::string kind = pid > 0 ? why : w.started ? "gone: " + why : "first start";
    if (kind != w.restart_why) {
        w.restart_why = kind;
        w.restart_story = RepeatLimit(kRestartStoryPeriodMs);
    }
    uint64_t restarts = 0;
    if (w.restart_story.note(now_ms(), &restarts)) {
        const std::string times = repeat_suffix(restarts, "restarts");
        if (pid > 0)
            story_note(w.program + " (pid " + std::to_string(pid) + ") killed: " + why +
                       "; starting it again" + times);
        else if (w.started)
            story_note(w.program + " is not running (" + why + "); starting it again" + times);
        else
            story_note("starting " + w.program);
    }
    w.started = true;
    if (pid > 0) {
        std::printf("%spid = %d\r\n", p, pid);
        kill(pid, SIGKILL);
        console_copy_note(w.program, "--- " + w.program + " (pid " + std::to_string(pid) +
                                         ") killed by wardend: no heartbeat for " +
                                         std::to_string(kSilenceLimit) + " s; restarting ---");
        std::printf("%skill: %d\n", p, pid);
    }
    std::fflush(stdout);
    if (plain_name(w.program)) {
        char command[128];
        std::snprintf(command, sizeof command, "%s &", w.program.c_str());
        host::shell_run(command, host::Sandbox::Run);
    }
    // The new process is found at the next look.
    w.pid = 0;
    w.counter = 0;
    w.absent = 0;
}

bool supervisor_restart_due(WatchedProgram& w, bool look_up) {
    if (w.counter >= kSilenceLimit) return true;
    if (!look_up) return false;
    // Heartbeat bytes say nothing of who sent them: a program whose own process is gone is
    // restarted after the same 10 s whatever arrives on its port. (-1, no process table: no
    // verdict.)
    const int pid = watched_process(w);
    if (pid > 0) w.absent = 0;
    if (pid == 0) ++w.absent;
    return w.absent >= kSilenceLimit;
}

void supervisor_restarter(WatchedProgram& w) {
    // The counter only grows with the tick: one look after each tick sees it reach the limit, and
    // is also the once-a-second look at the program's process.
    uint64_t seen = 0;
    for (;;) {
        supervisor_tick_wait(&seen);
        if (g_stopping) continue;
        if (supervisor_restart_due(w, true)) supervisor_restart(w);
    }
}

std::string shexec(const std::string& command) {
    std::printf("shexec, cmd: %s\n", command.c_str());
    bool ok = false;
    std::string output = host::shell_capture(command, &ok);
    if (!ok) std::printf("error, cannot popen cmd: %s\n", command.c_str());
    return output;
}

namespace {

// SIGTERM to the program's process, kept in `pids`.
void stop_ask(WatchedProgram& w, std::vector<int>* pids) {
    const int pid = watched_process(w);
    if (pid <= 0) return;
    std::printf("%sstop: %d\n", w.prefix.c_str(), pid);
    kill(pid, SIGTERM);
    pids->push_back(pid);
}

// SIGKILL to a process that did not end in time, and to one a start under way brought up.
void stop_force(WatchedProgram& w, const std::vector<int>& asked) {
    for (int round = 0; round < 3; ++round) {
        int kills = 0;
        for (int pid = process_id_lookup(w.process_name); pid > 0 && kills < 8;
             pid = process_id_lookup(w.process_name), ++kills) {
            const bool was_asked = std::find(asked.begin(), asked.end(), pid) != asked.end();
            std::printf("%skill: %d\n", w.prefix.c_str(), pid);
            kill(pid, SIGKILL);
            story_note(w.program + " (pid " + std::to_string(pid) + ") killed" +
                       (was_asked ? ": it did not end within " +
                                        std::to_string(kStopGraceMs / 1000) + " s of SIGTERM"
                                  : ""));
            console_copy_note(w.program, "--- " + w.program + " (pid " + std::to_string(pid) +
                                             ") killed by wardend ---");
            for (int wait = 0; wait < 50 && !process_is_zombie(pid); ++wait)
                delay_ms(10);
        }
        if (round < 2) delay_ms(50);
    }
}

}  // namespace

void supervisor_stop_programs(WatchedProgram& engine, WatchedProgram& panel, int grace_ms) {
    g_stopping = true;
    std::vector<int> panel_pids, engine_pids;
    stop_ask(panel, &panel_pids);
    stop_ask(engine, &engine_pids);
    const auto all_ended = [&] {
        for (const std::vector<int>* pids : {&panel_pids, &engine_pids})
            for (int pid : *pids)
                if (!process_is_zombie(pid)) return false;
        return true;
    };
    for (int waited = 0; waited < grace_ms && !all_ended(); waited += 20)
        delay_ms(20);
    for (auto [w, pids] : {std::pair{&panel, &panel_pids}, std::pair{&engine, &engine_pids}}) {
        for (int pid : *pids)
            if (process_is_zombie(pid)) {
                story_note("stopped " + w->program + " (pid " + std::to_string(pid) + ")");
                console_copy_note(w->program, "--- " + w->program + " (pid " + std::to_string(pid) +
                                                  ") stopped by wardend ---");
            }
        stop_force(*w, *pids);
    }
    std::fflush(stdout);
}

bool supervisor_stop_on_signals(WatchedProgram& engine, WatchedProgram& panel) {
    if (!stop_request_install({SIGINT, SIGTERM, SIGHUP})) return false;
    const bool started = host::thread_start_detached([&engine, &panel] {
        const int signal_number = stop_request_wait();
        const char* name = signal_number == SIGINT    ? "SIGINT"
                           : signal_number == SIGTERM ? "SIGTERM"
                           : signal_number == SIGHUP  ? "SIGHUP"
                                                      : "a stop request";
        story_note(std::string("stopping on ") + name);
        supervisor_stop_programs(engine, panel, kStopGraceMs);
        story_note("stopped");
        console_copy_finish();
        std::_Exit(0);
    });
    // With no thread to take a stop up, the signals keep their default action: they still end it.
    if (!started)
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
            signal(signal_number, SIG_DFL);
    return started;
}

int supervisor_main() {
    static WatchedProgram engine;
    static WatchedProgram panel;
    watched_program_init(engine, "", "mediacore", "PEMO_ENGINE_PROGRAM", 9999);
    watched_program_init(panel, "xerlo ", "panelui", "PEMO_PANEL_PROGRAM", 9998);
    // Both ports before any thread: a supervisor that cannot hear a program would restart it
    // every ten seconds, cutting whatever the running appliance streams or records. And before
    // the lock: a start refused for a port leaves the device root as it found it.
    for (WatchedProgram* w : {&engine, &panel}) {
        w->listener = open_listener(*w);
        if (w->listener < 0) {
            if (instance_lock_explain_if_held("wardend")) return 1;
            std::fprintf(stderr, "wardend: heartbeat port %d is taken (another supervisor runs?)\n",
                         w->port);
            return 1;
        }
    }
    if (!instance_lock_or_explain("wardend")) return 1;
    // The programs' starts are counted across processes from each run of the appliance on.
    story_repeats_clear();
    console_copy_start("wardend");
    // Run by hand, Ctrl-C (or a stop of the service) ends the two programs with the supervisor.
    supervisor_stop_on_signals(engine, panel);
    // Started again while the programs run (the last supervisor died): they go on.
    supervisor_take_up(engine);
    supervisor_take_up(panel);

    // Threads in this order; when one cannot be created none of the following ones is.
    void (*const bodies[])() = {
        [] { supervisor_listener(engine); },  [] { supervisor_tick(engine, panel); },
        [] { supervisor_restarter(engine); }, [] { supervisor_listener(panel); },
        [] { supervisor_restarter(panel); },
    };
    for (auto body : bodies) {
        if (!host::thread_start_detached(body)) {
            std::printf("create thread failed.\n");
            break;
        }
    }
    for (;;)
        delay_ms(10000);
}
