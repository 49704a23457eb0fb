/*
 * Makes a System V shared memory segment exclusively and, when the key is taken, removes a
 * left-over one and tries once more.
 */
#include "panelui/mixer/mixer_segment.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>

int mixer_segment_make(key_t key, size_t size) {
    const int id = shmget(key, size, IPC_CREAT | IPC_EXCL | 0666);
    if (id != -1 || errno != EEXIST) return id;
    // Size 0 without flags finds the existing segment whatever its size.
    const int old = shmget(key, 0, 0);
    shmid_ds state{};
    if (old == -1 || shmctl(old, IPC_STAT, &state) != 0) {
        errno = EEXIST;
        return -1;
    }
    const bool maker_gone = kill(state.shm_cpid, 0) == -1 && errno == ESRCH;
    if (state.shm_nattch != 0 || !maker_gone) {
        errno = EEXIST;
        return -1;
    }
    shmctl(old, IPC_RMID, nullptr);
    return shmget(key, size, IPC_CREAT | IPC_EXCL | 0666);
}
