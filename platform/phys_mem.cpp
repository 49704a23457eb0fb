#include "platform/phys_mem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/device_open.h"
#include "platform/device_root.h"
#include "platform/host_paths.h"

namespace host {
namespace {

// Off the device the sparse stand-in is made on first use.
int open_dev_mem() {
    // Off the device without a root of its own this would be the PC's real /dev/mem.
    if (root_missing()) {
        errno = EPERM;
        return -1;
    }
    const std::string path = device_path("/dev/mem");
    int flags = O_RDWR | O_SYNC | O_CLOEXEC;
    if (!on_device()) {
        // Made and opened below the device root: a link at <root>/dev leads nowhere.
        if (!ensure_device_folder("/dev")) return -1;
        flags |= O_CREAT;
    }
    return device_open(path, flags, 0600);
}

}  // namespace

bool dev_mem_open_report() {
    const int fd = open_dev_mem();
    if (fd < 0) {
        std::printf("Fail to open /dev/mem fd=%08x\n", static_cast<unsigned>(fd));
        return false;
    }
    std::printf("Success to open /dev/mem fd=%08x\n", static_cast<unsigned>(fd));
    close(fd);
    return true;
}

PhysWindow::~PhysWindow() {
    unmap();
}

PhysWindow::PhysWindow(PhysWindow&& other) noexcept : base_(other.base_), size_(other.size_) {
    other.base_ = nullptr;
    other.size_ = 0;
}

PhysWindow& PhysWindow::operator=(PhysWindow&& other) noexcept {
    if (this != &other) {
        unmap();
        base_ = other.base_;
        size_ = other.size_;
        other.base_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool PhysWindow::map(uint64_t phys, size_t size) {
    unmap();
    const int fd = open_dev_mem();
    if (fd < 0) return false;
    if (!on_device()) {
        // A sparse stand-in: grow it so the window lies inside the file.
        struct stat st {};
        off_t needed = static_cast<off_t>(phys + size);
        if (fstat(fd, &st) == 0 && st.st_size < needed && ftruncate(fd, needed) != 0) {
            close(fd);
            return false;
        }
    }
    void* base =
        mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(phys));
    close(fd);
    if (base == MAP_FAILED) return false;
    base_ = base;
    size_ = size;
    return true;
}

void PhysWindow::unmap() {
    if (base_) munmap(base_, size_);
    base_ = nullptr;
    size_ = 0;
}

void PhysWindow::store64(size_t offset, uint64_t value) const {
    *reinterpret_cast<volatile uint64_t*>(data() + offset) = value;
}

void PhysWindow::store32(size_t offset, uint32_t value) const {
    *reinterpret_cast<volatile uint32_t*>(data() + offset) = value;
}

uint32_t PhysWindow::load32(size_t offset) const {
    return *reinterpret_cast<volatile uint32_t*>(data() + offset);
}

}  // namespace host
