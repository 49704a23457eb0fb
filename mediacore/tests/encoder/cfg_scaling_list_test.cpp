/*
 * Writes small scaling list files into a temporary folder and checks the matrices, present flags,
 * DC coefficients and messages that result. Most tests go through load(), which clears the
 * messages, writes the text and calls load_scaling_list_file. The fixture starts in an HEVC
 * profile, and the AVC tests switch it, because the profile decides which blocks apply. The
 * remaining tests call apply_scaling_list_file, the step that looks at the chosen list mode, loads
 * the named file if needed and falls back to the default list when that fails.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_scaling_list.h"
#include "platform/testing/sandbox.h"

namespace {

// Only the very first number can differ, so a test can tell the first coefficient from the rest:
// rows(2, 4, 64, 16) gives "64 16 16 16" and "16 16 16 16".
std::string rows(int count, int width, int first = 16, int rest = 16) {
    std::string out;
    for (int r = 0; r < count; ++r) {
        for (int i = 0; i < width; ++i)
            out += std::to_string(r == 0 && i == 0 ? first : rest) + (i + 1 < width ? " " : "");
        out += "\n";
    }
    return out;
}

class CfgScalingList : public ::testing::Test {
  protected:
    // Some tests call this again in mid-run to get fresh settings. It leaves state, messages and
    // the folder alone, so flags set in state have to be changed by hand.
    void SetUp() override {
        SetEncoderConfigDefaults(cfg);
        cfg.settings.chan.profile = AL_PROFILE_HEVC_MAIN;
    }
    bool load(const std::string& text) {
        messages.str("");
        return load_scaling_list_file(dir.write("scl.txt", text), cfg.settings, messages);
    }
    // Size 0 is 4x4, 1 is 8x8 and 3 is 32x32. Within a size, slot 0 is Y Intra, 1 is Cb Intra and
    // 3 is Y Inter.
    const uint8_t* matrix(int size, int slot) { return cfg.settings.scaling_matrices[size][slot]; }

    testing_support::TempDir dir;
    ConfigFile cfg;
    CfgParser state;
    std::ostringstream messages;
};

// Shows what the reader passes over: comments, blank lines, spaces before a header, text after it,
// a ninth word on the DC line and stray text outside a block.
TEST_F(CfgScalingList, GoodFileFillsMatricesAndFlags) {
    const std::string text =
        "# custom lists\n"
        "  [4x4 Y Intra] trailing text\n" +
        rows(4, 4, 64, 16) + "[4x4 Cb Intra]\n" + rows(4, 4, 64, 17) + "\n[8x8 Y Inter]\n" +
        rows(8, 8, 99, 20) + "[32x32 Y Inter]\n" + rows(8, 8, 70, 21) +
        "[DC]\n8 7 6 5 4 3 2 1 extra\n" + "#[4x4 Cr Intra]\nstray text\n";
    ASSERT_TRUE(load(text)) << messages.str();
    EXPECT_EQ("", messages.str());
    EXPECT_EQ(50, matrix(0, 0)[0]);  // luma 4x4 and 8x8: first coefficient held at 50
    EXPECT_EQ(16, matrix(0, 0)[15]);
    // A 4x4 list fills 16 entries, and the ones behind them keep the 255 that marks an entry as
    // not loaded.
    EXPECT_EQ(255, matrix(0, 0)[16]);
    // Chroma is not held at 50, even for 4x4.
    EXPECT_EQ(64, matrix(0, 1)[0]);
    EXPECT_EQ(17, matrix(0, 1)[1]);
    EXPECT_EQ(50, matrix(1, 3)[0]);
    EXPECT_EQ(20, matrix(1, 3)[63]);
    EXPECT_EQ(70, matrix(3, 3)[0]);  // 32x32 is not held
    EXPECT_EQ(1, cfg.settings.scaling_present[0][0]);
    EXPECT_EQ(1, cfg.settings.scaling_present[0][1]);
    // The header of this list stands behind a "#", so it counts as a comment and sets no flag.
    EXPECT_EQ(0, cfg.settings.scaling_present[0][2]);
    EXPECT_EQ(1, cfg.settings.scaling_present[1][3]);
    EXPECT_EQ(1, cfg.settings.scaling_present[3][3]);
    EXPECT_EQ(1, cfg.settings.dc_present);
    EXPECT_EQ((std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}),
              std::vector<uint8_t>(cfg.settings.dc_coeffs, cfg.settings.dc_coeffs + 8));
}

TEST_F(CfgScalingList, NoHeaderResetsEverything) {
    cfg.settings.scaling_present[2][2] = 1;
    // A file without any header still loads successfully, but the load first clears the flags and
    // sets the entries to 255, so earlier lists do not survive it.
    ASSERT_TRUE(load("nothing here\n"));
    EXPECT_EQ(0, cfg.settings.scaling_present[2][2]);
    EXPECT_EQ(255, matrix(2, 2)[10]);
    EXPECT_EQ(255, cfg.settings.dc_coeffs[7]);
}

struct BadCase {
    const char* name;
    std::string text;
    const char* message;
};

// Numbers must lie in 1 to 255, so both 0 and 256 are refused. A header must match to the space.
// When rows run out, the line named is the one after the end: a header and 7 rows make 8 lines,
// and the error says 9.
TEST_F(CfgScalingList, ErrorsNameTheirLine) {
    const std::vector<BadCase> cases = {
        {"three numbers", "[4x4 Y Intra]\n16 16 16 16\n16 16 16\n",
         "3 => Invalid Matrice in Scaling list file, using Default\n"},
        {"zero", "[4x4 Y Intra]\n16 0 16 16\n",
         "2 => Invalid Matrice in Scaling list file, using Default\n"},
        {"256", "\n[4x4 Y Intra]\n16 256 16 16\n",
         "3 => Invalid Matrice in Scaling list file, using Default\n"},
        {"word", "[DC]\n1 2 3 x 5 6 7 8\n",
         "2 => Invalid Matrice in Scaling list file, using Default\n"},
        {"rows run out", "[8x8 Y Intra]\n" + rows(7, 8),
         "9 => Invalid Matrice in Scaling list file, using Default\n"},
        {"two spaces", "[4x4  Y Intra]\n" + rows(4, 4),
         "1 => Invalid command line in Scaling list file, using Default\n"},
        {"unknown header", "ok\n[5x5 Y Intra]\n",
         "2 => Invalid command line in Scaling list file, using Default\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(load(c.text)) << c.name;
        EXPECT_EQ(c.message, messages.str()) << c.name;
    }
}

// Rows are stored as they are read, so the two good ones fill entries 0 to 7 before the short
// third row fails. The present flag is set only for a complete matrix, so it is the flag, not the
// entries, that tells whether a list is usable.
TEST_F(CfgScalingList, RowsStoredBeforeAnErrorStay) {
    EXPECT_FALSE(load("[4x4 Cb Intra]\n1 2 3 4\n5 6 7 8\n9 9\n"));
    EXPECT_EQ(1, matrix(0, 1)[0]);
    EXPECT_EQ(8, matrix(0, 1)[7]);
    EXPECT_EQ(255, matrix(0, 1)[8]);
    EXPECT_EQ(0, cfg.settings.scaling_present[0][1]);
}

// A number too large for a row fails the load with the file, the line and the value.
TEST_F(CfgScalingList, LargeNumberNamesFileLineAndValue) {
    // This message starts with the file path, unlike the ones for a number that is merely out of
    // range, such as 256.
    const std::string path = dir.path() + "/scl.txt";
    EXPECT_FALSE(load("# matrices\n[4x4 Y Intra]\n16 16 16 16\n16 99999999999 16 16\n"));
    EXPECT_EQ(path + ":4 => Number too large in Scaling list file (99999999999), using Default\n",
              messages.str());
    EXPECT_FALSE(load("[16x16 Y Intra]\n1 1 1 1 1 1 1 99999999999\n"));
    EXPECT_EQ(path + ":2 => Number too large in Scaling list file (99999999999), using Default\n",
              messages.str());
}

// A file that opens but cannot be read (a folder) fails the load with its message; a custom
// scaling list then falls back to the default one.
TEST_F(CfgScalingList, UnreadableFileFailsTheLoad) {
    // On Linux a folder can be opened for reading, and only the read itself fails, with the system
    // text "Is a directory".
    const std::string folder = dir.path() + "/a-folder";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    messages.str("");
    EXPECT_FALSE(load_scaling_list_file(folder, cfg.settings, messages));
    EXPECT_EQ(folder + " => Scaling list file cannot be read (Is a directory), using Default\n",
              messages.str());
    // The same folder now goes through the step that chooses the list, where the failed load turns
    // CUSTOM into DEFAULT.
    cfg.settings.scaling_list = AL_SCL_CUSTOM;
    state.scaling_list_file = folder;
    messages.str("");
    apply_scaling_list_file(state, cfg, messages);
    EXPECT_EQ(AL_SCL_DEFAULT, cfg.settings.scaling_list);
    EXPECT_NE(std::string::npos, messages.str().find("cannot be read"));
}

struct AvcCase {
    const char* header;
    int chroma;
    bool applies;
};

// With an AVC profile, 4x4 and 8x8 luma lists apply. 8x8 chroma lists apply only with 4:4:4, and
// 16x16, 32x32 and DC blocks are skipped with a message. A skip is not a failure: the load still
// succeeds.
TEST_F(CfgScalingList, AvcApplicability) {
    const std::vector<AvcCase> cases = {
        {"[4x4 Cr Inter]", AL_CHROMA_4_2_0, true},
        {"[8x8 Y Intra]", AL_CHROMA_4_2_0, true},
        {"[8x8 Y Inter]", AL_CHROMA_4_2_0, true},
        {"[8x8 Cb Intra]", AL_CHROMA_4_2_0, false},
        {"[8x8 Cr Inter]", AL_CHROMA_4_2_2, false},
        {"[8x8 Cb Intra]", AL_CHROMA_4_4_4, true},
        {"[16x16 Y Intra]", AL_CHROMA_4_4_4, false},
        {"[32x32 Y Inter]", AL_CHROMA_4_2_0, false},
        {"[DC]", AL_CHROMA_4_2_0, false},
    };
    for (const auto& c : cases) {
        SetUp();
        cfg.settings.chan.profile = AL_PROFILE_AVC_HIGH;
        cfg.settings.chan.pic_format = AL_SetChromaMode(cfg.settings.chan.pic_format, c.chroma);
        const bool four = std::string(c.header).find("4x4") != std::string::npos;
        // The block needs its full number of rows even when it is skipped, because the reader
        // still goes through them: one for DC, 4 for 4x4, otherwise 8.
        const int row_count = std::string(c.header) == "[DC]" ? 1 : (four ? 4 : 8);
        // A skipped block is checked with 8 numbers per row.
        const std::string text = std::string("\n") + c.header + "\n" + rows(row_count, 8, 30, 30) +
                                 "[4x4 Y Intra]\n" + rows(4, 4, 40, 40);
        EXPECT_TRUE(load(text)) << c.header << messages.str();
        EXPECT_EQ(c.applies ? "" : "2 => Scaling List mode is nor supported, skipping it\n",
                  messages.str())
            << c.header;
        // The list after the block must be read correctly, which shows that a skip ends exactly at
        // the next header. 40 is below the limit of 50, so it comes back unchanged.
        EXPECT_EQ(40, matrix(0, 0)[0]) << c.header;
    }
}

TEST_F(CfgScalingList, SkippedBlockMustBeComplete) {
    cfg.settings.chan.profile = AL_PROFILE_AVC_HIGH;
    EXPECT_FALSE(load("[16x16 Y Intra]\n" + rows(7, 8) + "16 16 16 16 16 16 16 16"));
    EXPECT_EQ(
        "1 => Scaling List mode is nor supported, skipping it\n"
        "9 => Invalid Matrice in Scaling list file, using Default\n",
        messages.str());
}

TEST_F(CfgScalingList, FixUpStep) {
    std::ostringstream out;
    // CUSTOM with no file falls back to DEFAULT and leaves the matrices alone.
    cfg.settings.scaling_list = AL_SCL_CUSTOM;
    // A marker: had the load reached its reset, this entry would be 255. It stays 9, so an absent
    // file is noticed before anything is cleared.
    cfg.settings.scaling_matrices[0][0][0] = 9;
    state.scaling_list_file = dir.path() + "/absent.txt";
    apply_scaling_list_file(state, cfg, out);
    EXPECT_EQ(" => No Scaling list file, using Default\n", out.str());
    EXPECT_EQ(AL_SCL_DEFAULT, cfg.settings.scaling_list);
    EXPECT_EQ(9, cfg.settings.scaling_matrices[0][0][0]);

    // "@" resolves against the settings folder; a good file keeps CUSTOM.
    dir.write("lists/scl.txt", "[4x4 Y Intra]\n" + rows(4, 4, 20, 20));
    // The "@" in the file name stands for this folder, so "@/scl.txt" leads to the lists/scl.txt
    // written above.
    cfg.settings_folder = dir.path() + "/lists";
    cfg.settings.scaling_list = AL_SCL_CUSTOM;
    state.scaling_list_file = "@/scl.txt";
    out.str("");
    apply_scaling_list_file(state, cfg, out);
    EXPECT_EQ("", out.str());
    EXPECT_EQ(AL_SCL_CUSTOM, cfg.settings.scaling_list);
    EXPECT_EQ(20, cfg.settings.scaling_matrices[0][0][0]);

    // FLAT loads nothing.
    cfg.settings.scaling_list = AL_SCL_FLAT;
    // The state still names a good file, so it is the FLAT mode alone that keeps the step from
    // loading it.
    out.str("");
    apply_scaling_list_file(state, cfg, out);
    EXPECT_EQ("", out.str());
}

TEST_F(CfgScalingList, LambdaFactorsCompleted) {
    std::ostringstream out;
    cfg.settings.chan.lda_mode = AL_LDA_LOAD;
    // In LOAD mode with no factors marked as set, all six are filled with 256.
    apply_scaling_list_file(state, cfg, out);
    EXPECT_EQ(
        (std::vector<int32_t>(6, 256)),
        std::vector<int32_t>(cfg.settings.chan.lda_factors, cfg.settings.chan.lda_factors + 6));

    // Brings the factors back to their defaults, since the call above overwrote them. With the
    // flag set they must then stay as they are, here 51.
    SetUp();
    cfg.settings.chan.lda_mode = AL_LDA_LOAD;
    state.lambda_factors_set = 1;
    apply_scaling_list_file(state, cfg, out);
    EXPECT_EQ(51, cfg.settings.chan.lda_factors[0]);

    SetUp();
    state.lambda_factors_set = 0;
    apply_scaling_list_file(state, cfg, out);  // AUTO_LDA: untouched
    EXPECT_EQ(51, cfg.settings.chan.lda_factors[0]);
}

}  // namespace
