// The software encoder behind the kit's calls: streams ffprobe and a decoder accept, sections as
// the application reads them, the status thread's delivery rules, and the dynamic commands.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <thread>

#include "platform/testing/thread_names.h"
#include "platform/vcu/access_unit.h"
#include "platform/vcu/dma_arena.h"
#include "platform/vcu/kit_meta.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/tests/support/kit_rig.h"

using kit_testing::EncoderRig;
using kit_testing::KitSandbox;
using kit_testing::RigOptions;

namespace {

// Feeds `count` pattern pictures and flushes; false when the end did not come.
bool encode_pictures(EncoderRig& rig, int count, int first = 0) {
    // The number fed is the one decode_sequence_numbers later reads back from the decoded picture,
    // so a second batch passes `first` to continue the count: 120 pictures from 120 carry 120 to
    // 239.
    for (int i = 0; i < count; ++i)
        if (!rig.feed(static_cast<uint32_t>(first + i))) return false;
    // An encoder takes one flush and refuses a second, so this helper has to be the last feeding
    // step on its rig. Pictures that must come before a command are fed with rig.feed() directly.
    return rig.flush() && rig.wait_end();
}

// One row per codec. The format name goes to ffprobe as the demuxer, the codec name is what it
// must report back.
struct CodecCase {
    bool hevc;
    const char* format;
    const char* codec_name;
    // Length in bytes of the access unit delimiter section with its four-byte start code: H.264
    // adds one header byte and one payload byte (6), HEVC has a two-byte header (7).
    uint32_t delimiter;
};

class EncoderStreamTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(EncoderStreamTest, OneHundredTwentyPicturesOf720pReadBackByFfprobe) {
    const CodecCase c = GetParam();
    KitSandbox root;
    RigOptions o;
    o.hevc = c.hevc;
    o.width = 1280;
    o.height = 720;
    o.fps = 60;
    // A GOP as long as the frame rate puts an IDR at pictures 0 and 60; the next would be 120,
    // just past the end.
    o.gop = 60;
    o.bit_rate = 4000000;
    EncoderRig rig(o);
    ASSERT_EQ(rig.create_result(), AL_SUCCESS);
    ASSERT_TRUE(encode_pictures(rig, 120));

    kit_testing::Delivered& d = rig.delivered();
    // One entry per unit, each entry listing that unit's section lengths in stream order. Later
    // checks index units by picture, so a wrong count ends the test here.
    ASSERT_EQ(d.lengths.size(), 120u);
    for (const auto& unit : d.lengths) {
        ASSERT_FALSE(unit.empty());
        EXPECT_EQ(unit.front(), c.delimiter);  // every unit opens with its delimiter
        for (size_t i = 1; i < unit.size(); ++i)
            EXPECT_NE(unit[i], c.delimiter) << "only the delimiter has that length";
    }
    const std::string path = kit_testing::write_file(root.path() + "/out.es", d.bytes);
    const kit_testing::ProbeResult p = kit_testing::probe(path, c.format);
    EXPECT_EQ(p.codec, c.codec_name);
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
    EXPECT_EQ(p.frames, 120);
    EXPECT_EQ(p.key_frames, (std::vector<int>{0, 60}));

    // ffprobe's frame count would not reveal a repeated or swapped picture. Reading the number out
    // of each decoded picture does, since the list must be exactly 0 to 119.
    const std::vector<int64_t> numbers = kit_testing::decode_sequence_numbers(d.bytes, c.hevc);
    std::vector<int64_t> expected(120);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(numbers, expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, EncoderStreamTest,
                         ::testing::Values(CodecCase{false, "h264", "h264", 6},
                                           CodecCase{true, "hevc", "hevc", 7}),
                         [](const auto& info) { return info.param.hevc ? "Hevc" : "Avc"; });

TEST(EncoderStream, SmallStreamBufferWrapsSectionsThatStillDecodeInOrder) {
    KitSandbox root;
    RigOptions o;
    o.stream_buffer_size = 64 * 1024;  // a few pictures per lap
    EncoderRig rig(o);
    ASSERT_TRUE(encode_pictures(rig, 40));
    kit_testing::Delivered& d = rig.delivered();
    // Guards the test itself: without at least one wrapped section the decode below would pass
    // without touching the wrap path.
    EXPECT_GT(d.wrapped, 0);
    const std::vector<int64_t> numbers = kit_testing::decode_sequence_numbers(d.bytes, false);
    std::vector<int64_t> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(numbers, expected);
}

TEST(EncoderStream, BPicturesNeedNoMoreThanNumBPlusTwoSources) {
    KitSandbox root;
    RigOptions o;
    o.num_b = 2;
    // Four sources serve thirty pictures, so the run completes only if the encoder gives sources
    // back while B pictures still wait for their later reference.
    o.num_source_buffers = o.num_b + 2;
    EncoderRig rig(o);
    ASSERT_TRUE(encode_pictures(rig, 30));
    kit_testing::Delivered& d = rig.delivered();
    EXPECT_EQ(d.lengths.size(), 30u);
    EXPECT_NE(std::find(d.slice_types.begin(), d.slice_types.end(), AL_SLICE_TYPE_B),
              d.slice_types.end());
    std::vector<int64_t> expected(30);
    std::iota(expected.begin(), expected.end(), 0);
    // B pictures are coded after a picture that is shown later, so the units are not in display
    // order. The decoder restores it, hence the plain ascending list.
    EXPECT_EQ(kit_testing::decode_sequence_numbers(d.bytes, false), expected);
}

TEST(EncoderStream, HevcWithBPicturesIsRefusedAtCreation) {
    KitSandbox root;
    RigOptions o;
    o.hevc = true;
    o.num_b = 1;
    EncoderRig rig(o);
    // The unsupported combination fails the creation as a whole, with no encoder left behind,
    // rather than yielding a stream without the B pictures asked for.
    EXPECT_EQ(rig.create_result(), AL_ERR_REQUEST_MALFORMED);
    EXPECT_EQ(rig.encoder(), nullptr);
}

TEST(EncoderStream, UnitLargerThanTheStreamBufferIsAnErrorNotAnOverrun) {
    KitSandbox root;
    RigOptions o;
    o.stream_buffer_size = 256;  // far too small for an IDR picture
    // With a constant QP no rate control can shrink the pictures towards the tiny buffer.
    o.rc_mode = AL_RC_CONST_QP;
    EncoderRig rig(o);
    // The overflow does not stop the sequence: all three feeds are accepted and the end is still
    // delivered.
    ASSERT_TRUE(encode_pictures(rig, 3));
    kit_testing::Delivered& d = rig.delivered();
    EXPECT_EQ(AL_Encoder_GetLastError(rig.encoder()), AL_ERR_STREAM_OVERFLOW);
    // The code also travels with the unit it concerns, so a callback can see it without asking for
    // the encoder's last error.
    EXPECT_TRUE(AL_IS_ERROR_CODE(d.errors.front()));
    for (size_t size : d.unit_sizes)
        EXPECT_EQ(size, 0u);  // nothing listed, nothing written past the end
}

TEST(EncoderStatus, CallbacksRunOnTheStatusThreadAndEndOnce) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});
    ASSERT_TRUE(encode_pictures(rig, 10));
    kit_testing::Delivered& d = rig.delivered();
    for (const std::string& name : d.thread_names)
        EXPECT_EQ(name, "enc-status-it");
    EXPECT_EQ(d.lengths.size(), 10u);
    EXPECT_EQ(d.end_count, 1);
    EXPECT_EQ(d.one_null, 0);
    // A null source is the flush request. The first one came from encode_pictures, so this one
    // must be refused.
    EXPECT_FALSE(AL_Encoder_Process(rig.encoder(), nullptr, nullptr)) << "a second flush";
    // The end arrives on another thread. The pause gives a wrongly repeated end time to be counted
    // before the second look.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(d.end_count, 1);
}

// The codec's own threads carry its name and the encoder's worker "kit-encode", so that they are
// told apart from the engine's threads; the thread that created the encoder keeps its name.
TEST(EncoderStatus, CodecThreadsCarryTheCodecsName) {
    struct Case {
        bool hevc;
        const char* codec_threads;
    };
    const Case cases[] = {{false, "x264"}, {true, "x265"}};
    // Linux limits a thread name to 16 bytes with its terminator, so this holds any name the
    // runner may have given the thread.
    char own[16] = {};
    ASSERT_EQ(pthread_getname_np(pthread_self(), own, sizeof own), 0);
    // A new thread on Linux starts with the name of its creator. With a known name here, a codec
    // thread that kept it, or a creator left renamed, shows up in the checks below.
    pthread_setname_np(pthread_self(), "encoder-caller");
    for (const Case& c : cases) {
        KitSandbox root;
        RigOptions o;
        o.hevc = c.hevc;
        EncoderRig rig(o);
        ASSERT_NE(rig.encoder(), nullptr);
        const std::vector<std::string> names = testing_support::thread_names();
        // The codec libraries may start several threads, so any number but zero will do, whereas
        // the worker below must be exactly one. That also shows that the previous case's worker
        // has gone with its rig.
        EXPECT_NE(std::count(names.begin(), names.end(), c.codec_threads), 0) << c.codec_threads;
        EXPECT_TRUE(testing_support::wait_until([] {  // the worker names itself as it starts
            const std::vector<std::string> now = testing_support::thread_names();
            return std::count(now.begin(), now.end(), "kit-encode") == 1;
        })) << c.codec_threads;
        char now[16] = {};
        pthread_getname_np(pthread_self(), now, sizeof now);
        EXPECT_STREQ(now, "encoder-caller") << c.codec_threads;
    }
    // The tests share this thread, so the name is put back for those that follow.
    pthread_setname_np(pthread_self(), own);
}

// Hands sources of `rig` to its encoder as the logic peer would, which counts each picture written
// a while after the hand-over, or never.
class LogicFeed {
  public:
    // Maps the view through which the fills are counted. A test asserts mapped() before its first
    // hand-over, because hand_over() writes through this view.
    explicit LogicFeed(EncoderRig& rig) : rig_(rig) { mapped_ = logic_.map(); }
    bool mapped() const { return mapped_; }
    // False when the source is not in the DMA arena (no fill count) or the encoder refuses it.
    bool hand_over(std::chrono::milliseconds written_after = std::chrono::milliseconds(0)) {
        uint32_t phys = 0;
        // The source goes to the encoder first and is counted as filled afterwards, so the encoder
        // holds a picture whose count has not moved yet. The opposite order would never exercise
        // that wait.
        if (!give(&phys)) return false;
        std::this_thread::sleep_for(written_after);  // the logic writing the picture
        logic_.note_filled(phys);
        return true;
    }
    bool hand_over_never_written() {
        uint32_t phys = 0;
        return give(&phys);
    }
    size_t units() {
        // The status thread appends to these lists while a test polls, so the size is read under
        // their mutex.
        std::lock_guard<std::mutex> lock(rig_.delivered().m);
        return rig_.delivered().unit_sizes.size();
    }

  private:
    bool give(uint32_t* phys) {
        // Blocks until a source is free, which makes the pool's size the limit on hand-overs in
        // flight. The physical address is read while this reference still holds the buffer, since
        // it could go to another user afterwards.
        AL_TBuffer* src = rig_.source_pool().GetBuffer(AL_BUF_MODE_BLOCK);
        if (!src) return false;
        *phys = static_cast<uint32_t>(AL_Buffer_GetPhysicalAddress(src));
        // A source without a fill count is not handed over at all, because the encoder would have
        // nothing to watch for it.
        const bool ok =
            AL_PictureFillCount(src) && AL_Encoder_Process(rig_.encoder(), src, nullptr);
        // Gives up the reference from GetBuffer on success and on refusal alike; without this a
        // refused source would never return to the pool.
        AL_Buffer_Unref(src);
        return ok;
    }

    EncoderRig& rig_;
    vcu::ArenaView logic_;
    bool mapped_ = false;
};

// A held source is read once the logic counts a picture written into it, without the next
// hand-over; the next hand-over still reads it when the count never moves.
TEST(EncoderStatus, HeldSourceIsReadWhenTheLogicCountsItWritten) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});
    LogicFeed logic(rig);
    ASSERT_TRUE(logic.mapped());
    // Each unit is awaited before the next source is handed over, so no later hand-over can be
    // what released it.
    for (size_t picture = 1; picture <= 3; ++picture) {
        ASSERT_TRUE(logic.hand_over());
        ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == picture; }))
            << "picture " << picture << " waits for the next one";
    }
    ASSERT_TRUE(logic.hand_over_never_written());  // read at the next hand-over
    // The count never moves for either of these. This second hand-over releases the first, giving
    // unit 4, and the second then stays held until the flush below brings unit 5.
    ASSERT_TRUE(logic.hand_over_never_written());
    ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == 4; }));
    ASSERT_TRUE(rig.flush());
    ASSERT_TRUE(rig.wait_end());
    EXPECT_EQ(logic.units(), 5u);
}

// A picture written later than the ones before, even more than a picture period late, is still
// read without the next hand-over.
TEST(EncoderStatus, APictureWrittenLateIsReadWithoutTheNextHandOver) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});  // 30 pictures per second
    LogicFeed logic(rig);
    ASSERT_TRUE(logic.mapped());
    // Three pictures counted at once come first, so the late one departs from the timing the
    // encoder has seen so far.
    for (size_t picture = 1; picture <= 3; ++picture) {
        ASSERT_TRUE(logic.hand_over());
        ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == picture; }));
    }
    ASSERT_TRUE(logic.hand_over(std::chrono::milliseconds(250)));  // seven periods late
    // Nothing was handed over or flushed since the late picture, so only its fill count can have
    // brought the fourth unit.
    ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == 4; }));
    ASSERT_TRUE(rig.flush());
    ASSERT_TRUE(rig.wait_end());
}

// Between pictures the worker sleeps until the next picture's fill would be due, at one picture a
// minute a minute away, longer than every wait here: a hand-over, a flush and a stop each wake it
// at once.
TEST(EncoderStatus, AHandOverAFlushAndAStopWakeTheSleepingWorker) {
    KitSandbox root;
    RigOptions o;
    // The clock ratio divides the rate in thousandths: 1 * 1000 / 60000 is one sixtieth of a
    // picture per second, or one a minute.
    o.fps = 1;
    o.clock_ratio = 60000;
    // Held by pointer so that the stop can be run, and timed, from another thread. LogicFeed keeps
    // a reference to the rig and must not be used once it is reset.
    auto rig = std::make_unique<EncoderRig>(o);
    ASSERT_NE(rig->encoder(), nullptr);
    LogicFeed logic(*rig);
    ASSERT_TRUE(logic.mapped());
    ASSERT_TRUE(logic.hand_over());
    ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == 1; }));
    ASSERT_TRUE(logic.hand_over());
    ASSERT_TRUE(testing_support::wait_until([&] { return logic.units() == 2; }))
        << "the hand-over woke the worker";
    ASSERT_TRUE(rig->flush());
    ASSERT_TRUE(rig->wait_end(30)) << "the flush woke the worker";
    std::atomic<bool> destroyed{false};
    // The flag is set only after the rig's destructor has returned, so waiting for it puts a bound
    // on the whole stop. The join comes last because the thread uses locals of this test.
    std::thread stop([&] {
        rig.reset();
        destroyed = true;
    });
    EXPECT_TRUE(testing_support::wait_until([&] { return destroyed.load(); }))
        << "the stop woke the worker";
    stop.join();
}

TEST(EncoderStatus, UnusableSourceGivesAnErrorAndComesBack) {
    struct Case {
        AL_TDimension dim;
        TFourCC fourcc;
    };
    const Case cases[] = {
        {{64, 64}, FOURCC('N', 'V', '1', '2')},    // smaller than the encoded size
        {{320, 240}, FOURCC('P', '0', '1', '0')},  // not 8-bit 4:2:0
    };
    for (const Case& c : cases) {
        KitSandbox root;
        EncoderRig rig(RigOptions{});
        AL_TBuffer* bad = AL_PixMapBuffer_Create_And_Allocate(AL_GetDefaultAllocator(), nullptr,
                                                              c.dim, c.fourcc, "bad");
        // The hand-over itself succeeds. The source is judged later, and the failure arrives
        // through the callback and the last error.
        ASSERT_TRUE(AL_Encoder_Process(rig.encoder(), bad, nullptr));
        ASSERT_TRUE(rig.flush());
        ASSERT_TRUE(rig.wait_end());
        EXPECT_TRUE(AL_IS_ERROR_CODE(AL_Encoder_GetLastError(rig.encoder())));
        EXPECT_EQ(rig.delivered().unit_sizes, std::vector<size_t>{0});  // an empty stream buffer
        EXPECT_EQ(AL_Buffer_GetRefCount(bad), 0) << "the encoder let the source go";
        // This buffer belongs to the test and not to a pool, so the test destroys it, which
        // requires that the encoder holds no reference any more.
        AL_Buffer_Destroy(bad);
    }
}

TEST(EncoderStatus, ForcedDrainErrorStillEndsWithOneNullPair) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});
    // The hooks are global to the process. The result is kept in a variable so that the hook is
    // cleared before the assertion, which would otherwise leave the test with the error still
    // forced.
    AL_Encoder_TestHooks().drain_error = AL_ERR_NO_MEMORY;
    const bool ended = encode_pictures(rig, 5);
    AL_Encoder_TestHooks().drain_error = 0;
    ASSERT_TRUE(ended);
    kit_testing::Delivered& d = rig.delivered();
    EXPECT_EQ(d.end_count, 1);
    // The forced error comes with the last callback, so an application learns of it together with
    // the end.
    EXPECT_EQ(d.errors.back(), AL_ERR_NO_MEMORY);
}

TEST(EncoderStatus, ForcedCreateCodesAndProcessFailure) {
    KitSandbox root;
    // 135 counts as an error and leaves no encoder, while 3 below counts as a warning and leaves a
    // usable one. Both must reach the caller unchanged.
    AL_Encoder_TestHooks().force_create_code = 135;
    {
        EncoderRig rig(RigOptions{});
        EXPECT_EQ(rig.create_result(), 135u);
        EXPECT_EQ(rig.encoder(), nullptr);
    }
    AL_Encoder_TestHooks().force_create_code = 3;
    {
        EncoderRig rig(RigOptions{});
        EXPECT_EQ(rig.create_result(), 3u);
        ASSERT_NE(rig.encoder(), nullptr);  // a warning leaves a working encoder
        AL_Encoder_TestHooks().fail_process = true;
        // A refused hand-over must leave the encoder intact: once the hook is cleared, the same
        // rig still encodes two pictures and ends.
        EXPECT_FALSE(rig.feed(0));
        AL_Encoder_TestHooks().fail_process = false;
        EXPECT_TRUE(encode_pictures(rig, 2));
    }
    AL_Encoder_TestHooks().force_create_code = 0;
    AL_Encoder_TestHooks().fail_lib_init = true;
    EXPECT_EQ(AL_Lib_Encoder_Init(AL_LIB_ENCODER_ARCH_HOST), AL_ERROR);
    // A failed library start must not stick, so the next attempt has to succeed. It also leaves
    // the library started for the tests after this one.
    AL_Encoder_TestHooks().fail_lib_init = false;
    EXPECT_EQ(AL_Lib_Encoder_Init(AL_LIB_ENCODER_ARCH_HOST), AL_SUCCESS);
}

TEST(EncoderStatus, HeldBackStreamBuffersStallTheEncoderUntilPutBack) {
    KitSandbox root;
    RigOptions o;
    // Four pictures but only two places for their units: the sources all fit, so the stall can
    // only come from the stream side.
    o.num_stream_buffers = 2;
    o.num_source_buffers = 4;
    EncoderRig rig(o);
    // Set before the first feed, since a unit delivered earlier would go straight back and the
    // encoder would not run dry.
    rig.hold_streams(true);
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(rig.feed(i));
    ASSERT_TRUE(rig.flush());
    ASSERT_TRUE(testing_support::wait_until([&] { return rig.held_count() == 2; },
                                            std::chrono::seconds(30)));
    // Both buffers are out: no further unit can come however long we wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.delivered().lengths.size(), 2u);
    // Holding ends before the buffers go back. In the other order units 3 and 4 could be held as
    // well, and the end might never come.
    rig.hold_streams(false);
    for (AL_TBuffer* b : rig.take_held())
        rig.put_back(b);
    ASSERT_TRUE(rig.wait_end());
    EXPECT_EQ(rig.delivered().lengths.size(), 4u);
}

TEST(EncoderCommands, SetBitRateToHalfHalvesTheBytesPerSecond) {
    KitSandbox root;
    RigOptions o;
    o.width = 640;
    o.height = 360;
    o.fps = 30;
    // Longer than the 240 pictures fed, so the only regular IDR is the first one, outside both
    // measured windows. A large IDR inside one would distort the ratio.
    o.gop = 300;
    o.bit_rate = 400000;  // below what the moving pattern would take, so the rate binds
    EncoderRig rig(o);
    // Two seconds to settle, two measured, then the same after the change.
    for (uint32_t i = 0; i < 120; ++i)
        ASSERT_TRUE(rig.feed(i));
    // The new rate must not reach pictures of the first half, so their units are awaited first.
    // The count stops at 119 because the last picture may be held until another hand-over or the
    // flush.
    ASSERT_TRUE(testing_support::wait_until(
        [&] {
            std::lock_guard<std::mutex> lock(rig.delivered().m);
            return rig.delivered().unit_sizes.size() >= 119;
        },
        std::chrono::seconds(60)));
    ASSERT_TRUE(AL_Encoder_SetBitRate(rig.encoder(), 200000));
    ASSERT_TRUE(encode_pictures(rig, 120, 120));
    const std::vector<size_t>& sizes = rig.delivered().unit_sizes;
    ASSERT_EQ(sizes.size(), 240u);
    // Sums pictures 60 to 119 and then 180 to 239, two seconds each at 30 per second. At the set
    // rates that is about 100000 and 50000 bytes, and a ratio from 0.4 to 0.6 passes.
    const double before = std::accumulate(sizes.begin() + 60, sizes.begin() + 120, 0.0);
    const double after = std::accumulate(sizes.begin() + 180, sizes.end(), 0.0);
    EXPECT_NEAR(after / before, 0.5, 0.1) << before << " then " << after << " bytes";
    EXPECT_EQ(AL_Encoder_GetCommandLog(rig.encoder()),
              (std::vector<std::string>{"SetBitRate(200000)"}));
}

TEST(EncoderCommands, RestartGopMakesTheNextPictureAnIdr) {
    KitSandbox root;
    RigOptions o;
    // Far beyond the 15 pictures fed, so a second key frame can only come from the command.
    o.gop = 300;
    EncoderRig rig(o);
    for (uint32_t i = 0; i < 10; ++i)
        ASSERT_TRUE(rig.feed(i));
    ASSERT_TRUE(AL_Encoder_RestartGop(rig.encoder()));
    // Continues the numbering at 10, after the ten pictures already handed over.
    ASSERT_TRUE(encode_pictures(rig, 5, 10));
    const std::string path =
        kit_testing::write_file(root.path() + "/gop.264", rig.delivered().bytes);
    const kit_testing::ProbeResult p = kit_testing::probe(path, "h264");
    EXPECT_EQ(p.frames, 15);
    // The command applies to the next picture handed over: the eleventh.
    EXPECT_EQ(p.key_frames, (std::vector<int>{0, 10}));
    EXPECT_EQ(rig.delivered().slice_types[10], AL_SLICE_TYPE_I);
}

TEST(EncoderStream, ReconstructedPicturesComeWithTheirUnitsInTheTiledFormat) {
    KitSandbox root;
    RigOptions o;
    o.reconstructed = true;
    EncoderRig rig(o);
    ASSERT_TRUE(encode_pictures(rig, 12));
    kit_testing::Delivered& d = rig.delivered();
    std::vector<int64_t> expected(12);
    std::iota(expected.begin(), expected.end(), 0);
    // These are picture numbers, so the comparison shows both that no reconstruction is missing
    // and that each came in its turn.
    EXPECT_EQ(d.reconstructed, expected);
    for (uint32_t fourcc : d.reconstructed_fourcc)
        EXPECT_TRUE(AL_IsTiled(fourcc));
}

TEST(EncoderCommands, HdrSeisGoIntoEveryIdrUnitAndDecodersReadThem) {
    KitSandbox root;
    RigOptions o;
    o.hevc = true;
    // Eight pictures in GOPs of four give IDR units 0 and 4, the two looked at below.
    o.gop = 4;
    EncoderRig rig(o);
    AL_THDRSEIs hdr{};
    hdr.bHasMDCV = true;
    hdr.tMDCV = {{13250, 7500, 34000}, {34500, 3000, 16000}, 15635, 16450, 10000000, 50};
    hdr.bHasCLL = true;
    hdr.tCLL = {1000, 400};
    // Set before the first picture, so that the opening IDR already carries the messages.
    ASSERT_TRUE(AL_Encoder_SetHDRSEIs(rig.encoder(), &hdr));
    ASSERT_TRUE(encode_pictures(rig, 8));
    kit_testing::Delivered& d = rig.delivered();
    // The messages follow the parameter sets of each IDR unit, one section each.
    auto count_sei = [&](size_t unit, uint8_t payload_type) {
        // The delivered bytes are all units end to end, so a unit starts at the sum of every
        // section length before it.
        size_t offset = 0, found = 0;
        for (size_t u = 0; u < unit; ++u)
            for (uint32_t length : d.lengths[u])
                offset += length;
        for (uint32_t length : d.lengths[unit]) {
            const uint8_t* s = d.bytes.data() + offset;
            // After the four-byte start code, 0x4E 0x01 is the HEVC header of a prefix SEI (type
            // 39 shifted left by one is 0x4E), and the next byte is the payload type: 137 for
            // mastering display, 144 for content light level.
            if (length > 7 && s[4] == 0x4E && s[5] == 0x01 && s[6] == payload_type) ++found;
            offset += length;
        }
        return found;
    };
    for (size_t unit : {0u, 4u}) {
        EXPECT_EQ(count_sei(unit, 137), 1u) << unit;
        EXPECT_EQ(count_sei(unit, 144), 1u) << unit;
    }
    // The two sections are the delimiter and the picture itself.
    EXPECT_EQ(d.lengths[1].size(), 2u) << "other units carry no SEI";
    const std::string path = kit_testing::write_file(root.path() + "/hdr.265", d.bytes);
    // grep counts matching lines, and two messages on two IDR pictures make four. The check is a
    // minimum, as ffprobe may print a name more than once.
    FILE* p = popen(("ffprobe -v error -f hevc -show_frames '" + path +
                     "' | grep -c -e 'Mastering display metadata' -e 'Content light level'")
                        .c_str(),
                    "r");
    char count[16] = {};
    ASSERT_NE(std::fgets(count, sizeof count, p), nullptr);
    pclose(p);
    EXPECT_GE(std::atoi(count), 4);  // both messages on both IDR pictures
    EXPECT_EQ(kit_testing::decode_sequence_numbers(d.bytes, true).size(), 8u);
}

TEST(EncoderCommands, NewInputResolutionStartsANewStreamWithAnIdr) {
    KitSandbox root;
    RigOptions o;
    o.gop = 300;
    EncoderRig rig(o);  // 320x240 sources
    for (uint32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(rig.feed(i));
    ASSERT_TRUE(AL_Encoder_SetInputResolution(rig.encoder(), {256, 192}));
    // A refused size must leave the stream alone: the slice types below show one restart, at
    // picture 4, and no second one.
    EXPECT_FALSE(AL_Encoder_SetInputResolution(rig.encoder(), {16, 16}));
    ASSERT_TRUE(encode_pictures(rig, 4, 4));
    kit_testing::Delivered& d = rig.delivered();
    // The pictures handed over after the change are the new stream, which opens with an IDR.
    EXPECT_EQ(d.slice_types, (std::vector<int>{AL_SLICE_TYPE_I, AL_SLICE_TYPE_P, AL_SLICE_TYPE_P,
                                               AL_SLICE_TYPE_P, AL_SLICE_TYPE_I, AL_SLICE_TYPE_P,
                                               AL_SLICE_TYPE_P, AL_SLICE_TYPE_P}));
    // One decoder run reads across the change of size, and no picture handed over before it is
    // lost.
    std::vector<int64_t> expected(8);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(kit_testing::decode_sequence_numbers(d.bytes, false), expected);
}

TEST(EncoderCommands, AddSeiInsertsAPrefixSectionBeforeThePicture) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});
    // Keeps the unit's buffer out of the pool, so that its sections can be edited after the
    // encoder has ended.
    rig.hold_streams(true);
    ASSERT_TRUE(encode_pictures(rig, 1));
    std::vector<AL_TBuffer*> held = rig.take_held();
    ASSERT_EQ(held.size(), 1u);
    auto* meta =
        reinterpret_cast<AL_TStreamMetaData*>(AL_Buffer_GetMetaData(held[0], AL_META_TYPE_STREAM));
    // Copied now, because AddSei raises the count in this same record.
    const int before = meta->uNumSection;
    uint8_t payload[80];
    std::iota(payload, payload + 80, 0);
    const int index = AL_Encoder_AddSei(rig.encoder(), held[0], true, 15, payload, 80, 0);
    // An index above zero keeps the delimiter first in the unit.
    ASSERT_GT(index, 0);
    EXPECT_EQ(meta->uNumSection, before + 1);
    EXPECT_EQ(meta->pSections[index].eFlags & AL_SECTION_SEI_PREFIX_FLAG,
              AL_SECTION_SEI_PREFIX_FLAG);
    // The end-of-frame mark must stay on the last section, or a reader would take the unit as
    // finished before the picture's data.
    EXPECT_TRUE(meta->pSections[meta->uNumSection - 1].eFlags & AL_SECTION_END_FRAME_FLAG);
    // H.264 has a one-byte header, 0x06 for SEI, behind the start code. Type and size follow in
    // one byte each, as 15 and 80 are both below 255.
    const uint8_t* sei = AL_Buffer_GetData(held[0]) + meta->pSections[index].uOffset;
    EXPECT_EQ(sei[4], 0x06);
    EXPECT_EQ(sei[5], 15);
    EXPECT_EQ(sei[6], 80);
    // Drops the reference that came with the held buffer, so it can return to its pool.
    AL_Buffer_Unref(held[0]);
}

}  // namespace
