// Loaded with LD_PRELOAD into a program under test: while the file that PEMO_THREAD_FAIL_FILE
// names exists, pthread_create fails with EAGAIN, as it does when the system is out of processes.
// Built without the sanitizers, so that it can be loaded before their runtime.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                   void* argument) {
    static create_fn real;
    if (!real) real = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
    const char* file = getenv("PEMO_THREAD_FAIL_FILE");
    if (!real || (file && *file && access(file, F_OK) == 0)) return EAGAIN;
    return real(thread, attributes, body, argument);
}
