// Two-pass log and analysis, the look-ahead FIFO's front step and the first-pass settings.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "mediacore/encoder/look_ahead.h"
#include "mediacore/encoder/two_pass_manager.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_pool.h"

namespace {

// The reset comes first, so the fields not set here hold its values. Just the first intra share is
// set, while Fifo::Picture below fills them all.
AL_TLookAheadMetaData Record(int32_t size, int8_t intra) {
    AL_TLookAheadMetaData r{};
    AL_LookAheadMetaData_Reset(&r);
    r.iPictureSize = size;
    r.iPercentIntra[0] = intra;
    return r;
}

// A file that does not exist counts as 0 lines, because getline fails at once. The block test
// relies on this before the first write.
int CountLines(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        ++n;
    return n;
}

// Pass 1 holds its records in memory and adds them to the log a thousand at a time, and pass 2
// loads them in the same steps. 2500 pictures make two full blocks and a rest of 500, which is on
// disk after WriteLog.
TEST(TwoPass, LogIsWrittenAndReadInBlocksOfAThousand) {
    testing_support::TempDir dir;
    const std::string log = dir.path() + "/twopass.log";
    {
        TwoPassManager pass1(log, 1, 30, 1000, 500, 30);
        std::vector<int> written;
        for (int i = 0; i < 2500; ++i) {
            // The cycles of 7 and 3 do not divide 1000 evenly, so a block that is skipped,
            // repeated or out of order gives wrong values in pass 2.
            const AL_TLookAheadMetaData r = Record(1000 + i % 7, static_cast<int8_t>(i % 3));
            pass1.AddFrame(&r);
            // At i = 998 there are 999 records, one short of a block, so the log has no lines yet.
            // i = 999 completes the first block and i = 1999 the second.
            if (i == 998 || i == 999 || i == 1999) written.push_back(CountLines(log));
        }
        EXPECT_EQ(written, (std::vector<int>{0, 1000, 2000}));
        pass1.WriteLog();
        EXPECT_EQ(CountLines(log), 2500);
    }
    TwoPassManager pass2(log, 2, 30, 1000, 500, 30);
    std::vector<size_t> batches;
    AL_TLookAheadMetaData picture = Record(-1, -1);
    for (int i = 0; i < 2500; ++i) {
        // A return of 1 marks the picture for which a new batch was loaded. That happens three
        // times here, and the last batch holds the 500 left over.
        if (pass2.FillFrame(&picture) == 1) batches.push_back(pass2.Batch().size());
        ASSERT_EQ(picture.iPictureSize, 1000 + i % 7) << i;
        ASSERT_EQ(picture.iPercentIntra[0], i % 3) << i;
    }
    EXPECT_EQ(batches, (std::vector<size_t>{1000, 1000, 500}));
    try {
        // All 2500 records are used up, so this call finds nothing to load and must throw instead
        // of repeating an old record.
        pass2.FillFrame(&picture);
        ADD_FAILURE() << "a picture beyond the log was filled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[Pass 2] : Not enough frames from pass 1 Logfile");
    }
}

TEST(TwoPass, LogErrors) {
    testing_support::TempDir dir;
    TwoPassManager pass1(dir.path() + "/no/such/folder/log", 1, 30, 1000, 500, 30);
    // A null record is refused, and the manager still takes the valid one that follows.
    EXPECT_THROW(pass1.AddFrame(nullptr), std::runtime_error);
    const AL_TLookAheadMetaData r = Record(1, 1);
    // One record is far from a full block, so nothing is written yet and the bad path shows up
    // first in WriteLog.
    pass1.AddFrame(&r);
    EXPECT_THROW(pass1.WriteLog(), std::runtime_error);
    // Constructing pass 2 does not fail on a missing log. The error comes with the first
    // FillFrame, which is why only that call is inside the try.
    TwoPassManager pass2(dir.path() + "/missing.log", 2, 30, 1000, 500, 30);
    AL_TLookAheadMetaData picture{};
    try {
        pass2.FillFrame(&picture);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't open TwoPass LogFile");
    }
}

TEST(TwoPass, AOneTokenLineOrAnOverlongLineEndsTheBatch) {
    testing_support::TempDir dir;
    // The first batch is 100 and 200, ended by the lone 300. The second is just 400, ended by the
    // 300-digit line, and 500 is never reached.
    const std::string log =
        dir.write("log", "100 5\n200 6\n300\n400 7\n" + std::string(300, '9') + " 1\n500 8\n");
    TwoPassManager pass2(log, 2, 0, 1000, 500, 30);
    AL_TLookAheadMetaData picture{};
    EXPECT_EQ(pass2.FillFrame(&picture), 1);
    EXPECT_EQ(pass2.Batch().size(), 2u);
    // Takes the second record (200 6) of the batch already loaded.
    pass2.FillFrame(&picture);
    EXPECT_EQ(pass2.FillFrame(&picture), 1);  // the next batch starts after the short line
    EXPECT_EQ(picture.iPictureSize, 400);
    EXPECT_EQ(pass2.Batch().size(), 1u);
    EXPECT_THROW(pass2.FillFrame(&picture), std::runtime_error);  // the long line ends the log
}

// Intra shares that alternate between 0 and 40 are a pattern of their own: the analysis sets each
// size but the last to 0 and returns without working out complexities.
TEST(TwoPassAnalysis, IntraPatternZeroesTheSizesAndStops) {
    std::vector<AL_TLookAheadMetaData> batch;
    for (int8_t intra : {0, 40, 0, 40, 0, 40})
        batch.push_back(Record(500, intra));
    // A known value for the check at the end. Six equal sizes would give 1000 if the complexity
    // were computed, so a 0 that survives shows it was not.
    batch[0].iComplexity = 0;
    AnalyseTwoPassBatch(batch, 30, 1000, 500, 30);
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(batch[i].iPictureSize, i + 1 == batch.size() ? 500 : 0) << i;
        EXPECT_EQ(batch[i].iTargetLevel, -1) << i;
    }
    EXPECT_EQ(batch[0].iComplexity, 0);
}

// Each size equals the mean, so the complexity is 4000 x 1000 / 4000 = 1000, and the ratio of
// neighbours is 1000 too. With no deviation the target stays at the initial level of 600, not at
// the CPB level of 1000.
TEST(TwoPassAnalysis, EqualSizesGiveFlatComplexityAndTargets) {
    std::vector<AL_TLookAheadMetaData> batch(20, Record(4000, 10));
    AnalyseTwoPassBatch(batch, 8, 1000, 600, 30);
    for (const AL_TLookAheadMetaData& r : batch) {
        EXPECT_EQ(r.iComplexity, 1000);
        EXPECT_EQ(r.iTargetLevel, 600);
        EXPECT_EQ(r.iIPRatio, 1000);
        EXPECT_EQ(r.iSceneChange, 0);
    }
}

TEST(TwoPassAnalysis, SceneCutsRatiosAndGroups) {
    std::vector<AL_TLookAheadMetaData> batch = {Record(1000, 10), Record(500, 10), Record(250, 10),
                                                Record(4000, 100), Record(4000, 10)};
    AnalyseTwoPassBatch(batch, 30, 1000, 500, 30);
    // The mark is on the picture before the cut, and 2 means that the next picture starts the
    // scene.
    EXPECT_EQ(batch[2].iSceneChange, 2);  // 10 -> 100 %
    EXPECT_EQ(batch[0].iSceneChange, 0);
    EXPECT_EQ(batch[0].iIPRatio, 2000);  // min(1000/500, 1000/250) = 2000
    EXPECT_EQ(batch[1].iIPRatio, 2000);  // 500/250, then the cut stops the search
    EXPECT_EQ(batch[2].iIPRatio, 100);   // at least 100
    // Groups: the first three (ending at the cut), then two.
    EXPECT_EQ(batch[0].iTargetLevel, batch[2].iTargetLevel);
    EXPECT_NE(batch[2].iTargetLevel, batch[3].iTargetLevel);
}

TEST(TwoPassAnalysis, DivisionsByZeroGiveZero) {
    // Sizes of 0 (mean 0), intra shares of 0, frame rate 0: no trap, defined results.
    std::vector<AL_TLookAheadMetaData> batch(6, Record(0, 0));
    batch[5].iPercentIntra[0] = 100;
    AnalyseTwoPassBatch(batch, 4, 1000, 500, 0);
    // With no size to divide by, the ratio is 1000, the same as for equal sizes.
    EXPECT_EQ(batch[0].iIPRatio, 1000);
    EXPECT_EQ(batch[4].iSceneChange, 2);  // 0 -> 100: ratio taken as 100 x 100
    for (const AL_TLookAheadMetaData& r : batch) {
        EXPECT_EQ(r.iComplexity, 0);  // 0 x 1000 / 0 = 0, minus 1000, scaled, plus 1000
        EXPECT_EQ(r.iTargetLevel, 500);
    }
    // Pictures of 2 GB: products in 64 bits.
    std::vector<AL_TLookAheadMetaData> big = {Record(2000000000, 10), Record(1000000000, 10),
                                              Record(2000000000, 10)};
    // 2000000000 x 1000 is 2 x 10^12, and the three sizes add up to 5 x 10^9. Neither fits in 32
    // bits.
    AnalyseTwoPassBatch(big, 3, 1000, 500, 30);
    EXPECT_EQ(big[0].iIPRatio, 1000);  // min(2000, 1000)
    EXPECT_GT(big[0].iComplexity, 0);
}

TEST(TwoPassAnalysis, BatchChecks) {
    std::vector<AL_TLookAheadMetaData> batch(3, Record(10, 10));
    try {
        // The CPB level of 400 is below the initial level of 500. The records themselves are fine,
        // so the levels alone cause the throw.
        AnalyseTwoPassBatch(batch, 30, 400, 500, 30);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "iCpbLevel(400) should be higher or equal than iInitialLevel(500)");
    }
    std::vector<AL_TLookAheadMetaData> huge(1001, Record(10, 10));
    try {
        AnalyseTwoPassBatch(huge, 30, 1000, 500, 30);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "iSequenceSize(1001) must be lower than SEQUENCE_SIZE_MAX(1000)");
    }
    // An empty batch has no mean to compare with and is refused as well.
    std::vector<AL_TLookAheadMetaData> none;
    EXPECT_THROW(AnalyseTwoPassBatch(none, 30, 1000, 500, 30), std::runtime_error);
}

TEST(LookAhead, SwitchesAndFirstPassSettings) {
    // Complexity needs a depth of at least 10, and a true second argument turns it off even then.
    EXPECT_FALSE(LookAheadManager(9, false).ComplexityEnabled());
    EXPECT_TRUE(LookAheadManager(10, false).ComplexityEnabled());
    EXPECT_FALSE(LookAheadManager(10, true).ComplexityEnabled());

    ConfigFile cfg;
    SetEncoderConfigDefaults(cfg);
    EXPECT_FALSE(IsLookAheadEnabled(cfg));
    cfg.look_ahead = 4;
    EXPECT_TRUE(IsLookAheadEnabled(cfg));
    cfg.scd_first_pass = true;
    cfg.settings.chan.subframe_latency = true;
    // Two options are set so that the checks below can tell clearing the skip flag from clearing
    // them all: the 1 must remain.
    cfg.settings.chan.rc.options = static_cast<AL_ERateCtrlOption>(AL_RC_OPT_ENABLE_SKIP | 1);
    cfg.settings.chan.num_slices = 4;
    AdjustFirstPassSettings(cfg);
    const AL_TEncChanParam& c = cfg.settings.chan;
    EXPECT_FALSE(c.subframe_latency);
    EXPECT_EQ(c.num_slices, 1);
    EXPECT_TRUE(c.enc_options & 0x4000);
    EXPECT_EQ(c.rc.mode, AL_RC_CONST_QP);
    EXPECT_EQ(c.rc.initial_qp, 20);
    EXPECT_EQ(c.rc.options, 1);
    EXPECT_EQ(c.gop.mode, AL_GOP_MODE_LOW_DELAY_P);
    EXPECT_EQ(c.gop.length, 0);
    EXPECT_EQ(c.gop.num_b, 0);
}

// A pool of plain buffers with look-ahead records, as the look-ahead sink's FIFO holds them.
struct Fifo : ::testing::Test {
    // Eight buffers, a number the test of the pictures left in the FIFO counts on. EXPECT is used
    // because ASSERT returns from the function, which a constructor does not allow.
    Fifo() { EXPECT_EQ(pool.Init(AL_GetDefaultAllocator(), {8, 16, "la", nullptr}), 0); }
    // The caller owns one reference. Push takes another for the FIFO, so the tests drop theirs
    // right after it and can still read the record until the picture is popped and released.
    AL_TBuffer* Picture(int32_t size, int8_t intra) {
        AL_TBuffer* b = pool.GetBuffer(AL_BUF_MODE_NONBLOCK);
        AL_TLookAheadMetaData* r = GetLookAheadRecord(b);
        r->iPictureSize = size;
        for (int8_t& p : r->iPercentIntra)
            p = intra;
        return b;
    }
    // Lives in the fixture, so it outlasts the managers local to the tests, which give their
    // buffers back to it.
    BufPool pool;
};

TEST_F(Fifo, OnePictureGetsOnlyTheComplexity) {
    LookAheadManager la(10, false);
    // An empty FIFO has no front to work on, so this throws.
    EXPECT_THROW(la.ProcessFront(), std::runtime_error);
    AL_TBuffer* p = Picture(1000, 100);
    la.Push(p);
    AL_Buffer_Unref(p);
    la.ProcessFront();
    const AL_TLookAheadMetaData* r = FindLookAheadRecord(p);
    EXPECT_EQ(r->iComplexity, 1000);
    EXPECT_EQ(r->iSceneChange, 0);
    EXPECT_EQ(r->iIPRatio, 1000);
    EXPECT_EQ(r->iPictureSize, 1000);
    // Pop hands the FIFO's reference to the caller, who must release it.
    AL_Buffer_Unref(la.Pop());
}

// A buffer that takes no record (here: none at all) is refused with the text of whoever attaches
// it: the two-pass manager or the look-ahead sink.
TEST(LookAheadRecord, ARefusedRecordIsReportedWithItsCallersText) {
    struct Case {
        const char* refusal;
        const char* text;
    };
    for (const Case& c : {Case{kTwoPassMetaRefusal, "Add meta shouldn't fail!"},
                          Case{kLookAheadSinkMetaRefusal, "Add metadata shouldn't fail!"}}) {
        try {
            GetLookAheadRecord(nullptr, c.refusal);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST_F(Fifo, SceneChangeAndRatioOfTheFront) {
    LookAheadManager la(4, false);
    for (auto [size, intra] : {std::pair<int, int>{4000, 10}, {1000, 10}, {500, 10}, {250, 100}}) {
        AL_TBuffer* p = Picture(size, static_cast<int8_t>(intra));
        la.Push(p);
        AL_Buffer_Unref(p);
    }
    la.ProcessFront();
    AL_TBuffer* front = la.Pop();
    const AL_TLookAheadMetaData* r = FindLookAheadRecord(front);
    EXPECT_EQ(r->iSceneChange, 0);
    // min(4000/1000, 4000/500); the cut before the fourth picture keeps it out.
    EXPECT_EQ(r->iIPRatio, 4000);
    AL_Buffer_Unref(front);
    la.ProcessFront();
    // A second run works on the same front, because Pop alone moves the FIFO on. The picture of
    // 500 is therefore still next in line after the Pop below.
    la.ProcessFront();
    AL_Buffer_Unref(la.Pop());
    la.ProcessFront();  // front 500, next 250 at 100 % intra: the next picture starts a scene
    AL_TBuffer* before_cut = la.Pop();
    EXPECT_EQ(FindLookAheadRecord(before_cut)->iSceneChange, 2);
    AL_Buffer_Unref(before_cut);
}

TEST_F(Fifo, PicturesLeftInTheFifoGoBackToTheirPool) {
    {
        LookAheadManager la(3, false);
        for (int i = 0; i < 8; ++i) {
            AL_TBuffer* p = Picture(100, 0);
            la.Push(p);
            AL_Buffer_Unref(p);
        }
        // The manager took eight pictures in spite of its depth of 3. The test has dropped its own
        // references, so the FIFO's are what keeps the pool empty.
        EXPECT_EQ(pool.GetBuffer(AL_BUF_MODE_NONBLOCK), nullptr);
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(pool.GetBuffer(AL_BUF_MODE_NONBLOCK), nullptr) << i;  // all back
}

// With a depth of 1 there is no following picture to look at, so the intra share is compared with
// that of the front before. A cut is then marked 1, on the picture that starts the scene, and not
// 2 on the one before it.
TEST_F(Fifo, DepthOneComparesWithThePreviousFront) {
    LookAheadManager la(1, false);
    AL_TBuffer* a = Picture(300, 10);
    la.Push(a);
    AL_Buffer_Unref(a);
    la.ProcessFront();
    EXPECT_EQ(FindLookAheadRecord(a)->iSceneChange, 0);  // 100 % before: no cut
    // At this depth ProcessFront sets the size to 0, whereas at depth 10 above it stayed at 1000.
    EXPECT_EQ(FindLookAheadRecord(a)->iPictureSize, 0);
    AL_Buffer_Unref(la.Pop());
    AL_TBuffer* b = Picture(300, 100);
    la.Push(b);
    AL_Buffer_Unref(b);
    la.ProcessFront();
    EXPECT_EQ(FindLookAheadRecord(b)->iSceneChange, 1);
    AL_Buffer_Unref(la.Pop());
}

}  // namespace
