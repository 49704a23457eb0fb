// A small tmpfs of a given size mounted over a folder in a mount namespace of the calling
// thread's own: a disk that a test can fill up without touching the machine's file systems. The
// calling thread, the threads it starts and the programs it starts from then on see it; the
// machine's other processes (and threads started before) do not. When the object goes, the tmpfs
// is unmounted and the thread is back in the namespace it came from. Where no namespace or no
// tmpfs can be had (not root), mounted() is false and why() says why.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class OwnTmpfs {
  public:
    OwnTmpfs(const std::string& mount_point, uint64_t bytes);
    ~OwnTmpfs();
    OwnTmpfs(const OwnTmpfs&) = delete;
    OwnTmpfs& operator=(const OwnTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // Takes all but about `keep` bytes of the free space (a file "filler" of allocated pages),
    // as `dd` filling the disk would.
    bool fill(uint64_t keep = 0);
    // Bytes still free.
    uint64_t free_bytes() const;

  private:
    std::string mount_point_, why_;
    int old_namespace_ = -1;
    bool own_namespace_ = false;
    bool mounted_ = false;
};

}  // namespace testing_support
