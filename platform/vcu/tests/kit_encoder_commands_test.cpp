// Dynamic commands of the software encoder seen in the stream it makes: where the IDR pictures
// fall (ffprobe), what a QP table does to the quality of its region, and the refused commands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

#include "platform/logic_peer/picture_pattern.h"
#include "platform/vcu/idr_cadence.h"
#include "platform/vcu/kit_allocator.h"
#include "platform/vcu/kit_picformat.h"
#include "platform/vcu/qp_regions.h"
#include "platform/vcu/tests/support/kit_rig.h"

using kit_testing::EncoderRig;
using kit_testing::KitSandbox;
using kit_testing::RigOptions;

namespace {

// Feeds pictures `first` to `first + count - 1`, numbered by their index, all with the same table.
// It stops at the first picture the rig refuses, so consecutive calls must carry on the numbering.
bool feed_range(EncoderRig& rig, uint32_t first, uint32_t count, AL_TBuffer* table = nullptr) {
    for (uint32_t i = first; i < first + count; ++i)
        if (!rig.feed(i, table)) return false;
    return true;
}

// Call this before reading delivered(): the stream is complete only after the end has arrived. If
// the flush fails there is no wait.
bool finish(EncoderRig& rig) {
    return rig.flush() && rig.wait_end();
}

// ---- IDR placement ----

struct CadenceCase {
    // One command and the key frames expected of it. The command must return true, as the test
    // asserts it.
    const char* name;
    bool hevc;
    std::function<bool(AL_HEncoder)> command;  // given after picture 39
    std::vector<int> key_frames;               // of 80 pictures, GOP length 30 at first
};

class IdrPlacementTest : public ::testing::TestWithParam<CadenceCase> {};

// Feeds 40 pictures, gives the command, then feeds 40 more. The key frames come from ffprobe and
// not from the encoder's own account, so they show what a player would find.
TEST_P(IdrPlacementTest, CommandMovesTheKeyFramesFfprobeSees) {
    const CadenceCase& c = GetParam();
    KitSandbox root;
    RigOptions o;
    o.hevc = c.hevc;
    o.gop = 30;
    EncoderRig rig(o);
    ASSERT_EQ(rig.create_result(), AL_SUCCESS);
    ASSERT_TRUE(feed_range(rig, 0, 40));
    ASSERT_TRUE(c.command(rig.encoder()));
    ASSERT_TRUE(feed_range(rig, 40, 40));
    ASSERT_TRUE(finish(rig));
    const std::string path =
        kit_testing::write_file(root.path() + "/gop.es", rig.delivered().bytes);
    const kit_testing::ProbeResult p = kit_testing::probe(path, c.hevc ? "hevc" : "h264");
    EXPECT_EQ(p.frames, 80);
    EXPECT_EQ(p.key_frames, c.key_frames);
    // Every picture is still there, in order, across the change.
    std::vector<int64_t> expected(80);
    // Sequence numbers 0 to 79. They are read back from the decoded pictures, so a lost, doubled
    // or misplaced picture shows even when the frame count is right.
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(kit_testing::decode_sequence_numbers(rig.delivered().bytes, c.hevc), expected);
}

// The expected lists follow from the last IDR picture at 30 and the command given before picture
// 40. An IDR frequency of 20 puts the next at 30 + 20 = 50, then 70. A scene change in 5 pictures
// puts one at 40 + 5 = 45, and the period of 30 counts on from there to 75. A new stream at 40 has
// its next at 70. A change to the rig's GOP length or to the number of pictures moves all of
// these.
INSTANTIATE_TEST_SUITE_P(
    Commands, IdrPlacementTest,
    ::testing::Values(
        CadenceCase{"NoCommand", false, [](AL_HEncoder) { return true; }, {0, 30, 60}},
        // 10 pictures since the IDR at 30: the new length is due at once.
        CadenceCase{"GopLength10",
                    false,
                    [](AL_HEncoder e) { return AL_Encoder_SetGopLength(e, 10); },
                    {0, 30, 40, 50, 60, 70}},
        CadenceCase{"GopLength10Hevc",
                    true,
                    [](AL_HEncoder e) { return AL_Encoder_SetGopLength(e, 10); },
                    {0, 30, 40, 50, 60, 70}},
        // The channel's IDR frequency (30) is the shorter period and still holds.
        CadenceCase{"GopLength45",
                    false,
                    [](AL_HEncoder e) { return AL_Encoder_SetGopLength(e, 45); },
                    {0, 30, 60}},
        CadenceCase{"FreqIdr20",
                    false,
                    [](AL_HEncoder e) { return AL_Encoder_SetFreqIDR(e, 20); },
                    {0, 30, 50, 70}},
        CadenceCase{"SceneChangeIn5",
                    false,
                    [](AL_HEncoder e) { return AL_Encoder_NotifySceneChange(e, 5); },
                    {0, 30, 45, 75}},
        // A new frame rate opens the codec again: a new stream from picture 40.
        CadenceCase{"FrameRate",
                    false,
                    [](AL_HEncoder e) { return AL_Encoder_SetFrameRate(e, 60, 1001); },
                    {0, 30, 40, 70}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IdrCadence, PeriodIsTheShorterOfGopLengthAndIdrFrequency) {
    struct Case {
        int gop;
        int64_t freq;
        int period;
    };
    // Zero or a negative value sets no period, and neither does the frequency 0x7FFFFFFF when it
    // stands alone. With 30 and 10 the shorter, 10, holds; with 0 and 25 only the 25 counts; when
    // neither sets a period the result is 0.
    for (const Case& c : {Case{30, 0x7FFFFFFF, 30}, Case{30, 10, 10}, Case{0, 25, 25},
                          Case{0, 0x7FFFFFFF, 0}, Case{-1, 0, 0}}) {
        vcu::IdrCadence cadence(c.gop, c.freq);
        EXPECT_EQ(cadence.period(), c.period) << c.gop << " " << c.freq;
    }
    // Without a period, only the first picture and those asked for with next(true) are IDR
    // pictures. The 500 calls in between show that no hidden period is left.
    vcu::IdrCadence none(0, 0x7FFFFFFF);
    EXPECT_TRUE(none.next(false));  // the first picture opens the stream
    for (int i = 0; i < 500; ++i)
        ASSERT_FALSE(none.next(false));
    EXPECT_TRUE(none.next(true));
}

// ---- values the stream shows ----

double mean_size(const std::vector<size_t>& sizes, size_t first, size_t last) {
    // Mean over the half-open range from `first` up to but not including `last`, so 50 and 80
    // cover 30 units. `last` must be greater than `first` and no more than the number of units.
    // The 0.0 makes the sum a double, which avoids integer division.
    return std::accumulate(sizes.begin() + first, sizes.begin() + last, 0.0) / (last - first);
}

TEST(EncoderCommands, QpBoundsRaiseTheQpAndShrinkThePictures) {
    KitSandbox root;
    RigOptions o;
    // Longer than the whole run, so no periodic IDR picture falls into the ranges compared below
    // and raises their mean.
    o.gop = 300;
    o.bit_rate = 4000000;  // far more than the pattern needs: the rate leaves the QP low
    EncoderRig rig(o);
    ASSERT_TRUE(feed_range(rig, 0, 40));
    // With a lower bound of 45 the rate control can no longer spend the generous bit rate on a low
    // QP, so the pictures must shrink.
    ASSERT_TRUE(AL_Encoder_SetQPBounds(rig.encoder(), 45, 51));
    ASSERT_TRUE(feed_range(rig, 40, 40));
    ASSERT_TRUE(finish(rig));
    const std::vector<size_t>& sizes = rig.delivered().unit_sizes;
    // One unit per picture, which is what lets the unit index stand for the picture number below.
    // Both ranges start ten pictures after a stream's start, past the large IDR picture and the
    // first settling.
    ASSERT_EQ(sizes.size(), 80u);
    // P pictures before and after (40 is the new stream's IDR picture).
    EXPECT_LT(mean_size(sizes, 50, 80), 0.5 * mean_size(sizes, 10, 40));
}

TEST(EncoderCommands, ConstantQpFollowsSetQp) {
    KitSandbox root;
    RigOptions o;
    o.gop = 300;
    // SetQP is accepted only in this mode. Under the rig's default rate control it is refused, as
    // the QpOutsideConstQp case shows.
    o.rc_mode = AL_RC_CONST_QP;
    EncoderRig rig(o);
    ASSERT_TRUE(feed_range(rig, 0, 40));
    ASSERT_TRUE(AL_Encoder_SetQP(rig.encoder(), 48));
    ASSERT_TRUE(feed_range(rig, 40, 40));
    ASSERT_TRUE(finish(rig));
    const std::vector<size_t>& sizes = rig.delivered().unit_sizes;
    // The ranges below rely on one unit per picture, as in the test of the QP bounds.
    ASSERT_EQ(sizes.size(), 80u);
    // QP 30 to 48: about half the bytes for the flat pattern.
    EXPECT_LT(mean_size(sizes, 50, 80), 0.7 * mean_size(sizes, 10, 40));
}

TEST(EncoderCommands, HevcBitRateChangeTakesEffect) {
    KitSandbox root;
    RigOptions o;
    o.hevc = true;
    o.width = 640;
    o.height = 360;
    o.gop = 300;
    // The rate later falls to a quarter of this. The check asks only for less than 0.6 of the
    // earlier size, which leaves room for a rate control that does not hit its target exactly.
    o.bit_rate = 400000;
    EncoderRig rig(o);
    ASSERT_TRUE(feed_range(rig, 0, 60));
    ASSERT_TRUE(AL_Encoder_SetBitRate(rig.encoder(), 100000));
    ASSERT_TRUE(feed_range(rig, 60, 60));
    ASSERT_TRUE(finish(rig));
    const std::vector<size_t>& sizes = rig.delivered().unit_sizes;
    // The ranges compared are pictures 30 to 59 and 90 to 119. Each leaves the rate control 30
    // pictures to settle, after the start and after the change.
    ASSERT_EQ(sizes.size(), 120u);
    EXPECT_LT(mean_size(sizes, 90, 120), 0.6 * mean_size(sizes, 30, 60));
}

// ---- refused commands ----

struct RefusalCase {
    const char* name;
    std::function<bool(AL_HEncoder)> command;
    AL_ERR code;
};

class RefusedCommandTest : public ::testing::TestWithParam<RefusalCase> {};

// A refusal must stay with the thread that made the call: it is not seen from another thread, not
// reported with the stream, and does not change the encoding.
TEST_P(RefusedCommandTest, AnswersTheCodeToItsCallerAndTheEncodingGoesOn) {
    const RefusalCase& c = GetParam();
    KitSandbox root;
    RigOptions o;
    o.gop = 30;
    EncoderRig rig(o);
    ASSERT_TRUE(feed_range(rig, 0, 10));
    EXPECT_FALSE(c.command(rig.encoder()));
    EXPECT_EQ(AL_Encoder_GetLastError(rig.encoder()), c.code);
    // Starts as an error, so that success can only have come from the other thread's own query.
    // The join directly after it keeps the captured reference valid and the value ready to read.
    AL_ERR elsewhere = AL_ERROR;
    std::thread([&] { elsewhere = AL_Encoder_GetLastError(rig.encoder()); }).join();
    EXPECT_EQ(elsewhere, AL_SUCCESS);  // not the encoder's failure
    ASSERT_TRUE(feed_range(rig, 10, 30));
    EXPECT_EQ(AL_Encoder_GetLastError(rig.encoder()), AL_SUCCESS);  // the next call clears it
    ASSERT_TRUE(finish(rig));
    // The errors delivered along with the stream are separate from a caller's last error, and the
    // refusal must not turn up among them.
    for (uint32_t e : rig.delivered().errors)
        EXPECT_EQ(e, AL_SUCCESS);
    const std::string path = kit_testing::write_file(root.path() + "/r.264", rig.delivered().bytes);
    const kit_testing::ProbeResult p = kit_testing::probe(path, "h264");
    // 10 pictures before the refusal and 30 after it. With a GOP length of 30 the only key frames
    // are 0 and 30, so a refused length or frequency that was applied all the same would show
    // here.
    EXPECT_EQ(p.frames, 40);
    EXPECT_EQ(p.key_frames, (std::vector<int>{0, 30}));  // nothing changed
}

// Two kinds of refusal. AL_ERR_CMD_NOT_ALLOWED is for commands that this channel does not take,
// whatever sensible value they carry. AL_ERR_INVALID_CMD_VALUE is for commands that it does take,
// but with a value outside their range: a zero length or rate, bounds that are inverted or above
// 51, or a maximum rate of 1000 below the target of 2000.
INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedCommandTest,
    ::testing::Values(
        RefusalCase{"NumB", [](AL_HEncoder e) { return AL_Encoder_SetGopNumB(e, 2); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"QpOffset", [](AL_HEncoder e) { return AL_Encoder_SetQPOffset(e, 3); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"QpOutsideConstQp", [](AL_HEncoder e) { return AL_Encoder_SetQP(e, 30); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{
            "QpBoundsPerType",
            [](AL_HEncoder e) { return AL_Encoder_SetQPBoundsPerFrameType(e, 20, 40, AL_SLICE_I); },
            AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"IpDelta", [](AL_HEncoder e) { return AL_Encoder_SetQPIPDelta(e, 2); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"PbDelta", [](AL_HEncoder e) { return AL_Encoder_SetQPPBDelta(e, 2); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"ChromaOffsets",
                    [](AL_HEncoder e) { return AL_Encoder_SetQPChromaOffsets(e, 1, 1); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"LoopFilterMode",
                    [](AL_HEncoder e) { return AL_Encoder_SetLoopFilterMode(e, 1); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"BetaOffset",
                    [](AL_HEncoder e) { return AL_Encoder_SetLoopFilterBetaOffset(e, 1); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"TcOffset",
                    [](AL_HEncoder e) { return AL_Encoder_SetLoopFilterTcOffset(e, 1); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"CostMode", [](AL_HEncoder e) { return AL_Encoder_SetCostMode(e, true); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"MaxPictureSize",
                    [](AL_HEncoder e) { return AL_Encoder_SetMaxPictureSize(e, 100000); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"MaxPictureSizeI",
                    [](AL_HEncoder e) {
                        return AL_Encoder_SetMaxPictureSizePerFrameType(e, 100000, AL_SLICE_I);
                    },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"AutoQp", [](AL_HEncoder e) { return AL_Encoder_SetAutoQP(e, true); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"IsLongTerm", [](AL_HEncoder e) { return AL_Encoder_NotifyIsLongTerm(e); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"UseLongTerm", [](AL_HEncoder e) { return AL_Encoder_NotifyUseLongTerm(e); },
                    AL_ERR_CMD_NOT_ALLOWED},
        RefusalCase{"GopLengthZero", [](AL_HEncoder e) { return AL_Encoder_SetGopLength(e, 0); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"FreqIdrZero", [](AL_HEncoder e) { return AL_Encoder_SetFreqIDR(e, 0); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"FrameRateZero",
                    [](AL_HEncoder e) { return AL_Encoder_SetFrameRate(e, 0, 1000); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"QpBoundsInverted",
                    [](AL_HEncoder e) { return AL_Encoder_SetQPBounds(e, 40, 20); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"QpBoundsAbove51",
                    [](AL_HEncoder e) { return AL_Encoder_SetQPBounds(e, 20, 60); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"BitRateZero", [](AL_HEncoder e) { return AL_Encoder_SetBitRate(e, 0); },
                    AL_ERR_INVALID_CMD_VALUE},
        RefusalCase{"MaxBelowTarget",
                    [](AL_HEncoder e) { return AL_Encoder_SetMaxBitRate(e, 2000, 1000); },
                    AL_ERR_INVALID_CMD_VALUE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderCommands, SameNumberOfBPicturesIsAccepted) {
    KitSandbox root;
    EncoderRig rig(RigOptions{});
    // The NumB case above is refused because it asks for 2. A request for 0 changes nothing and
    // has to succeed, so the value decides and not the command.
    EXPECT_TRUE(AL_Encoder_SetGopNumB(rig.encoder(), 0));
    EXPECT_EQ(AL_Encoder_GetLastError(rig.encoder()), AL_SUCCESS);
}

// ---- QP tables ----

// One table byte per 16x16 block: delta `left` in the left half of the picture, 0 elsewhere.
AL_TBuffer* half_table(int width, int height, int left_delta) {
    // Rounded up, so a partly covered block at the right or bottom edge has its byte too. 640x352
    // gives 40 x 22, or 880 blocks.
    const int columns = (width + 15) / 16, rows = (height + 15) / 16;
    // The block bytes do not begin at the start of the buffer but at kQpTableFirstBlockByte, so
    // both the size and the write pointer include that offset. The caller destroys the buffer.
    AL_TBuffer* table = AL_Buffer_Create_And_Allocate(
        AL_GetDefaultAllocator(), vcu::kQpTableFirstBlockByte + columns * rows, nullptr);
    uint8_t* blocks = AL_Buffer_GetData(table) + vcu::kQpTableFirstBlockByte;
    // Row by row, one byte per block. The mask keeps the six bits of the two's complement delta:
    // -12 becomes 0x34, and without the mask its sign would spill into the flag bits above.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            blocks[r * columns + c] = c < columns / 2 ? (left_delta & 0x3F) : 0;
    return table;
}

// Both values stay 0 when the encoding failed, which the tests check for before they compare.
struct HalvesPsnr {
    double left = 0, right = 0;
};

// Luma PSNR of each half of the decoded pictures against the pattern that was fed.
HalvesPsnr psnr_of_halves(const std::vector<uint8_t>& stream, int width, int height) {
    double se[2] = {0, 0};
    long long samples[2] = {0, 0};
    // Counts the decoded pictures and so picks the pattern to compare with. This holds only if the
    // pictures come out in the order they were fed and none is missing; after a gap every later
    // one would be measured against the wrong pattern.
    uint32_t sequence = 0;
    // The chroma plane is needed only because the pattern is drawn as NV12. The comparison uses
    // luma alone.
    std::vector<uint8_t> y(static_cast<size_t>(width) * height), uv(y.size() / 2);
    kit_testing::decode_pictures(stream, false, [&](const uint8_t* dec, int pitch, int w, int h) {
        logic_peer::draw_pattern_nv12(y.data(), width, uv.data(), width, width, height, sequence++);
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                // The decoded rows are `pitch` bytes apart, while the drawn ones are packed at
                // `width`.
                const double d = double(dec[row * pitch + x]) - y[size_t(row) * width + x];
                const int half = x < width / 2 ? 0 : 1;
                se[half] += d * d;
                ++samples[half];
            }
    });
    // 255 is the peak of 8-bit luma, so a mean squared error of 65.025 gives 30 dB. The floor of
    // 1e-9 keeps identical halves finite, at about 138 dB, where the division would otherwise be
    // by zero.
    auto psnr = [](double sum, long long n) {
        return 10 * std::log10(255.0 * 255.0 / std::max(sum / n, 1e-9));
    };
    return {psnr(se[0], samples[0]), psnr(se[1], samples[1])};
}

// Encodes 60 pictures with one table for all of them and measures both halves. Calls that differ
// only in the table can be compared, as size, GOP length and bit rate are the same each time.
HalvesPsnr encode_with_table(int left_delta, AL_EQpTableMode mode) {
    KitSandbox root;
    RigOptions o;
    o.width = 640;
    o.height = 352;
    o.gop = 300;
    o.bit_rate = 250000;  // tight: the table decides where the bits go
    o.qp_table_mode = mode;
    EncoderRig rig(o);
    AL_TBuffer* table = half_table(o.width, o.height, left_delta);
    const bool fed = feed_range(rig, 0, 60, table);
    AL_Buffer_Destroy(table);
    // A failed encoding gives zeros, not a partial measurement.
    if (!fed || !finish(rig)) return {};
    return psnr_of_halves(rig.delivered().bytes, o.width, o.height);
}

TEST(EncoderQpTable, RegionWithLowerQpGetsMoreQuality) {
    // The baseline also carries a table, with all deltas zero, so the two runs differ in the delta
    // alone.
    const HalvesPsnr plain = encode_with_table(0, AL_QP_TABLE_RELATIVE);
    const HalvesPsnr favoured = encode_with_table(-12, AL_QP_TABLE_RELATIVE);
    // Catches a failed encoding first. A zero baseline would otherwise let the check of the left
    // half pass.
    ASSERT_GT(plain.left, 0);
    ASSERT_GT(favoured.left, 0);
    EXPECT_GT(favoured.left, plain.left + 1.0) << plain.left << " dB without the table";
    // The bit rate is the same in both runs, so what the left half gains has to be missing on the
    // right. If the right did not lose, the table would have raised the overall quality and not
    // moved bits.
    EXPECT_LT(favoured.right, plain.right) << "the bits come from the rest of the picture";
}

TEST(EncoderQpTable, ConstantQpChannelWithTablesIsRefused) {
    // At a constant QP libx264 and libx265 ignore QP offsets: such a channel cannot have tables.
    KitSandbox root;
    RigOptions o;
    o.rc_mode = AL_RC_CONST_QP;
    o.qp_table_mode = AL_QP_TABLE_RELATIVE;
    EncoderRig rig(o);
    // The rig keeps the result of the creation, so a refused channel can be examined here; its
    // encoder is null and nothing may be fed to it.
    EXPECT_EQ(rig.create_result(), AL_ERR_REQUEST_MALFORMED);
    EXPECT_EQ(rig.encoder(), nullptr);
}

TEST(EncoderQpTable, AbsoluteTableFavoursItsLowerQps) {
    // Absolute QPs 20 on the left and 40 on the right: the left half gets the better quality.
    KitSandbox root;
    RigOptions o;
    o.width = 640;
    o.height = 352;
    o.gop = 300;
    o.bit_rate = 250000;
    o.qp_table_mode = AL_QP_TABLE_ABSOLUTE;
    EncoderRig rig(o);
    // Used only for a buffer of the right size and layout. All its block bytes are overwritten
    // below with absolute QPs.
    AL_TBuffer* table = half_table(o.width, o.height, 0);
    uint8_t* blocks = AL_Buffer_GetData(table) + vcu::kQpTableFirstBlockByte;
    // Plain division is enough because 640 and 352 are multiples of 16. Another size would need
    // the rounding up that half_table does.
    const int columns = o.width / 16, rows = o.height / 16;
    // The blocks lie row by row, so i % columns is the block's column: 0 to 19 get QP 20, and 20
    // to 39 get QP 40.
    for (int i = 0; i < columns * rows; ++i)
        blocks[i] = i % columns < columns / 2 ? 20 : 40;
    ASSERT_TRUE(feed_range(rig, 0, 60, table));
    AL_Buffer_Destroy(table);
    ASSERT_TRUE(finish(rig));
    const HalvesPsnr with = psnr_of_halves(rig.delivered().bytes, o.width, o.height);
    // Size, GOP length and bit rate in encode_with_table must stay equal to those set above, or
    // this baseline no longer compares.
    const HalvesPsnr plain = encode_with_table(0, AL_QP_TABLE_RELATIVE);
    EXPECT_GT(with.left, plain.left + 1.0);
}

TEST(QpRegions, RowsBecomeRunsOfEqualDelta) {
    // 3 x 2 blocks of 16 over a 40 x 20 picture: the last column and row are cut.
    const std::vector<int> deltas{-5, -5, 0, 0, 3, 3};
    const std::vector<vcu::QpRegion> r = vcu::qp_table_regions(deltas, 40, 20, 16);
    // The rows are {-5, -5, 0} and {0, 3, 3}. Blocks with delta 0 give no region, which leaves one
    // run in each row.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ((std::vector<int>{r[0].left, r[0].top, r[0].right, r[0].bottom, r[0].delta}),
              (std::vector<int>{0, 0, 32, 16, -5}));
    // Columns 1 and 2 of the second row span 16 to 48 across and 16 to 32 down. The picture ends
    // at 40 and 20, so the region is cut there.
    EXPECT_EQ((std::vector<int>{r[1].left, r[1].top, r[1].right, r[1].bottom, r[1].delta}),
              (std::vector<int>{16, 16, 40, 20, 3}));
    // The picture needs 3 x 2 = 6 deltas. A shorter list gives no regions at all, not regions for
    // the blocks it does cover.
    EXPECT_TRUE(vcu::qp_table_regions({1, 2}, 40, 20, 16).empty()) << "too few blocks";
}

TEST(QpRegions, BlockBytesAsDeltas) {
    struct Case {
        uint8_t byte;
        int delta;
    };
    // Six-bit two's complement; the intra flag (0x40) is not part of the delta.
    for (const Case& c : {Case{0x00, 0}, Case{0x1F, 31}, Case{0x20, -32}, Case{0x3B, -5},
                          Case{0x45, 5}, Case{0x7B, -5}}) {
        // 0x3B is 59, and 59 - 64 = -5. 0x7B is the same value with the flag set and must also
        // give -5. 0x1F and 0x20 are the two ends of the range, 31 and -32.
        EXPECT_EQ(vcu::qp_table_deltas(&c.byte, 1, false), std::vector<int>{c.delta})
            << int(c.byte);
    }
    // Absolute QPs come back as their distance from 30: 20 gives -10, 40 gives 10 and 30 gives 0.
    // Both kinds of table thus end up as deltas.
    const uint8_t absolute[] = {20, 40, 30, 30};
    EXPECT_EQ(vcu::qp_table_deltas(absolute, 4, true), (std::vector<int>{-10, 10, 0, 0}));
}

}  // namespace
