// The RTSP server stand-in: a real listener and client watch, frames recorded and dumped.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"
#include "platform/xop/xop.h"
#include "platform/xop/xop_sim.h"

namespace {

// State shared by all servers in the process and guarded by lock. Pushes append to frames and
// counts, held makes PushFrame wait on changed, and waiting tells how many pushes are blocked
// there.
struct Recorder {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<xop_sim::PushedFrame> frames;
    // Beyond this many frames the oldest are dropped, while counts goes on growing.
    size_t kept = 1024;
    uint64_t counts[2] = {};
    bool held = false;
    int waiting = 0;
};

Recorder& recorder() {
    // Never destroyed, so a thread that still pushes while the process exits finds a valid mutex.
    static Recorder* const r = new Recorder();
    return *r;
}

uint64_t monotonic_us() {
    // The monotonic clock does not jump when the wall clock is set, so timestamps derived from it
    // cannot run backwards that way.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
}

// Each path component keeps letters, digits, '.', '-' and '_'; ".." cannot climb.
std::string safe_suffix(const std::string& suffix) {
    std::string out, part;
    // Ends one component. Empty ones vanish, so "a//b" gives "a/b", and "live/../x" gives
    // "live/_/x".
    auto flush = [&] {
        if (part.empty()) return;
        if (part == "." || part == "..") part = "_";
        out += (out.empty() ? "" : "/") + part;
        part.clear();
    };
    for (char c : suffix) {
        if (c == '/') {
            flush();
            continue;
        }
        // The cast matters because isalnum is undefined for negative values, which bytes above 127
        // become where char is signed.
        part += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
                    ? c
                    : '_';
    }
    flush();
    // A suffix that is empty or only slashes still needs a folder of its own below the dump root.
    return out.empty() ? "_" : out;
}

void make_folders(const std::string& path) {
    // Makes each parent before its child: "/tmp/a" is cut at 4 for "/tmp" and then at 6 for the
    // whole path. Results are ignored, since a folder that already exists is the usual case.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') host::device_mkdir(path.substr(0, at), 0755);
}

struct SessionFiles {
    FILE* video = nullptr;
    FILE* audio = nullptr;
};

}  // namespace

namespace xop {

H264Source* H264Source::CreateNew(uint32_t framerate) {
    auto* s = new H264Source();
    s->framerate = framerate;
    return s;
}

uint32_t H264Source::GetTimestamp() {
    // A 90 kHz clock in whole milliseconds: 1500000 us is 1500 ms, or 135000 ticks. The 32-bit
    // value wraps after about 13 hours, so compare timestamps by difference.
    return static_cast<uint32_t>((monotonic_us() / 1000) * 90);
}

H265Source* H265Source::CreateNew(uint32_t framerate) {
    auto* s = new H265Source();
    s->framerate = framerate;
    return s;
}

uint32_t H265Source::GetTimestamp() {
    return static_cast<uint32_t>((monotonic_us() / 1000) * 90);
}

AACSource* AACSource::CreateNew(uint32_t samplerate, uint32_t channels, bool has_adts) {
    auto* s = new AACSource();
    s->samplerate = samplerate;
    s->channels = channels;
    s->has_adts = has_adts;
    return s;
}

uint32_t AACSource::GetTimestamp(uint32_t samplerate) {
    // Ticks run at the sample rate: 1500 ms at 48000 Hz gives 72000. Multiplying before dividing
    // by 1000 keeps rates such as 44100 exact to the millisecond.
    return static_cast<uint32_t>((monotonic_us() / 1000) * samplerate / 1000);
}

MediaSession* MediaSession::CreateNew(std::string url_suffix) {
    return new MediaSession(std::move(url_suffix));
}

MediaSession::~MediaSession() {
    for (MediaSource*& s : sources_) {
        delete s;
        s = nullptr;
    }
}

// Takes ownership of source in every case: a bad or occupied channel deletes it, so the caller
// must not touch it after a false result.
bool MediaSession::AddSource(MediaChannelId channel, MediaSource* source) {
    if (channel < 0 || channel > 1 || sources_[channel] || !source) {
        delete source;
        return false;
    }
    sources_[channel] = source;
    return true;
}

bool MediaSession::RemoveSource(MediaChannelId channel) {
    if (channel < 0 || channel > 1 || !sources_[channel]) return false;
    delete sources_[channel];
    sources_[channel] = nullptr;
    return true;
}

void MediaSession::AddNotifyConnectedCallback(const NotifyConnectedCallback& callback) {
    connected_ = callback;
}

void MediaSession::AddNotifyDisconnectedCallback(const NotifyDisconnectedCallback& callback) {
    disconnected_ = callback;
}

// The listener and its single watch thread. The listener is set before the thread starts and
// cleared after it is joined, so run() reads it without the lock; sessions and files are shared
// with callers and need it.
struct RtspServer::Impl {
    std::mutex lock;  // sessions and files
    std::map<MediaSessionId, std::unique_ptr<MediaSession>> sessions;
    std::map<MediaSessionId, SessionFiles> files;
    MediaSessionId next_id = 0;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;

    struct Client {
        int fd;
        std::string ip;
        uint16_t port;
    };

    // Calls every session's callback (connected or disconnected) outside the lock.
    void notify(bool connected, const Client& c) {
        // Callbacks are copied under the lock and called after it is released, so a callback may
        // itself call PushFrame or AddSession without deadlock.
        std::vector<std::pair<MediaSessionId, NotifyConnectedCallback>> calls;
        {
            std::lock_guard<std::mutex> l(lock);
            for (auto& [id, s] : sessions) {
                const auto& cb = connected ? s->connected_ : s->disconnected_;
                if (cb) calls.emplace_back(id, cb);
            }
        }
        for (auto& [id, cb] : calls)
            cb(id, c.ip, c.port);
    }

    void run() {
        std::vector<Client> clients;
        while (!stopping.load()) {
            // Rebuilt on each pass, with the listener always at index 0 and the clients after it.
            std::vector<pollfd> fds;
            fds.push_back({listener, POLLIN, 0});
            for (const Client& c : clients)
                fds.push_back({c.fd, POLLIN, 0});
            // The 50 ms limit bounds how long Stop() waits for the thread to see the stopping
            // flag.
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in peer{};
                socklen_t len = sizeof peer;
                const int fd =
                    accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
                if (fd >= 0) {
                    char ip[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
                    // The new client is not in fds yet, so its first data or hang-up is seen on
                    // the next pass.
                    clients.push_back({fd, ip, ntohs(peer.sin_port)});
                    notify(true, clients.back());
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char scratch[4096];
                const ssize_t n = recv(fds[i].fd, scratch, sizeof scratch, 0);
                if (n > 0) continue;  // requests are read and ignored: no RTSP is spoken
                // Looked up by descriptor, because erasing clients during this loop shifts their
                // positions away from those in fds.
                auto it = std::find_if(clients.begin(), clients.end(),
                                       [&](const Client& c) { return c.fd == fds[i].fd; });
                if (it == clients.end()) continue;
                // Copied first, since erase ends the life of the element and the notice still
                // needs its address and port.
                const Client gone = *it;
                clients.erase(it);
                close(gone.fd);
                notify(false, gone);
            }
        }
        // Clients still connected when the server stops are closed without a disconnect notice.
        for (const Client& c : clients)
            close(c.fd);
    }
};

std::shared_ptr<RtspServer> RtspServer::Create(EventLoop*) {
    std::shared_ptr<RtspServer> server(new RtspServer());
    server->impl_ = std::make_unique<Impl>();
    return server;
}

RtspServer::~RtspServer() {
    // The watch thread must be gone before the files and the rest of impl_ are torn down.
    Stop();
    for (auto& [id, f] : impl_->files) {
        if (f.video) std::fclose(f.video);
        if (f.audio) std::fclose(f.audio);
    }
}

bool RtspServer::Start(std::string ip, uint16_t port, uint32_t) {
    // An open listener means the server is running; a second Start is refused until Stop() has
    // cleared it.
    if (impl_->listener >= 0) return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    // Lets a restarted server bind while old connections linger in TIME_WAIT. A port with a live
    // listener is still refused.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return false;
    }
    impl_->listener = fd;
    // Cleared before the thread starts, or a server started again after Stop() would leave run()
    // at once.
    impl_->stopping = false;
    impl_->thread = host::thread_start([this] { impl_->run(); });
    // A thread that could not be started comes back not joinable; the socket is then undone so
    // Start can be tried again.
    if (!impl_->thread.joinable()) {
        close(fd);
        impl_->listener = -1;
        return false;
    }
    return true;
}

void RtspServer::Stop() {
    if (impl_->listener < 0) return;
    impl_->stopping = true;
    // Joined before the listener is closed, so the thread never polls a descriptor number that has
    // been reused. Do not call Stop() from a notice callback: that runs on this thread, which
    // cannot join itself.
    if (impl_->thread.joinable()) impl_->thread.join();
    close(impl_->listener);
    impl_->listener = -1;
}

MediaSessionId RtspServer::AddSession(MediaSession* session) {
    if (!session) return 0;
    std::lock_guard<std::mutex> l(impl_->lock);
    // Incremented before use, so ids begin at 1 and 0 stays free to mean failure.
    const MediaSessionId id = ++impl_->next_id;
    session->id_ = id;
    const std::string folder = xop_sim::dump_folder(session->suffix_);
    make_folders(folder);
    SessionFiles files;
    // Either file may fail to open; the null is kept, and writing and closing both check for it.
    files.video = host::device_fopen(folder + "/video.h264", "wb");
    files.audio = host::device_fopen(folder + "/audio.aac", "wb");
    impl_->files[id] = files;
    impl_->sessions[id].reset(session);
    return id;
}

void RtspServer::RemoveSession(MediaSessionId session_id) {
    std::lock_guard<std::mutex> l(impl_->lock);
    // Erasing the entry deletes the session and with it the sources it owns.
    impl_->sessions.erase(session_id);
    auto it = impl_->files.find(session_id);
    if (it == impl_->files.end()) return;
    if (it->second.video) std::fclose(it->second.video);
    if (it->second.audio) std::fclose(it->second.audio);
    impl_->files.erase(it);
}

bool RtspServer::PushFrame(MediaSessionId session_id, MediaChannelId channel, AVFrame frame) {
    Recorder& r = recorder();
    {
        std::unique_lock<std::mutex> l(r.lock);
        // The hold comes before any check, so even a push that will be refused waits here. The
        // session is looked up only afterwards, so one removed during the wait makes the push
        // return false.
        if (r.held) {
            ++r.waiting;
            r.changed.wait(l, [&] { return !r.held; });
            --r.waiting;
        }
    }
    if (channel < 0 || channel > 1 || !frame.buffer) return false;
    std::string suffix;
    {
        std::lock_guard<std::mutex> l(impl_->lock);
        auto session = impl_->sessions.find(session_id);
        if (session == impl_->sessions.end()) return false;
        suffix = session->second->suffix_;
        SessionFiles& files = impl_->files[session_id];
        FILE* out = channel == channel_0 ? files.video : files.audio;
        if (out && frame.size > 0) {
            std::fwrite(frame.buffer.get(), 1, frame.size, out);
            // Flushed per frame so the dump can be read as soon as PushFrame returns.
            std::fflush(out);
        }
    }
    xop_sim::PushedFrame record;
    record.suffix = suffix;
    record.channel = channel;
    record.type = frame.type;
    record.timestamp = frame.timestamp;
    record.size = frame.size;
    std::lock_guard<std::mutex> l(r.lock);
    // With kept at 0 nothing is copied and only the counts move. At 1024, the 1025th frame pushes
    // out the first.
    if (r.kept > 0) {
        record.data.assign(frame.buffer.get(), frame.buffer.get() + frame.size);
        r.frames.push_back(std::move(record));
        while (r.frames.size() > r.kept)
            r.frames.pop_front();
    }
    ++r.counts[channel];
    r.changed.notify_all();
    return true;
}

}  // namespace xop

namespace xop_sim {

void reset() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    r.frames.clear();
    r.counts[0] = r.counts[1] = 0;
    // Also frees pushes blocked by a hold, which the notify below wakes. The kept limit is left as
    // it was set.
    r.held = false;
    r.changed.notify_all();
}

void set_kept_frames(size_t count) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    // A lower limit trims nothing at once; the next recorded push drops the surplus, unless the
    // limit is 0, when the frames already there stay.
    r.kept = count;
}

std::vector<PushedFrame> pushed() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    return std::vector<PushedFrame>(r.frames.begin(), r.frames.end());
}

uint64_t pushed_count(int channel) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    return channel == 0 || channel == 1 ? r.counts[channel] : 0;
}

void set_hold(bool held) {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    r.held = held;
    // Waiting pushes test held again when woken, so the notify matters only when the hold is
    // lifted.
    r.changed.notify_all();
}

int held_pushes() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> l(r.lock);
    // Lets a test see that a push has really reached the hold before it goes on.
    return r.waiting;
}

std::string dump_folder(const std::string& suffix) {
    // The suffix is cleaned before it is joined, so the result stays below the dump root.
    return host::device_path("/tmp/rtsp-out/") + safe_suffix(suffix);
}

}  // namespace xop_sim
