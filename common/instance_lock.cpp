#include "common/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/device_open.h"
#include "platform/host_paths.h"

std::string instance_lock_path(const std::string& program) {
    return host::device_path("/tmp/" + program + ".lock");
}

namespace {

pid_t holder_read(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

InstanceLock instance_lock_take(const std::string& program, pid_t* holder, std::string* error) {
    const std::string path = instance_lock_path(program);
    host::ensure_device_folder("/tmp");
    // Never through a planted link: the lock file is ours alone.
    // Nor through a link at a folder on its way out of the device root.
    const int fd = host::device_open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        const int code = errno;
        const std::string way = host::device_path_refusal(path);
        if (error) *error = path + ": " + (way.empty() ? std::strerror(code) : way);
        return InstanceLock::Unavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        if (why == EWOULDBLOCK) {
            if (holder) *holder = holder_read(fd);
            close(fd);
            return InstanceLock::HeldByOther;
        }
        if (error) *error = path + ": " + std::strerror(why);
        close(fd);
        return InstanceLock::Unavailable;
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text, static_cast<size_t>(length), 0) != length) {
        // The lock holds even when the id could not be written; a refused start then names no id.
    }
    // The descriptor stays open on purpose: closing it would drop the lock.
    return InstanceLock::Taken;
}

bool instance_lock_or_explain(const std::string& program) {
    pid_t holder = 0;
    std::string error;
    switch (instance_lock_take(program, &holder, &error)) {
        case InstanceLock::Taken:
            return true;
        case InstanceLock::HeldByOther:
            instance_lock_explain_held(program, holder);
            return false;
        case InstanceLock::Unavailable:
            std::fprintf(stderr, "%s: cannot take the instance lock: %s\n", program.c_str(),
                         error.c_str());
            return false;
    }
    return false;
}

void instance_lock_explain_held(const std::string& program, pid_t holder) {
    if (holder > 0)
        std::fprintf(stderr, "%s already running (pid %d) on device root %s\n", program.c_str(),
                     static_cast<int>(holder), host::device_root().c_str());
    else
        std::fprintf(stderr, "%s already running on device root %s\n", program.c_str(),
                     host::device_root().c_str());
}

bool instance_lock_held_elsewhere(const std::string& program, pid_t* holder) {
    // No O_CREAT and no folder made: without the file nobody holds the lock.
    const int fd = host::device_open(instance_lock_path(program), O_RDONLY);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held && holder) *holder = holder_read(fd);
    close(fd);  // drops the shared lock this probe may have had
    return held;
}

bool instance_lock_explain_if_held(const std::string& program) {
    pid_t holder = 0;
    if (!instance_lock_held_elsewhere(program, &holder)) return false;
    instance_lock_explain_held(program, holder);
    return true;
}
