// The stream writer, the stream hook and the output hook: units cut at the delimiters, filler
// completion, the drop rule, the routing table and the picture-size splitter.
#include "mediacore/encoder/stream_hook.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mediacore/encoder/encoder_output_hook.h"
#include "mediacore/encoder/source_time.h"
#include "mediacore/encoder/stream_text_helpers.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/tests/support/fake_encoder_outputs.h"
#include "mediacore/tests/support/stream_buffers.h"
#include "platform/testing/sandbox.h"

namespace {

using namespace testing_support;

// The defaults have to be set first, because they fill the whole structure and would overwrite the
// profile. The writer takes the codec from this profile.
AL_TEncSettings avc_settings() {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    s.chan.profile = AL_PROFILE_AVC_HIGH;
    return s;
}

// Gives each test its own log file, recorded outputs and AVC settings. Tests may change the
// settings, as the next test gets new ones.
class StreamHookTest : public ::testing::Test {
  protected:
    void SetUp() override { logger_instance().set_path(dir.path() + "/vaskolt.log"); }
    // The file may not exist as long as nothing was logged, so a missing file reads as an empty
    // log instead of failing the test.
    std::string log() const { return dir.exists("vaskolt.log") ? dir.read("vaskolt.log") : ""; }
    TempDir dir;
    FakeEncoderOutputs outputs;
    AL_TEncSettings settings = avc_settings();
};

TEST_F(StreamHookTest, UnitsAreCutAtDelimitersAndBeginWithTheSps) {
    const Bytes sps = nal(0x67, 10), pps = nal(0x68, 4), idr = nal(0x65, 100);
    const Bytes slice = nal(0x41, 50);
    TestStream first;
    first.add(avc_delimiter()).add(sps).add(pps).add(idr, AL_SECTION_END_FRAME_FLAG);
    EXPECT_EQ(stream_writer_write(first.get(), settings, 0), 1);
    EXPECT_TRUE(outputs.taken().empty()) << "the first delimiter delivers nothing";

    TestStream second;
    // This delimiter is what delivers the unit gathered from the first buffer. The slice after it
    // stays pending until another delimiter arrives, so a unit can outlive the stream buffer it
    // came in.
    second.add(avc_delimiter()).add({}).add(slice, AL_SECTION_END_FRAME_FLAG);
    stream_writer_write(second.get(), settings, 0);
    const auto calls = outputs.taken();
    ASSERT_FALSE(calls.empty());
    // Video id 0 goes to several outputs and the recorder is called first, so only the first call
    // is compared. The delivered bytes leave out the delimiter itself.
    EXPECT_EQ(calls[0].callee, "record");
    EXPECT_EQ(calls[0].bytes, concat({sps, pps, idr}));
    EXPECT_EQ(calls[0].width, 0);
    EXPECT_EQ(calls[0].height, 0);

    // The empty section changed nothing: the next unit is the slice alone.
    TestStream third;
    third.add(avc_delimiter());
    outputs.calls().clear();
    stream_writer_write(third.get(), settings, 0);
    ASSERT_FALSE(outputs.taken().empty());
    EXPECT_EQ(outputs.taken()[0].bytes, slice);
}

TEST_F(StreamHookTest, HevcDelimitersAreSevenBytes) {
    const Bytes vps = nal(0x40, 8), slice = nal(0x26, 30);
    TestStream s;
    // The closing delimiter in the same buffer makes the writer deliver within this one call. An
    // HEVC delimiter is one byte longer than the six of AVC, so removing the wrong length would
    // leave a stray byte before the VPS.
    s.add(hevc_delimiter()).add(vps).add(slice, AL_SECTION_END_FRAME_FLAG).add(hevc_delimiter());
    settings.chan.profile = AL_PROFILE_HEVC_MAIN;
    stream_writer_write(s.get(), settings, 2);
    ASSERT_EQ(outputs.taken().size(), 1u);
    EXPECT_EQ(outputs.taken()[0].bytes, concat({vps, slice}));
}

TEST_F(StreamHookTest, AWrappingSectionArrivesInStreamOrder) {
    Bytes slice = nal(0x41, 20);
    // The bytes after the start code and type get their own index as value. Two parts joined in
    // the wrong order, or a byte lost at the seam, would then show in the comparison.
    for (size_t i = 5; i < slice.size(); ++i)
        slice[i] = static_cast<uint8_t>(i);
    // 64-byte buffer: the delimiter at 50, the 25-byte slice from 56 runs past the end.
    TestStream s(64, 50);
    s.add(avc_delimiter()).add(slice, AL_SECTION_END_FRAME_FLAG).add(avc_delimiter());
    // Guards the set-up: 56 + 25 = 81, so 8 bytes lie at the end of the buffer and 17 at its
    // start. Without the wrap the test would prove nothing.
    ASSERT_GT(s.section(1).uOffset + s.section(1).uLength, 64u);
    stream_writer_write(s.get(), settings, 1);
    ASSERT_EQ(outputs.taken().size(), 1u);
    EXPECT_EQ(outputs.taken()[0].bytes, slice);
}

TEST_F(StreamHookTest, FillerSectionsAreCompletedInPlace) {
    struct Case {
        const char* name;
        uint32_t start;
        size_t buffer;
    };
    for (const Case& c : {Case{"inside the buffer", 0, 4096}, Case{"wrapping", 28, 32}}) {
        SCOPED_TRACE(c.name);
        TestStream s(c.buffer, c.start);
        s.add(avc_delimiter());
        // 0x0C is the AVC type for filler data. The section has its start, a first 0xFF and the
        // closing 0x80, but zeros between them where the payload still has to be written.
        const Bytes filler{0, 0, 0, 1, 0x0C, 0xFF, 0x00, 0x00, 0x80};
        s.add(filler, AL_SECTION_APP_FILLER_FLAG);
        stream_writer_write(s.get(), settings, 4);
        // Reads the stream buffer rather than a delivered unit, since the completion changes the
        // encoder's memory itself. Only the two zeros become 0xFF; header and closing byte stay.
        EXPECT_EQ(s.read(s.section(1).uOffset, 9),
                  (Bytes{0, 0, 0, 1, 0x0C, 0xFF, 0xFF, 0xFF, 0x80}));
    }
}

TEST_F(StreamHookTest, DropRuleForLargeNonKeySlices) {
    struct Case {
        uint8_t type;
        int size;
        bool delivered;
    };
    // The limit is inclusive: 1500000 bytes pass, one more is dropped. The low five bits of the
    // type byte decide whether it applies: 0x21 gives 1, a non-IDR slice, and 0x25 gives 5, an IDR
    // slice, which passes even at 2000000 bytes.
    const Case cases[] = {{0x21, 1500001, false}, {0x21, 1500000, true}, {0x25, 2000000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        outputs.calls().clear();
        Bytes unit(static_cast<size_t>(c.size), 0x11);
        // The unit is built by hand because the rule counts the whole unit, with start code and
        // type byte included in the size.
        unit[0] = unit[1] = unit[2] = 0;
        unit[3] = 1;
        unit[4] = c.type;
        encoder_output_hook(5, unit.data(), c.size, 0, 0);
        EXPECT_EQ(outputs.taken().size(), c.delivered ? 1u : 0u);
    }
    EXPECT_NE(log().find("h264 data len too long src_size:1500001"), std::string::npos) << log();
    EXPECT_EQ(log().find("src_size:1500000"), std::string::npos);
}

TEST_F(StreamHookTest, RoutingByVideoIdInTableOrder) {
    const Bytes unit = nal(0x65, 20);
    struct Case {
        int video;
        uint8_t ndi_enabled, ndi_status;
        std::vector<std::string> callees;
    };
    // Ids 3 and 6 only reach the recorder, even with both NDI values set. Id 0 adds rtmp and rtsp;
    // the status alone adds ndi_tx, and ndi_hx appears when the enabled value is set as well. The
    // lists are compared in order, so a changed order of calls fails too.
    const Case cases[] = {
        {3, 1, 1, {"record:3"}},
        {6, 0, 0, {"record:6"}},
        {0, 0, 0, {"record:0", "rtmp", "rtsp"}},
        {0, 0, 1, {"record:0", "rtmp", "ndi_tx", "rtsp"}},
        {0, 1, 1, {"record:0", "rtmp", "ndi_hx", "ndi_tx", "rtsp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        outputs.calls().clear();
        FakeEncoderOutputs::ndi_enabled() = c.ndi_enabled;
        FakeEncoderOutputs::ndi_status() = c.ndi_status;
        encoder_output_hook(c.video, unit.data(), static_cast<int>(unit.size()), 1280, 720);
        EXPECT_EQ(outputs.callees(), c.callees);
        for (const OutputCall& call : outputs.taken())
            EXPECT_EQ(call.bytes, unit);
    }
    // Ids on either side of the table must reach no output at all.
    outputs.calls().clear();
    encoder_output_hook(7, unit.data(), static_cast<int>(unit.size()), 0, 0);
    encoder_output_hook(-1, unit.data(), static_cast<int>(unit.size()), 0, 0);
    EXPECT_TRUE(outputs.taken().empty());
}

TEST_F(StreamHookTest, EveryThreeHundredthUnitIsLogged) {
    const Bytes unit = nal(0x41, 3);
    // Of calls 1 to 599 only number 300 logs, and the 600th, made below, logs again. This holds
    // only if the count for the id stands at a multiple of 300 when the loop starts.
    for (int i = 0; i < 599; ++i)
        encoder_output_hook(2, unit.data(), static_cast<int>(unit.size()), 0, 0);
    const std::string line = "encode h264 index:2, len:8, width:0, height:0, data:00 00 00 01 41";
    const size_t first = log().find(line);
    ASSERT_NE(first, std::string::npos) << log();
    EXPECT_EQ(log().find(line, first + 1), std::string::npos) << "599 units give one line";
    encoder_output_hook(2, unit.data(), static_cast<int>(unit.size()), 0, 0);
    EXPECT_NE(log().find(line, first + 1), std::string::npos);
}

TEST_F(StreamHookTest, WriterErrorsDropTheUnitAndTheRestOfTheBuffer) {
    struct Case {
        const char* name;
        uint32_t profile;
        Bytes filler;
        const char* message;
    };
    // Each filler breaks one rule: a profile that is neither AVC nor HEVC, a section of four bytes
    // that is too short to complete, and a last byte of 0xFF where 0x80 has to close the section.
    const Case cases[] = {
        {"codec", 0x02000064, {0, 0, 0, 1, 0x0C, 0xFF, 0x80}, "Codec must be either AVC or HEVC"},
        {"short",
         AL_PROFILE_AVC_HIGH,
         {0xFF, 0xFF, 0xFF, 0x80},
         "Section length(4) must be higher"},
        {"end", AL_PROFILE_AVC_HIGH, {0, 0, 0, 1, 0x0C, 0xFF, 0xFF}, "must end with 0x80"},
    };
    const Bytes good = nal(0x41, 12), lost = nal(0x41, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputs.calls().clear();
        settings.chan.profile = static_cast<AL_EProfile>(c.profile);
        TestStream bad;
        // One ordinary slice lies before the broken section and one behind it. The first may
        // already be gathered when the writer throws, the second is never reached, and neither may
        // be delivered later.
        bad.add(avc_delimiter()).add(lost).add(c.filler, AL_SECTION_APP_FILLER_FLAG).add(lost);
        try {
            stream_writer_write(bad.get(), settings, 1);
            ADD_FAILURE() << "no error";
        } catch (const StreamWriterError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The caller that catches the error has to drop the unit for this id. Otherwise bytes
        // gathered before the throw could come out at the next delimiter, ahead of the good unit.
        stream_hook_drop_unit(1);
        settings.chan.profile = AL_PROFILE_AVC_HIGH;
        TestStream next;
        next.add(avc_delimiter()).add(good, AL_SECTION_END_FRAME_FLAG).add(avc_delimiter());
        stream_writer_write(next.get(), settings, 1);
        ASSERT_EQ(outputs.taken().size(), 1u) << "the broken unit is not delivered";
        EXPECT_EQ(outputs.taken()[0].bytes, good);
    }
}

TEST_F(StreamHookTest, SectionsOutsideTheBufferAreErrors) {
    TestStream s(64);
    // An offset of 70 lies beyond the 64 bytes. Running past the end from a valid offset is no
    // error, as that is how a section wraps.
    s.add(avc_delimiter()).add_raw(70, 4, 0);
    EXPECT_THROW(stream_writer_write(s.get(), settings, 0), StreamWriterError);
    TestStream t(64);
    // Here the offset is valid, but 65 bytes are one more than the buffer holds, so the section
    // would overlap itself after wrapping.
    t.add(avc_delimiter()).add_raw(10, 65, 0);
    EXPECT_THROW(stream_writer_write(t.get(), settings, 0), StreamWriterError);
}

TEST_F(StreamHookTest, AUnitOverTwentyMiBIsDroppedUntilTheNextDelimiter) {
    // Either section fits alone; with five header bytes each, the two make 20971562 bytes, 42 over
    // the limit. The stream buffer has 4096 bytes to spare, so nothing wraps and only the unit
    // limit is met.
    const size_t big = kStreamUnitCapacity / 2 + 16;
    TestStream s(kStreamUnitCapacity + 4096);
    s.add(avc_delimiter()).add(nal(0x65, big)).add(nal(0x65, big), AL_SECTION_END_FRAME_FLAG);
    // Unlike a malformed section, an oversized unit does not throw. The writer logs it and goes
    // on, and the first delimiter of the next buffer ends the dropped unit without delivering it.
    stream_writer_write(s.get(), settings, 3);
    const Bytes small = nal(0x41, 7);
    TestStream t;
    t.add(avc_delimiter()).add(small, AL_SECTION_END_FRAME_FLAG).add(avc_delimiter());
    stream_writer_write(t.get(), settings, 3);
    ASSERT_EQ(outputs.taken().size(), 1u);
    EXPECT_EQ(outputs.taken()[0].bytes, small);
    EXPECT_NE(log().find("unit of video id 3 over 20971520 bytes dropped"), std::string::npos);
}

TEST_F(StreamHookTest, ARunsLastUnitArrivesAtItsEndWhenItEndedAFrame) {
    const Bytes last = nal(0x41, 30), partial = nal(0x41, 10);
    TestStream s;
    s.add(avc_delimiter()).add(nal(0x65, 5), AL_SECTION_END_FRAME_FLAG);
    s.add(avc_delimiter()).add(last, AL_SECTION_END_FRAME_FLAG);
    stream_writer_write(s.get(), settings, 0);
    // The first unit was delivered at the second delimiter and is cleared away here. What remains
    // is the last unit, which has no delimiter after it and would stay pending without the finish
    // call.
    outputs.calls().clear();
    stream_hook_finish(0);
    ASSERT_FALSE(outputs.taken().empty());
    EXPECT_EQ(outputs.taken()[0].bytes, last);

    // The next run starts afresh: its first delimiter delivers nothing.
    outputs.calls().clear();
    TestStream next;
    // No section of this unit has the end-of-frame flag, so finishing the run must discard and log
    // it instead of passing on part of a picture.
    next.add(avc_delimiter()).add(partial);
    stream_writer_write(next.get(), settings, 0);
    EXPECT_TRUE(outputs.taken().empty());
    stream_hook_finish(0);
    EXPECT_TRUE(outputs.taken().empty()) << "an unfinished unit is not delivered";
    EXPECT_NE(log().find("unfinished last unit of video id 0 dropped"), std::string::npos);
}

// A burst of units in one stream buffer still lies one picture apart on the encoder's clock, and
// the clock rises over a restart, also when the frame rate changes with it.
TEST_F(StreamHookTest, UnitsCarryTheStreamsPictureClockOverRestarts) {
    // Plays one complete run: all units in a single stream buffer, then the finish that delivers
    // the last one. No source time is set, so the times come from the frame rate and clock ratio
    // alone.
    auto run = [&](int frame_rate, int clock_ratio, int units) {
        settings.chan.rc.frame_rate = static_cast<uint16_t>(frame_rate);
        settings.chan.rc.clock_ratio = static_cast<uint16_t>(clock_ratio);
        TestStream s;
        for (int i = 0; i < units; ++i)
            s.add(avc_delimiter()).add(nal(i == 0 ? 0x65 : 0x41, 8), AL_SECTION_END_FRAME_FLAG);
        stream_writer_write(s.get(), settings, 1);
        stream_hook_finish(1);
    };
    // Read before the first write, as the first unit may not be stamped earlier than this moment.
    const int64_t before = unit_clock_now();
    run(60, 1000, 4);
    run(30, 1001, 3);
    std::vector<UnitClock> clocks;
    for (const OutputCall& c : outputs.taken()) {
        ASSERT_TRUE(c.clocked);
        clocks.push_back(c.clock);
    }
    ASSERT_EQ(clocks.size(), 7u);
    EXPECT_GE(clocks[0].time, before);
    for (size_t i = 0; i < clocks.size(); ++i) {
        SCOPED_TRACE(i);
        // The picture number counts on over the restart, so the second run begins at 4 and not at
        // 0.
        EXPECT_EQ(clocks[i].picture, i);
        if (i == 0) continue;
        const int64_t step = clocks[i].time - clocks[i - 1].time;
        if (i < 4) {
            EXPECT_EQ(clocks[i].rate_num, 60000u);
            EXPECT_EQ(clocks[i].rate_den, 1000u);
            // One picture lasts 90000 * 1000 / 60000 = 1500 ticks. At 30 with a ratio of 1001 it
            // is 90000 * 1001 / 30000 = 3003.
            EXPECT_EQ(step, 1500);
        } else if (i == 4) {
            // Only a lower bound can be checked between the runs. The last unit of the old run
            // still takes its 1500 ticks, and a later start of the new run may widen the gap.
            EXPECT_GE(step, 1500) << "the new run begins no earlier than the old one's end";
        } else {
            EXPECT_EQ(clocks[i].rate_num, 30000u);
            EXPECT_EQ(clocks[i].rate_den, 1001u);
            EXPECT_EQ(step, 3003);
        }
    }
}

// Units are stamped with the time their picture was taken, carried by the stream buffer the unit
// begins in: a gap where the encoder got no pictures stays a gap, a burst of pictures taken close
// together keeps distinct rising times, and a buffer without a time falls back to one picture
// after the unit before.
TEST_F(StreamHookTest, UnitsCarryTheTimeTheirPictureWasTaken) {
    constexpr int64_t kNoTime = -1;
    struct Case {
        const char* name;
        std::vector<int64_t> taken;  // one stream buffer per entry, kUnitClockHz; kNoTime: none
        std::vector<int64_t> expected;
    };
    // A time that is not above the one before it becomes that time plus one tick, so three units
    // at 90000 give 90000, 90001 and 90002, and 91500 is then taken as it is. A missing time
    // becomes the last one plus a picture at 60: 90000 + 1500.
    const Case cases[] = {
        {"full rate", {90000, 91500, 93000, 94500}, {90000, 91500, 93000, 94500}},
        {"half the pictures dropped", {90000, 93000, 96000, 99000}, {90000, 93000, 96000, 99000}},
        {"a stall of a second", {90000, 91500, 181500, 183000}, {90000, 91500, 181500, 183000}},
        {"a burst taken at one tick", {90000, 90000, 90000, 91500}, {90000, 90001, 90002, 91500}},
        {"a buffer without time", {90000, kNoTime, 93000}, {90000, 91500, 93000}},
    };
    settings.chan.rc.frame_rate = 60;
    settings.chan.rc.clock_ratio = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins again at 90000, below the end of the case before. The clock never steps
        // back, so without the reset the first unit would be pushed above the old times.
        stream_hook_reset_for_tests();
        outputs.calls().clear();
        for (size_t i = 0; i < c.taken.size(); ++i) {
            TestStream s;
            s.add(avc_delimiter()).add(nal(i == 0 ? 0x65 : 0x41, 8), AL_SECTION_END_FRAME_FLAG);
            // The time has to be on the buffer before the write. Each unit is delivered only by
            // the delimiter in the following buffer, and must still have the time of its own
            // buffer.
            if (c.taken[i] != kNoTime) source_time_set(s.get(), c.taken[i]);
            stream_writer_write(s.get(), settings, 3);
        }
        stream_hook_finish(3);
        std::vector<int64_t> got;
        // Id 3 is expected to reach the recorder; filtering by callee keeps one time per unit
        // whatever other outputs are called.
        for (const OutputCall& call : outputs.taken())
            if (call.callee == "record") got.push_back(call.clock.time);
        EXPECT_EQ(got, c.expected);
    }
}

// A pooled buffer that comes round again without a new time carries none.
TEST(SourceTimeTest, CopiedForgottenAndReplaced) {
    TestStream source, stream;
    int64_t time = 0;
    EXPECT_FALSE(source_time_get(source.get(), &time));
    ASSERT_TRUE(source_time_set(source.get(), 1234));
    source_time_copy(source.get(), stream.get());
    ASSERT_TRUE(source_time_get(stream.get(), &time));
    EXPECT_EQ(time, 1234);
    ASSERT_TRUE(source_time_set(source.get(), 5678));  // the same record, a new time
    EXPECT_TRUE(source_time_get(source.get(), &time));
    EXPECT_EQ(time, 5678);
    source_time_clear(source.get());
    // The stream buffer still has 1234 from the first copy. Copying from a source without a time
    // has to remove it, or a reused buffer would stamp its next unit with an old time.
    source_time_copy(source.get(), stream.get());
    EXPECT_FALSE(source_time_get(stream.get(), &time));
}

// An output's time line: the first unit at the output's own time, the next at the stream's pace,
// never two answers alike.
TEST(UnitTimelineTest, MapsStreamTimeOntoTheOutputsTimeLine) {
    struct Case {
        const char* name;
        int64_t rate;
        std::vector<int64_t> stream;  // unit times, kUnitClockHz
        std::vector<int64_t> expected;
        int64_t age = 0;  // of each unit at the output's time 500, in its ticks
    };
    // At 1000 ticks a second, 1500 stream ticks are 16.67 ms. Steps are measured from the first
    // unit and rounded down, giving 516, 533 and 550, so the rounding does not add up. A step back
    // gives the last answer plus one and a new base: 501, then 501 + 16 = 517. The age is taken
    // off the first time, 500 - 300 = 200, and stops at 0 when it is larger.
    const Case cases[] = {
        {"milliseconds at 60", 1000, {9000000, 9001500, 9003000, 9004500}, {500, 516, 533, 550}},
        {"ticks", kUnitClockHz, {100, 1600, 3100}, {500, 2000, 3500}},
        {"a burst of alike times", 1000, {0, 0, 10}, {500, 501, 502}},
        {"the stream steps back", 1000, {90000, 0, 1500}, {500, 501, 517}},
        // The first unit spent 300 ms in the encoder: the pictures keep the times they were taken.
        {"a first unit 300 ms old", 1000, {9000000, 9001500, 9003000}, {200, 216, 233}, 300},
        {"taken before the time line began", 1000, {9000000, 9001500}, {0, 16}, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line remembers its base and its last answer, so every case needs its own.
        UnitTimeline line(c.rate);
        std::vector<int64_t> got;
        for (int64_t t : c.stream) {
            UnitClock clock;
            clock.time = t;
            // The output's time stays at 500 for every unit on purpose: it places the first one,
            // and the later answers have to follow from the stream times.
            got.push_back(line.stamp(clock, 500, c.age));
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(PictureSizeSplitter, SectionsAddUpPerPicture) {
    TestStream s;
    s.add(avc_delimiter()).add(nal(0x41, 10), AL_SECTION_END_FRAME_FLAG);
    s.add(avc_delimiter()).add(nal(0x41, 20));
    // The caller supplies the opening entry. Sections add to the last entry, delimiters included:
    // 6 + 15 bytes for the first picture. The end-of-frame flag finishes an entry, and the next
    // picture gets its own, which stays unfinished without the flag.
    std::deque<ImageSize> sizes{{0, false}};
    split_picture_sizes(s.get(), sizes);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].size, 6 + 15);
    EXPECT_TRUE(sizes[0].finished);
    EXPECT_EQ(sizes[1].size, 6 + 25);
    EXPECT_FALSE(sizes[1].finished);

    // With no entry to add to, the splitter throws rather than starting one itself.
    std::deque<ImageSize> empty;
    try {
        split_picture_sizes(s.get(), empty);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "You need at least one empty image size structure to begin the first frame");
    }
}

TEST(StreamTextHelpers, LineReaders) {
    // The rest of a line after the number is skipped, or the second read would meet "rest". At the
    // end of the input the reader gives -1, which a caller can't tell from a line that says -1.
    std::istringstream ints("42 rest\n-7\n");
    EXPECT_EQ(read_int_line(ints), 42);
    EXPECT_EQ(read_int_line(ints), -7);
    EXPECT_EQ(read_int_line(ints), -1);

    // Pictures count from 1 in the text and from 0 in the result, so "fr: 5" gives 4, and -1 is
    // left for the end of the input. A line without x_d and y_d sets both to 0 instead of keeping
    // the -3 and 9 of the line before.
    std::istringstream motion("fr: 5 x_d: -3 y_d: 9\nfr: 1\n");
    int x = 1, y = 1;
    EXPECT_EQ(read_motion_line(motion, x, y), 4);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(read_motion_line(motion, x, y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(read_motion_line(motion, x, y), -1);
}

}  // namespace
