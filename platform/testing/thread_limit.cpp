/*
 * Runs a body in a process that may start no further task, reports checks made there, and builds
 * the environment that loads the failing pthread_create into another program.
 */
#include "platform/testing/thread_limit.h"

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/testing/sandbox.h"

namespace testing_support {

void run_without_threads(const std::function<int()>& body) {
    if (geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        // The user goes last: once setuid has given root up, the groups could no longer be
        // changed.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(120);
    }
    const rlimit one{1, 1};
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(121);
    const int result = body();
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(result);
}

int child_check(bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "FAILED: %s\n", what);
    return ok ? 0 : 1;
}

EnvList thread_fail_env(const std::string& file) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : "";
    // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
    options += "verify_asan_link_order=0";
    return {{"LD_PRELOAD", build_dir() + "/bin/libthread_fail_preload.so"},
            {"ASAN_OPTIONS", options},
            {"PEMO_THREAD_FAIL_FILE", file}};
}

}  // namespace testing_support
