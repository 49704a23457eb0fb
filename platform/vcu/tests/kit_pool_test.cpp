// Buffer pools: reference counts bring buffers back, waits end on release and on decommit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_pool.h"

namespace {

// Each test starts with a fresh pool of two buffers, few enough for a test to empty it with two
// gets.
struct PoolFixture : ::testing::Test {
    BufPool pool;
    void SetUp() override {
        AL_TStreamMetaData* meta = AL_StreamMetaData_Create(8);
        ASSERT_EQ(pool.Init(AL_GetDefaultAllocator(), {2, 1024, "stream", &meta->tMeta}), 0);
        // The pool clones the template for its buffers, so the caller still owns the original and
        // can destroy it straight after Init.
        AL_MetaData_Destroy(&meta->tMeta);
    }
};

TEST_F(PoolFixture, BuffersCarryACopyOfTheTemplateAndReturnOnTheLastReference) {
    AL_TBuffer* a = pool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    AL_TBuffer* b = pool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    ASSERT_TRUE(a && b);
    // Different addresses show that each buffer has its own record; with a shared one, sections
    // written for one unit would appear in the other.
    EXPECT_NE(AL_Buffer_GetMetaData(a, AL_META_TYPE_STREAM),
              AL_Buffer_GetMetaData(b, AL_META_TYPE_STREAM));
    EXPECT_EQ(AL_Buffer_GetSize(a), 1024u);
    EXPECT_EQ(pool.GetBuffer(AL_BUF_MODE_NONBLOCK), nullptr);
    AL_Buffer_Ref(a);
    AL_Buffer_Unref(a);
    EXPECT_EQ(pool.GetBuffer(AL_BUF_MODE_NONBLOCK), nullptr) << "one reference is left";
    AL_Buffer_Unref(a);
    AL_TBuffer* again = pool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    // The other buffer is still out, so the one just released is the only one the pool can hand
    // back.
    EXPECT_EQ(again, a);
    AL_Buffer_Unref(again);
    AL_Buffer_Unref(b);
}

TEST_F(PoolFixture, WaitingGetWakesOnRelease) {
    AL_TBuffer* a = pool.GetBuffer();
    AL_TBuffer* b = pool.GetBuffer();
    std::atomic<AL_TBuffer*> got{nullptr};
    std::thread waiter([&] { got = pool.GetBuffer(AL_BUF_MODE_BLOCK); });
    // Gives the waiter time to block. With both buffers out, it cannot have got one, however the
    // threads are scheduled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(got.load(), nullptr);
    AL_Buffer_Unref(b);
    waiter.join();
    EXPECT_EQ(got.load(), b);
    AL_Buffer_Unref(got.load());
    AL_Buffer_Unref(a);
}

TEST_F(PoolFixture, DecommitEndsEveryWaitAndLaterGetsUntilCommit) {
    AL_TBuffer* a = pool.GetBuffer();
    AL_TBuffer* b = pool.GetBuffer();
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (!pool.GetBuffer(AL_BUF_MODE_BLOCK)) ++ended;
        });
    // No pause is needed before this: a waiter already blocked is woken with null, and one that
    // arrives later gets null at once.
    pool.Decommit();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(ended.load(), 3);
    // The buffer goes back while the pool is decommitted. The next get still fails although a
    // buffer is free, and after Commit that same buffer is handed out.
    AL_Buffer_Unref(a);
    EXPECT_EQ(pool.GetBuffer(), nullptr);
    pool.Commit();
    AL_TBuffer* c = pool.GetBuffer(AL_BUF_MODE_NONBLOCK);
    EXPECT_EQ(c, a);
    AL_Buffer_Unref(c);
    AL_Buffer_Unref(b);
}

TEST(PixMapPool, PlanesFollowTheDescriptionAndTheMetaDataTemplate) {
    PixMapBufPool pool;
    const TFourCC nv12 = FOURCC('N', 'V', '1', '2');
    pool.SetFormat({1920, 1080}, nv12);
    // The luma plane has 1088 rows, 1080 rounded up to a multiple of 16, so chroma starts at 1920
    // * 1088 = 2088960. The picture's own height stays 1080.
    pool.AddChunk(1920 * 1088 * 3 / 2, {{AL_PLANE_Y, 0, 1920}, {AL_PLANE_UV, 1920 * 1088, 1920}});
    ASSERT_EQ(pool.Init(AL_GetDefaultAllocator(), 2, "input"), 0);
    AL_TBuffer* b = pool.GetBuffer();
    EXPECT_EQ(AL_PixMapBuffer_GetFourCC(b), nv12);
    EXPECT_EQ(AL_PixMapBuffer_GetDimension(b).iHeight, 1080);
    EXPECT_EQ(AL_PixMapBuffer_GetPlaneOffset(b, AL_PLANE_UV), 1920 * 1088);
    EXPECT_EQ(AL_PixMapBuffer_GetPlaneAddress(b, AL_PLANE_UV) - AL_Buffer_GetData(b), 1920 * 1088);
    AL_Buffer_Unref(b);
}

TEST(Buffer, ChunksMetaDataAndUserData) {
    AL_TBuffer* b = AL_Buffer_Create_And_AllocateNamed(AL_GetDefaultAllocator(), 100, nullptr, "a");
    ASSERT_NE(b, nullptr);
    // The chunk made at creation has index 0, so the first one added is 1.
    EXPECT_EQ(AL_Buffer_AllocateChunkNamed(b, 50, "qp-ext"), 1);
    EXPECT_STREQ(AL_Buffer_GetChunkName(b, 1), "qp-ext");
    EXPECT_EQ(AL_Buffer_GetSizeChunk(b, 1), 50u);
    AL_TPictureMetaData* pic = AL_PictureMetaData_Create();
    EXPECT_TRUE(AL_Buffer_AddMetaData(b, &pic->tMeta));
    AL_TPictureMetaData* twice = AL_PictureMetaData_Create();
    EXPECT_FALSE(AL_Buffer_AddMetaData(b, &twice->tMeta)) << "one record per type";
    // A refused record stays with the caller, who has to destroy it; the accepted one is left to
    // the buffer.
    AL_MetaData_Destroy(&twice->tMeta);
    EXPECT_EQ(AL_Buffer_GetMetaData(b, AL_META_TYPE_PICTURE), &pic->tMeta);
    EXPECT_EQ(AL_Buffer_GetMetaData(b, AL_META_TYPE_LOOKAHEAD), nullptr);
    AL_Buffer_Destroy(b);
}

TEST(StreamMeta, SectionsStopAtTheirMaximum) {
    AL_TStreamMetaData* m = AL_StreamMetaData_Create(2);
    EXPECT_EQ(AL_StreamMetaData_AddSection(m, 0, 6, 0), 0);
    EXPECT_EQ(AL_StreamMetaData_AddSection(m, 6, 10, AL_SECTION_END_FRAME_FLAG), 1);
    // With room for two sections, the third is refused with -1, where a successful call returns
    // the new section's index.
    EXPECT_EQ(AL_StreamMetaData_AddSection(m, 16, 1, 0), -1);
    // The clone carries the section table along, and both records are destroyed separately.
    AL_TMetaData* copy = AL_MetaData_Clone(&m->tMeta);
    EXPECT_EQ(reinterpret_cast<AL_TStreamMetaData*>(copy)->pSections[1].uLength, 10u);
    AL_MetaData_Destroy(copy);
    AL_MetaData_Destroy(&m->tMeta);
}

}  // namespace
