// A fake USB camera behind the V4L2 ops table (v4l2_ops.h), described by a text file
// (fake_camera_description.h).
//
// Its descriptor is an eventfd, so select() works on it: the camera's own thread fills one queued
// buffer per frame interval (the S_PARM time per frame, else the mode's interval) with the next
// access unit or JPEG picture of its file, looped (a YUYV mode gets a grey picture), and signals
// the descriptor. It answers QUERYCAP, ENUM_FMT, ENUM_FRAMESIZES, ENUM_FRAMEINTERVALS, S_FMT,
// G_PARM, S_PARM, REQBUFS, QUERYBUF, QBUF, DQBUF, STREAMON and STREAMOFF, single-plane capture
// with memory-mapped buffers only. Once its description file is removed (unplugged) select and
// DQBUF fail with ENODEV. All calls are thread-safe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/v4l2/fake_camera_description.h"

// Opens a fake camera on a description; the descriptor, or -1 with errno set.
int fake_camera_open(const std::string& description_path, const FakeCameraDescription& d);
bool fake_camera_owns(int fd);
// False when the descriptor is no fake camera.
bool fake_camera_close(int fd);
int fake_camera_ioctl(int fd, unsigned long request, void* arg);
void* fake_camera_mmap(int fd, size_t length, off_t offset);
// True when the mapping was a fake camera's buffer (then unmapped).
bool fake_camera_munmap(void* address, size_t length);
// False once the description file has gone.
bool fake_camera_present(int fd);
