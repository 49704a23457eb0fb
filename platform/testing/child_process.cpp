/*
 * Starts programs for tests and tracks them by process id until they are reaped. ChildProcess
 * forks one program with its output going to a log file; running() polls it without blocking and
 * stores the wait status once it ends, and wait_exit() and stop() build on that. The free
 * functions work from /proc and on bare process ids, for processes further down the tree or found
 * by name. A wait status can be collected only once, so whichever call reaps a process is the one
 * that learns how it ended.
 */
#include "platform/testing/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {

ChildProcess::~ChildProcess() {
    if (!running()) return;
    // The tree is collected while the program still lives: once it is dead its children get
    // another parent and can no longer be found from pid_.
    std::set<pid_t> below;
    descendants(pid_, below);
    stop();
    for (pid_t pid : below)
        kill_and_reap(pid);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const EnvList& env,
                         const std::string& log_path, const std::string& workdir) {
    // pid_ is kept after the program ends, so an object that has started one program refuses a
    // second.
    if (argv.empty() || pid_ > 0) return false;
    log_path_ = log_path;
    // Everything the child needs is prepared before fork.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        // Inherited entries that `env` also sets are dropped, so the child sees one value for the
        // key instead of two.
        bool replaced =
            std::any_of(env.begin(), env.end(), [&](const auto& kv) { return kv.first == key; });
        if (!replaced) env_text.push_back(entry);
    }
    std::string path_value = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (const auto& kv : env) {
        env_text.push_back(kv.first + "=" + kv.second);
        if (kv.first == "PATH") path_value = kv.second;
    }
    // These pointers lead into the strings of env_text, which must not change from here until
    // execve.
    std::vector<char*> envp;
    for (auto& s : env_text)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);
    // The program's path: as given when it holds a '/', else the first match on PATH.
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        std::stringstream dirs(path_value);
        std::string dir;
        while (std::getline(dirs, dir, ':')) {
            // An empty PATH entry means the current directory. The search runs in the parent,
            // before the change to `workdir`.
            std::string candidate = (dir.empty() ? "." : dir) + "/" + argv[0];
            if (access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
        }
    }
    // Append mode keeps what earlier programs wrote to the same log. The descriptor itself closes
    // on exec, while its dup2 copies on 1 and 2 stay open.
    int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(log);
        return false;
    }
    if (pid == 0) {
        dup2(log, 1);
        dup2(log, 2);
        int null_in = open("/dev/null", O_RDONLY);
        if (null_in >= 0) dup2(null_in, 0);
        // The child leaves through _exit, so the parent's exit handlers and buffered output do not
        // run twice. Code 126 marks a failed chdir and 127 a failed exec; both reach the parent in
        // the wait status.
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argp.data(), envp.data());
        _exit(127);
    }
    close(log);
    pid_ = pid;
    status_ = -1;
    return true;
}

bool ChildProcess::running() {
    // A status other than -1 means the child was already reaped; waiting again could hit nothing
    // or a reused id.
    if (pid_ <= 0 || status_ != -1) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        return false;
    }
    // An error from waitpid, as when the child was reaped elsewhere, also counts as not running
    // and leaves status_ at -1.
    return r == 0;
}

int ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This is the raw wait status, not the exit code: exit code 3 comes back as 768, death by
    // SIGKILL as 9.
    return status_;
}

void ChildProcess::stop() {
    if (running()) {
        kill(pid_, SIGKILL);
        int status = 0;
        // A signal can interrupt the blocking wait; without the retry the child would stay a
        // zombie.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        status_ = status;
    }
}

std::string ChildProcess::output() const {
    std::ifstream in(log_path_, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void descendants(pid_t pid, std::set<pid_t>& found) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return;
    std::vector<pid_t> children;
    while (dirent* task = readdir(dir)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream list(tasks + "/" + task->d_name + "/children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    // The directory is closed before the recursion, so a deep tree does not hold one open
    // descriptor per level. An id already in `found` is not followed again.
    closedir(dir);
    for (pid_t child : children)
        if (found.insert(child).second) descendants(child, found);
}

bool become_subreaper() {
    return prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

std::vector<pid_t> pids_named(const std::string& name) {
    std::vector<pid_t> pids;
    DIR* proc = opendir("/proc");
    if (!proc) return pids;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not process ids, such as "self", which parses as 0.
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string text;
        std::getline(stat, text);
        // "<pid> (<comm>) <state> ..."; the name may itself hold ')' so take the last one.
        size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size())
            continue;
        if (text.substr(open + 1, close - open - 1) != name) continue;
        char state = text[close + 2];
        // Zombies and dead processes still have an entry but no longer run.
        if (state == 'Z' || state == 'X') continue;
        pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

int reap_if_ended(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid ? status : -1;
}

void kill_and_reap(pid_t pid) {
    // To kill(), 0 means the caller's whole process group and negative values mean groups or every
    // process, so these must not get through.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int status = 0;
    // Only our children (or adopted orphans) can be waited for; others are left to their parent.
    for (int i = 0; i < 200; ++i) {
        // Polls up to 200 times 5 ms, about a second, so a process that is slow to die cannot hang
        // the test. ECHILD means it is not ours to reap.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string unique_program_name(const std::string& stem) {
    // The kernel keeps 15 characters of a name, and pids_named compares exactly. Seven from the
    // stem leave eight for the id: "recorder" in process 4242 gives "recorde4242".
    std::string name = stem.substr(0, 7) + std::to_string(getpid());
    return name.substr(0, 15);
}

}  // namespace testing_support
