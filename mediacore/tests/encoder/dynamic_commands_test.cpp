// Dynamic commands: the file's syntax, the look-ahead window, the apply order and the values'
// errors, on a recording sender; the refusal line of the kit sender.
#include "mediacore/encoder/dynamic_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "mediacore/encoder/recording_commands_sender.h"

namespace {

using Calls = std::vector<std::string>;

// Runs pictures 0 to `pictures - 1` through a reader of `text`; answers the calls per picture.
std::vector<Calls> RunPictures(const std::string& text, int pictures, int lookAhead = 3,
                               int freqLT = 0) {
    // The text stream has to outlive the reader, which goes on reading from it while the pictures
    // are processed.
    std::istringstream file(text);
    DynamicCommandsReader reader(file, lookAhead, freqLT);
    std::vector<Calls> out;
    for (int p = 0; p < pictures; ++p) {
        // A fresh sender for each picture keeps the recorded calls apart, so out[p] holds just
        // what picture p caused.
        RecordingCommandsSender sender;
        reader.ProcessPicture(sender, p);
        out.push_back(sender.calls);
    }
    return out;
}

// Runs picture 0 alone, so the line has to begin with "0:" for its commands to show.
Calls CallsOf(const std::string& line) {
    return RunPictures(line + "\n", 1)[0];
}

// KF stands second in the file but is applied first, so the order comes from the reader and not
// from the text. The rate is given in kbit/s and sent in bit/s: 5000 becomes 5000000.
TEST(DynamicCommands, LinesOfOnePictureMakeOneRecordAppliedInTheFixedOrder) {
    const auto calls = RunPictures("10:BR=5000\n10:KF\n", 12);
    EXPECT_EQ(calls[10], (Calls{"RestartGop()", "SetBitRate(5000000)"}));
    for (int p : {0, 9, 11})
        EXPECT_TRUE(calls[p].empty()) << p;
}

// The line names the commands in the reverse of the order they are applied in, so a reader that
// followed the text would fail. UseLT leaves no call: the frequency is 0, and an LT of the same
// picture does not count as an earlier notice.
TEST(DynamicCommands, EveryCommandInItsPlace) {
    // Bit rates and picture sizes are multiplied by 1000 on the way, as in BR=2000 to 2000000 and
    // MaxPictureSize=6 to 6000. QP values, offsets and GOP lengths pass unchanged.
    EXPECT_EQ(CallsOf("0:HDRIndex=2,AutoQP=(true),QPChromaOffsets=[1;-2],MaxPictureSize.B=3,"
                      "MaxPictureSize.P=4,MaxPictureSize.I=5,MaxPictureSize=6,CostMode=(true),"
                      "LF.TcOffset=-1,LF.BetaOffset=2,LF.Mode=1,Input=1,QPOffset=3,QP=30,"
                      "PBDelta=2,IPDelta=-1,QPBounds.B=[1;2],QPBounds.P=[3;4],QPBounds.I=[5;6],"
                      "QPBounds=[20;40],BR.MaxBR=[4000;6000],BR=2000,Fps=25,FreqIDR=60,NumB=2,"
                      "GopLen=30,RP,KF,LT,UseLT"),
              (Calls{"NotifyIsLongTerm()",
                     "RestartGop()",
                     "RestartGopRecoveryPoint()",
                     "SetGopLength(30)",
                     "SetGopNumB(2)",
                     "SetFreqIDR(60)",
                     "SetFrameRate(25, 1000)",
                     "SetBitRate(2000000)",
                     "SetMaxBitRate(4000000, 6000000)",
                     "SetQPBounds(20, 40)",
                     "SetQPBoundsI(5, 6)",
                     "SetQPBoundsP(3, 4)",
                     "SetQPBoundsB(1, 2)",
                     "SetQPIPDelta(-1)",
                     "SetQPPBDelta(2)",
                     "SetQP(30)",
                     "SetQPOffset(3)",
                     "SetDynamicInput(1)",
                     "SetLoopFilterMode(1)",
                     "SetLoopFilterBetaOffset(2)",
                     "SetLoopFilterTcOffset(-1)",
                     "SetCostMode(1)",
                     "SetMaxPictureSize(6000)",
                     "SetMaxPictureSizeI(5000)",
                     "SetMaxPictureSizeP(4000)",
                     "SetMaxPictureSizeB(3000)",
                     "SetQPChromaOffsets(1, -2)",
                     "SetAutoQP(1)",
                     "SetHDRIndex(2)"}));
}

// With a frequency of 0 and no notice, UseLT is dropped without an error. A frequency of 5 lets it
// through at once, and so does an LT on a picture before it.
TEST(DynamicCommands, UseLongTermNeedsTheFrequencyOrAnEarlierNotice) {
    EXPECT_TRUE(RunPictures("0:UseLT\n", 1, 3, 0)[0].empty());
    EXPECT_EQ(RunPictures("0:UseLT\n", 1, 3, 5)[0], (Calls{"NotifyUseLongTerm()"}));
    const auto calls = RunPictures("0:LT\n1:UseLT\n", 2, 3, 0);
    EXPECT_EQ(calls[1], (Calls{"NotifyUseLongTerm()"}));
}

TEST(DynamicCommands, ALineForAnEarlierPictureNeverApplies) {
    // The line for picture 3 comes after the one for picture 8. Its QP is applied neither at 3 nor
    // together with the commands of 8, so a file has to list its pictures in rising order.
    const auto calls = RunPictures("8:KF\n3:QP=20\n", 12);
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(calls[p], p == 8 ? Calls{"RestartGop()"} : Calls{}) << p;
}

TEST(DynamicCommands, SceneChangeIsAnnouncedLookAheadPicturesEarly) {
    // With a look-ahead of 3 the notice goes out at picture 50 - 3 = 47 and carries the distance
    // 3; picture 50 itself gets no call.
    const auto calls = RunPictures("50:SC\n", 51, 3);
    for (int p = 0; p <= 50; ++p)
        EXPECT_EQ(calls[p], p == 47 ? Calls{"NotifySceneChange(3)"} : Calls{}) << p;
}

TEST(DynamicCommands, ASeparatorOnlyLineStopsTheReading) {
    // The middle line has characters but gives no token, and that ends the reading, so 2:KF is
    // never reached. A wholly empty line does not have this effect, as the next test shows.
    const auto calls = RunPictures("1:KF\n ,:\t\n2:KF\n", 4);
    EXPECT_EQ(calls[1], (Calls{"RestartGop()"}));
    EXPECT_TRUE(calls[2].empty());
}

TEST(DynamicCommands, EmptyLinesAndCrLfAreFine) {
    // The carriage return counts as a separator, so it does not become part of KF or of a value.
    // Spaces around the equals sign are allowed, and the unknown X is skipped along with its
    // value.
    const auto calls = RunPictures("\n1:KF\r\n\n2: QP=25 , X = 3\r\n", 3);
    EXPECT_EQ(calls[1], (Calls{"RestartGop()"}));
    EXPECT_EQ(calls[2], (Calls{"SetQP(25)"}));
}

TEST(DynamicCommands, LookAheadZeroReadsNothing) {
    std::istringstream file("0:KF\n1:KF\n");
    DynamicCommandsReader reader(file, 0, 0);
    EXPECT_TRUE(reader.Pending().empty());
    RecordingCommandsSender sender;
    reader.ProcessPicture(sender, 0);
    EXPECT_TRUE(sender.calls.empty());
    // A position of 0 shows that neither the constructor nor the step took a character from the
    // file.
    EXPECT_EQ(file.tellg(), 0);
}

TEST(DynamicCommands, TrailingKeyWithoutValueDropsTheRestOfTheLine) {
    // A key that ends the line with its equals sign has no value and is dropped, while the
    // commands before it stay.
    EXPECT_EQ(CallsOf("0:KF,BR="), (Calls{"RestartGop()"}));
    EXPECT_EQ(CallsOf("0:QP=,KF"), (Calls{"SetQP(0)"}));     // "KF" is QP's value
    EXPECT_EQ(CallsOf("0:KF=12"), (Calls{"RestartGop()"}));  // a value on a flag is ignored
    // An unknown key is skipped with its value, keywords are case-sensitive, and a fraction is cut
    // off, not rounded: 2.9 gives 2.
    EXPECT_EQ(CallsOf("0:Unknown=3,kf,QP=2.9"), (Calls{"SetQP(2)"}));
}

TEST(DynamicCommands, ValueForms) {
    struct Case {
        const char* line;
        Calls calls;
    };
    // Rates such as 29.97 become a whole rate over a clock ratio: 30 * 1000 / 1001 is about 29.97.
    // For flags only the exact lower-case word true gives 1, so (True) gives 0, and of
    // (true;false) the first word decides. Values too large for 32 bits stop at the limit.
    const Case cases[] = {
        {"0:Fps=29.97", {"SetFrameRate(30, 1001)"}},
        {"0:Fps=59.94", {"SetFrameRate(60, 1001)"}},
        {"0:Fps=25", {"SetFrameRate(25, 1000)"}},
        {"0:Fps=-0.5", {"SetFrameRate(1, 2500)"}},
        {"0:CostMode=(true)", {"SetCostMode(1)"}},
        {"0:CostMode=(True)", {"SetCostMode(0)"}},
        {"0:CostMode=(false)", {"SetCostMode(0)"}},
        {"0:AutoQP=(true;false)", {"SetAutoQP(1)"}},
        {"0:BR.MaxBR=[4000;6000]", {"SetMaxBitRate(4000000, 6000000)"}},
        {"0:QP=-3.7e1", {"SetQP(-37)"}},
        {"0:BR=9999999999", {"SetBitRate(2147483647)"}},  // saturates, never overflows
        {"0:MaxPictureSize=-9999999999", {"SetMaxPictureSize(-2147483648)"}},
        {"0:BR=-2", {"SetBitRate(-2000)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallsOf(c.line), c.calls) << c.line;
}

TEST(DynamicCommands, BadValuesRaiseTheirErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    // The fraction is cut before the factor of 1000 is applied, so BR=0.5 counts as 0 and not as
    // 500; text that is not a number also reads as 0. A range needs both brackets and two values.
    // Fps=-1.5 is refused, although -0.5 passes in ValueForms.
    const Case cases[] = {
        {"0:BR.MaxBR=[4000;0]", "New dynamic target bitrate must not be null"},
        {"0:BR.MaxBR=[0;4000]", "New dynamic target bitrate must not be null"},
        {"0:BR=0.5", "New dynamic bitrate must not be null"},
        {"0:BR=abc", "New dynamic bitrate must not be null"},
        {"0:QPBounds=20;40", "bad range syntax for line 0:QPBounds=20;40"},
        {"0:QPBounds=[20]", "bad range syntax for line 0:QPBounds=[20]"},
        {"0:QPBounds=[20;40", "bad range syntax for line 0:QPBounds=[20;40"},
        {"0:CostMode=true", "missing parentheses in dynamic commands"},
        {"0:AutoQP=)true(", "missing parentheses in dynamic commands"},
        {"0:Fps=-1.5", "bad frame rate for line 0:Fps=-1.5"},
    };
    for (const Case& c : cases) {
        std::istringstream file(std::string(c.line) + "\n");
        try {
            // The constructor already reads the first look-ahead window, so an error in the line
            // for picture 0 appears here, before a picture is processed.
            DynamicCommandsReader reader(file, 3, 0);
            ADD_FAILURE() << c.line << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error) << c.line;
        }
    }
}

TEST(DynamicCommands, LaterRecordsRaiseTheirErrorsInTheStep) {
    std::istringstream file("0:KF\n1:KF\n2:KF\n5:BR=0\n");
    // Picture 5 lies outside the first window, so the constructor must succeed. Processing picture
    // 0 moves the reading on to that line, and its error comes out five pictures ahead of its own.
    DynamicCommandsReader reader(file, 3, 0);
    RecordingCommandsSender sender;
    EXPECT_THROW(reader.ProcessPicture(sender, 0), std::runtime_error);
}

TEST(DynamicCommands, TokenizerSplitsAtEverySeparator) {
    // Space, tab, comma, colon and carriage return all separate tokens, and runs of them count as
    // one. The doubled equals sign acts like a single one, and the colon at the end adds no empty
    // token.
    const auto tokens = TokenizeDynamicCommandLine("12 :\tKF,,BR=40\rQP==3:");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].keyword, "12");
    EXPECT_EQ(tokens[1].keyword, "KF");
    EXPECT_FALSE(tokens[1].hasValue);
    EXPECT_EQ(tokens[2].keyword, "BR");
    EXPECT_EQ(tokens[2].value, "40");
    EXPECT_EQ(tokens[3].keyword, "QP");
    EXPECT_EQ(tokens[3].value, "3");
}

TEST(CommandsSender, PendingInputAndHdrUntilReset) {
    // A null encoder is enough here, because the input and HDR changes are kept in the sender
    // until they are asked for.
    CommandsSender sender(nullptr);
    int32_t index = -1;
    EXPECT_FALSE(sender.HasInputChange(index));
    sender.SetDynamicInput(2);
    sender.SetHDRIndex(4);
    EXPECT_TRUE(sender.HasInputChange(index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(sender.HasHDRChange(index));
    EXPECT_EQ(index, 4);
    // Reading a change does not clear it; Reset does, for both at once, which is why the encoding
    // loop calls it before each picture.
    sender.Reset();
    EXPECT_FALSE(sender.HasInputChange(index));
    EXPECT_FALSE(sender.HasHDRChange(index));
}

}  // namespace
