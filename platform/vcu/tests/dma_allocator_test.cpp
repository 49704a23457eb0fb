// The DMA allocator on the /dev/mem stand-in: ranges never shared, addresses the logic can take,
// memory another process reads through the file, and no start on the device root "/".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/host_paths.h"
#include "platform/phys_mem.h"
#include "platform/vcu/dma_arena.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/kit_pool.h"
#include "platform/vcu/tests/support/kit_rig.h"

namespace {

struct Range {
    AL_PADDR lo;
    AL_PADDR hi;
};

// Ranges are half open, so neighbours that merely touch, such as 0 to 4096 and 4096 to 8192, do
// not count as overlapping.
bool overlap(const Range& a, const Range& b) {
    return a.lo < b.hi && b.lo < a.hi;
}

TEST(DmaAllocator, HandlesNeverOverlapAndStayBelowFourGiB) {
    kit_testing::KitSandbox root;
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TAllocator* b = AL_DmaAlloc_Create("/dev/hwcodecIP");
    ASSERT_TRUE(a && b);
    std::vector<std::pair<AL_TAllocator*, AL_HANDLE>> handles;
    std::vector<Range> ranges;
    const size_t sizes[] = {1, 4096, 4097, 3 << 20, 100, 1 << 20};
    for (int round = 0; round < 4; ++round)
        for (size_t size : sizes) {
            // The parity of round plus size picks the owner: 4096 goes to b in round 0 and to a in
            // round 1. Each size is thus requested from both allocators, with their ranges mixed.
            AL_TAllocator* owner = (round + size) % 2 ? a : b;
            AL_HANDLE h = AL_Allocator_AllocNamed(owner, size, "test");
            ASSERT_NE(h, nullptr);
            const AL_PADDR p = AL_Allocator_GetPhysicalAddr(owner, h);
            EXPECT_LT(p + size, 1ull << 32);
            EXPECT_GE(p, vcu::kArenaPhys);
            const Range r{p, p + size};
            // Nothing is freed inside the loops, so every earlier range is still live and has to
            // be compared.
            for (const Range& other : ranges)
                EXPECT_FALSE(overlap(r, other));
            ranges.push_back(r);
            handles.emplace_back(owner, h);
        }
    // A freed range is handed out again, still without overlap.
    AL_Allocator_Free(handles[1].first, handles[1].second);
    // The freed handle was the 4096 bytes of round 0, owned by b. Getting the same address from a
    // shows that free space is common to both allocators.
    AL_HANDLE again = AL_Allocator_Alloc(a, 4096);
    EXPECT_EQ(AL_Allocator_GetPhysicalAddr(a, again), ranges[1].lo);
    AL_Allocator_Free(a, again);
    // This handle is already freed; left in the list, the loop below would free it a second time.
    handles.erase(handles.begin() + 1);
    for (const auto& [owner, h] : handles)
        AL_Allocator_Free(owner, h);
    AL_Allocator_Destroy(a);
    AL_Allocator_Destroy(b);
}

TEST(DmaAllocator, AnotherProcessGetsOtherRangesAndReadsTheBytesThroughDevMem) {
    kit_testing::KitSandbox root;
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    AL_TBuffer* buf = AL_PixMapBuffer_Create_And_Allocate(a, nullptr, {256, 64},
                                                          FOURCC('N', 'V', '1', '2'), "input");
    ASSERT_NE(buf, nullptr);
    // 14 bytes are the 13 characters and the terminating zero; the child compares the same count.
    std::memcpy(AL_Buffer_GetData(buf), "picture bytes", 14);
    const AL_PADDR phys = AL_Buffer_GetPhysicalAddress(buf);
    const size_t size = AL_Buffer_GetSize(buf);

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // The child keeps its own copies of phys and size from before the fork. Its gtest failures
    // would not reach the parent's results, so it counts them and sends the number through the
    // pipe.
    const pid_t child = fork();
    if (child == 0) {
        // The other process: an allocator of its own must not get our range, and the bytes and
        // the picture description are readable through the /dev/mem file.
        int failures = 0;
        AL_TAllocator* mine = AL_DmaAlloc_Create("/dev/hwcodecIP");
        AL_HANDLE h = mine ? AL_Allocator_Alloc(mine, 8192) : nullptr;
        const AL_PADDR p = h ? AL_Allocator_GetPhysicalAddr(mine, h) : 0;
        // A failed allocation counts as a failure too; otherwise an address of 0 could pass as not
        // overlapping.
        if (!h || (p < phys + size && phys < p + 8192)) ++failures;
        vcu::ArenaView view;
        if (!view.map()) ++failures;
        const uint8_t* bytes = view.at(static_cast<uint32_t>(phys), 14);
        if (!bytes || std::memcmp(bytes, "picture bytes", 14) != 0) ++failures;
        const vcu::ArenaPicture* pic = view.find_picture(static_cast<uint32_t>(phys));
        // The pitch equals the width of 256, so the chroma plane starts right after 256 * 64 =
        // 16384 luma bytes.
        if (!pic || pic->width != 256 || pic->pitch_y != 256 || pic->offset_c != 256 * 64)
            ++failures;
        (void)!write(pipefd[1], &failures, sizeof failures);
        // _exit skips the exit handlers and static destructors inherited from the test process,
        // and keeps the child from going on into the parent's part of the test.
        _exit(0);
    }
    int failures = -1;
    ASSERT_EQ(read(pipefd[0], &failures, sizeof failures), static_cast<ssize_t>(sizeof failures));
    // The child has ended after this, so the buffer is not destroyed while the other process still
    // reads it.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(failures, 0);
    close(pipefd[0]);
    close(pipefd[1]);
    AL_Buffer_Destroy(buf);
    AL_Allocator_Destroy(a);
}

TEST(DmaAllocator, RefusedWithoutTheDeviceOrOnTheDeviceRoot) {
    testing_support::SandboxRoot root;  // no dev/hwcodecIP
    EXPECT_EQ(AL_DmaAlloc_Create("/dev/hwcodecIP"), nullptr);
    EXPECT_EQ(AL_SchedulerEnc_Create(AL_GetHardwareDriver(), nullptr, "/dev/hwcodecIP"), nullptr);
    // The device root outlives this test, so it is saved here and restored at the end. The checks
    // in between are EXPECTs, which carry on after a failure and so still reach the restore.
    const std::string previous = host::device_root();
    host::set_device_root("/");
    EXPECT_EQ(AL_DmaAlloc_Create("/dev/hwcodecIP"), nullptr);
    EXPECT_EQ(vcu::DmaArena::instance(), nullptr);
    host::set_device_root(previous);
}

TEST(DmaAllocator, FullArenaRefusesInsteadOfOverlapping) {
    kit_testing::KitSandbox root;
    AL_TAllocator* a = AL_DmaAlloc_Create("/dev/hwcodecIP");
    const size_t arena = vcu::DmaArena::instance()->size();
    // A request for the arena's entire size must come back null, which leaves no handle to free.
    EXPECT_EQ(AL_Allocator_Alloc(a, arena), nullptr);
    AL_Allocator_Destroy(a);
}

}  // namespace
