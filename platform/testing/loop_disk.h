// A small ext4 disk made from an image file and mounted on a loop device, for tests that need a
// disk of a given size (a full disk, too little free space). Unmounted and removed when it goes.
// Where no loop device can be mounted (no root, no loop support) mounted() is false.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class LoopDisk {
  public:
    LoopDisk(const std::string& image, const std::string& mount_point, int megabytes);
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Takes all but `keep` bytes of the free space (the space is reserved, not written).
    bool fill(uint64_t keep);

  private:
    std::string image_, mount_point_;
    bool mounted_ = false;
};

}  // namespace testing_support
