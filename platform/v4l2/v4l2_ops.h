// The system calls of V4L2 capture, as a table.
//
// On the device the table makes the plain system calls on the given paths. Off the device every
// path resolves below the device root, and a "/dev/videoN" whose file there is a camera
// description (fake_camera.h) is a fake camera: stat shows it as a character device and the other
// calls on its descriptor are answered by the fake. Tests may install a table of their own. The
// calls may come from any thread; installing a table is for test set-up only.
#pragma once

#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

struct V4l2Ops {
    int (*stat)(const char* path, struct stat* st);
    int (*open)(const char* path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
    void* (*mmap)(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
    int (*munmap)(void* addr, size_t length);
    int (*select)(int nfds, fd_set* read, fd_set* write, fd_set* except, struct timeval* timeout);
};

// The table in use.
const V4l2Ops& v4l2_ops();
// Replaces the table (nullptr: the system table again); returns the previous one.
const V4l2Ops* v4l2_ops_install(const V4l2Ops* ops);
// The table of system calls with fake cameras off the device.
const V4l2Ops& v4l2_system_ops();
