// QP tables from files and from regions of interest: the file forms, sections and their errors;
// the region list orders, the smoothing ring and the ROI file with its headers and bad lines.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mediacore/encoder/qp_table_file.h"
#include "mediacore/encoder/roi_qp_table.h"
#include "platform/testing/sandbox.h"
#include "platform/vcu/kit_meta.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A QP-table buffer for a grid of `blocks` blocks, filled with 0xEE so that clearing shows.
struct TableBuffer {
    explicit TableBuffer(int blocks) {
        // The block area is rounded up to a multiple of 128 bytes, so a grid of 4 blocks gets (4 +
        // 127) / 128 * 128 = 128 bytes after the header.
        buffer = AL_Buffer_Create_And_Allocate(
            AL_GetDefaultAllocator(), kQpTableHeaderSize + (blocks + 127) / 128 * 128, nullptr);
        AL_Buffer_MemSet(buffer, 0xEE);
    }
    ~TableBuffer() { AL_Buffer_Destroy(buffer); }
    // Copies the first `count` block bytes of one chunk, stepping over the header that each chunk
    // starts with. The count is not checked, so it must stay within the grid.
    Bytes Blocks(int chunk, int count) const {
        const uint8_t* d = AL_Buffer_GetDataChunk(buffer, chunk) + kQpTableHeaderSize;
        return Bytes(d, d + count);
    }
    AL_TBuffer* buffer;
};

std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\n";
    return s;
}

// Each case runs on a 2x2 grid with its own folder and its own buffer, so no case sees bytes left
// by another one.
TEST(QpTableFile, FilesAndTheirResults) {
    struct Case {
        const char* name;
        const char* file;  // written to the folder as this name ("" none)
        std::string text;
        int picture;
        AL_ERR result;
        // Left empty where only the result code matters; the bytes are then not compared.
        Bytes chunk0;
    };
    const Case cases[] = {
        {"shared file",
         "QPs.hex",
         Lines({"01", "1f", "A0", "ff"}),
         7,
         AL_SUCCESS,
         {0x01, 0x1F, 0xA0, 0xFF}},
        {"own file first",
         "QP_3.hex",
         Lines({"02", "02", "02", "02"}),
         3,
         AL_SUCCESS,
         {2, 2, 2, 2}},
        {"comments, then a table",
         "QPs.hex",
         Lines({"# made by hand", "", "  // four blocks", "10 tail ignored", "11", "12", "13"}),
         0,
         AL_SUCCESS,
         {0x10, 0x11, 0x12, 0x13}},
        {"leading space", "QPs.hex", Lines({" 1", "11", "12", "13"}), 0, AL_ERR_QPLOAD_DATA, {}},
        {"one character", "QPs.hex", Lines({"10", "1", "12", "13"}), 0, AL_ERR_QPLOAD_DATA, {}},
        {"not hex", "QPs.hex", Lines({"10", "1g", "12", "13"}), 0, AL_ERR_QPLOAD_DATA, {}},
        {"short", "QPs.hex", Lines({"10", "11", "12"}), 0, AL_ERR_QPLOAD_NOT_ENOUGH_DATA, {}},
        {"empty line inside",
         "QPs.hex",
         Lines({"10", "", "12", "13"}),
         0,
         AL_ERR_QPLOAD_NOT_ENOUGH_DATA,
         {}},
        {"no file", "", "", 0, AL_ERR_CANNOT_OPEN_FILE, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        // An empty name writes nothing, which leaves QP_9.hex as the folder's single file. The "no
        // file" case thereby also shows that picture 0 does not pick up picture 9's table.
        if (*c.file) dir.write(c.file, c.text);
        dir.write("QP_9.hex", Lines({"09", "09", "09", "09"}));  // another picture's file
        TableBuffer table(4);
        EXPECT_EQ(LoadQpTableFile(1, 2, 2, dir.path(), c.picture, table.buffer), c.result)
            << c.name;
        // The "no file" case does list its bytes: four zeros where the buffer held 0xEE, so the
        // table is cleared even when no file can be opened.
        if (!c.chunk0.empty()) {
            EXPECT_EQ(table.Blocks(0, 4), c.chunk0) << c.name;
        }
        EXPECT_EQ(AL_Buffer_GetData(table.buffer)[47], 0xEE) << c.name;  // cleared from 48 on
        EXPECT_EQ(AL_Buffer_GetData(table.buffer)[48], 0) << c.name;
    }
}

// The first argument decides whether a file is looked for at all. With 2 the missing folder goes
// unnoticed and the buffer keeps its 0xEE; with 5 the same folder gives an open error.
TEST(QpTableFile, OnlyLoadQpModeReadsAndAnEmptyFolderIsTheCurrentOne) {
    TableBuffer table(4);
    EXPECT_EQ(LoadQpTableFile(2, 2, 2, "/nonexistent", 0, table.buffer), AL_SUCCESS);
    EXPECT_EQ(AL_Buffer_GetData(table.buffer)[48], 0xEE);  // untouched
    EXPECT_EQ(LoadQpTableFile(5, 2, 2, "/nonexistent", 0, table.buffer), AL_ERR_CANNOT_OPEN_FILE);
}

TEST(QpTableFile, SectionsFillThreeTables) {
    testing_support::TempDir dir;
    // The sections stand in the order I, B, P while the chunks checked below are I, P, B, so a
    // loader that filled chunks in file order would fail here.
    dir.write("QPs.hex",
              Lines({"# per type", "[I]", "01", "02", "[B]", "05", "06", "[P]", "03", "04"}));
    TableBuffer table(2);
    // The folder is given with a trailing slash here and without one in the second load; both
    // forms must find the file.
    ASSERT_EQ(LoadQpTableFile(1, 2, 1, dir.path() + "/", 0, table.buffer), AL_SUCCESS);
    ASSERT_EQ(AL_Buffer_GetChunkCount(table.buffer), 3);
    EXPECT_STREQ(AL_Buffer_GetChunkName(table.buffer, 1), "qp-ext");
    auto* meta = reinterpret_cast<AL_TQpTableMetaData*>(
        AL_Buffer_GetMetaData(table.buffer, AL_META_TYPE_QPTABLE));
    ASSERT_NE(meta, nullptr);
    // The metadata leads from a slice type to the chunk that holds its table.
    EXPECT_EQ(meta->tEntries[AL_SLICE_TYPE_I].iChunkIdx, 0);
    EXPECT_EQ(meta->tEntries[AL_SLICE_TYPE_P].iChunkIdx, 1);
    EXPECT_EQ(meta->tEntries[AL_SLICE_TYPE_B].iChunkIdx, 2);
    EXPECT_EQ(table.Blocks(0, 2), (Bytes{1, 2}));
    EXPECT_EQ(table.Blocks(1, 2), (Bytes{3, 4}));
    EXPECT_EQ(table.Blocks(2, 2), (Bytes{5, 6}));

    // Loads into the same buffer again, which already has its three chunks. This file has no [B]
    // section, so chunk 2 is neither cleared nor rewritten.
    dir.write("QPs.hex", Lines({"[I]", "07", "08", "[P]", "09"}));  // P short by one
    EXPECT_EQ(LoadQpTableFile(1, 2, 1, dir.path(), 0, table.buffer), AL_ERR_QPLOAD_NOT_ENOUGH_DATA);
    EXPECT_EQ(table.Blocks(2, 2), (Bytes{5, 6}));  // B keeps what the last file wrote
}

// ---- regions of interest ----

struct Roi : ::testing::Test {
    // A picture of `cols` x `rows` blocks of 16 pixels.
    RoiContext* Make(int cols, int rows, int order = kRoiQualityOrder) {
        // Overwrites `ctx` without destroying what it pointed to, so a test that calls this twice
        // has to destroy the first context itself.
        ctx = CreateRoiContext(cols * 16, rows * 16, AL_PROFILE_AVC_HIGH, 4, 0, order);
        return ctx;
    }
    Bytes Fill() {
        // One byte for each block, starting at zero.
        Bytes table(static_cast<size_t>(ctx->blocks));
        FillRoiQpTable(ctx, 1, 1, table.data());
        return table;
    }
    // Gets null when a test has already destroyed its context and reset the pointer.
    ~Roi() override { DestroyRoiContext(ctx); }
    RoiContext* ctx = nullptr;
};

// 64x48 pixels are all 4x3 blocks, which leaves no block outside for a ring. High quality is -5,
// stored in the low six bits: 64 - 5 = 59 = 0x3B.
TEST_F(Roi, WholePictureRegionHasNoRing) {
    Make(4, 3);
    ASSERT_EQ(AddRoi(ctx, 0, 0, 64, 48, kRoiHighQuality), 1);
    EXPECT_EQ(Fill(), Bytes(12, 0x3B));
}

// The region is the single block in the last row and column, so just three ring blocks lie inside
// the picture. The halving drops the fraction towards zero, -2.5 to -2, and 64 - 2 = 62 = 0x3E.
TEST_F(Roi, BottomRightRegionSmoothsTheRowAboveAndTheLeftColumn) {
    Make(4, 4);
    ASSERT_EQ(AddRoi(ctx, 48, 48, 16, 16, kRoiHighQuality), 1);
    // (0 + -5) / 2 = -2 on the ring, -5 inside.
    const Bytes expected = {0, 0, 0,    0,     //
                            0, 0, 0,    0,     //
                            0, 0, 0x3E, 0x3E,  //
                            0, 0, 0x3E, 0x3B};
    EXPECT_EQ(Fill(), expected);
}

// With the region in the middle of a 5x5 grid, the ring covers rows and columns 1 to 3 and there
// is still a background block beyond it on each side. The region itself holds -10, stored as 64 -
// 10 = 54 = 0x36.
TEST_F(Roi, RingTakesItsSourceOneBlockFurtherOut) {
    Make(5, 5);
    ctx->backgroundQuality = 10;
    ASSERT_EQ(AddRoi(ctx, 32, 32, 16, 16, -10), 1);  // block (2,2)
    const Bytes t = Fill();
    // Ring blocks average the node's -10 with the background 10: 0.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(t[r * 5 + c], r == 2 && c == 2 ? 0x36 : 0) << r << "," << c;
    EXPECT_EQ(t[0], 10);
}

TEST_F(Roi, QualityOrderPutsANewerRegionBeforeOlderOnesOfTheSameDelta) {
    Make(4, 4);
    AddRoi(ctx, 0, 0, 16, 16, 3);   // A
    AddRoi(ctx, 16, 0, 16, 16, 3);  // B: same delta, goes before A, so A is painted last
    AddRoi(ctx, 32, 0, 16, 16, 8);  // weaker: first
    AddRoi(ctx, 48, 0, 16, 16, kRoiIntraQuality);  // intra: last
    std::vector<int> xs;
    // Nodes keep their position in blocks, so pixel 32 shows up as 2. The list order is the
    // painting order, and a later node overwrites an earlier one.
    for (RoiNode* n = ctx->first; n; n = n->next)
        xs.push_back(n->x);
    EXPECT_EQ(xs, (std::vector<int>{2, 1, 0, 3}));
    EXPECT_EQ(ctx->last->x, 3);
}

// Intra is the bit 0x40 beside the six delta bits, and painting one leaves the other. Incoming
// order ends with delta 5 under the flag, 0x40 + 0x05 = 0x45; quality order ends with -5 under it,
// 0x40 + 0x3B = 0x7B.
TEST_F(Roi, IncomingVersusQualityOrderWithIntra) {
    for (int order : {kRoiIncomingOrder, kRoiQualityOrder}) {
        Make(3, 2, order);
        AddRoi(ctx, 0, 0, 48, 32, kRoiHighQuality);
        AddRoi(ctx, 0, 0, 48, 32, kRoiIntraQuality);
        AddRoi(ctx, 0, 0, 48, 32, kRoiLowQuality);
        // Incoming: -5, intra, then 5 keeps the flag; quality: 5, -5, then intra.
        EXPECT_EQ(Fill(), Bytes(6, order == kRoiIncomingOrder ? 0x45 : 0x7B)) << order;
        // Both steps are needed: the next pass makes a new context, and after the last pass the
        // fixture's destructor must not destroy this one again.
        DestroyRoiContext(ctx);
        ctx = nullptr;
    }
}

// The picture is 64x64 pixels, so position 64 is the first one outside. A refused region returns
// 0; an oversized one is accepted and shortened, here to the one block left from column 3 of 4.
TEST_F(Roi, RegionsOutsideOrNegativeAreIgnored) {
    Make(4, 4);
    EXPECT_EQ(AddRoi(ctx, 64, 0, 16, 16, 1), 0);
    EXPECT_EQ(AddRoi(ctx, 0, 64, 16, 16, 1), 0);
    EXPECT_EQ(AddRoi(ctx, -16, 0, 16, 16, 1), 0);
    EXPECT_EQ(AddRoi(ctx, 0, 0, -16, 16, 1), 0);
    EXPECT_EQ(AddRoi(ctx, 48, 48, 1000000, 1000000, 1), 1);  // cut to the picture
    EXPECT_EQ(ctx->first->width, 1);
    EXPECT_EQ(ctx->first->height, 1);
}

// An intra region goes to the end of the list, so adding it relies on both ends agreeing. Each
// half sets just one of them.
TEST_F(Roi, BrokenListEndsAreErrors) {
    Make(2, 2);
    RoiNode lone;
    ctx->first = &lone;
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type, so the message is compared in the inner catch
                // and the exception is thrown on.
                AddRoi(ctx, 0, 0, 16, 16, kRoiIntraQuality);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "last node must be true");
                throw;
            }
        },
        std::runtime_error);
    ctx->first = nullptr;
    ctx->last = &lone;
    EXPECT_THROW(AddRoi(ctx, 0, 0, 16, 16, kRoiIntraQuality), std::runtime_error);
    // `lone` lives on this test's stack and the context outlives it, so no pointer to it may
    // remain for the destructor.
    ctx->last = nullptr;
    uint8_t* none = nullptr;
    EXPECT_THROW(FillRoiQpTable(ctx, 1, 1, none), std::runtime_error);
}

TEST(RoiQuality, NamesAndNumbers) {
    struct Case {
        const char* line;
        // Index just past the keyword: 10 for "BkgQuality", 1 for "Q". Blanks and the equals sign
        // after it are skipped, and a name must match as a whole, so LOW_QUALITYX counts as an
        // unknown word and gives 0.
        size_t at;
        int32_t quality;
    };
    const Case cases[] = {
        {"BkgQuality=LOW_QUALITY", 10, 5},
        {"Q \t= HIGH_QUALITY,x", 1, -5},
        {"Q=INTRA_QUALITY\r", 1, 64},
        {"Q=NO_QUALITY", 1, 31},
        {"Q=MEDIUM_QUALITY", 1, 0},
        {"Q=-12 rest", 1, -12},
        {"Q=word", 1, 0},
        {"Q=LOW_QUALITYX", 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRoiQuality(c.line, c.at), c.quality) << c.line;
    EXPECT_THROW(ParseRoiQuality("BkgQuality= \t", 10), std::runtime_error);
}

struct RoiFile : Roi {
    testing_support::TempDir dir;
    // Loads picture `p` of `text` into a fresh table.
    AL_ERR Load(const std::string& text, int p, Bytes& table) {
        const std::string path = dir.write("roi.txt", text);
        // The loader gets 128 bytes, and the table is cut to the picture's blocks only after it
        // returns. Grids in these tests must therefore not exceed 128 blocks.
        table.assign(128, 0xEE);
        const AL_ERR r = LoadRoiQpTable(ctx, path, ctx->columns, ctx->rows, p, table.data());
        table.resize(static_cast<size_t>(ctx->blocks));
        return r;
    }
};

TEST_F(RoiFile, BackgroundFromAHeaderCarriesOver) {
    Make(2, 2);
    Bytes t;
    const std::string text = "frame 0 BkgQuality=LOW_QUALITY\n";
    EXPECT_EQ(Load(text, 0, t), AL_SUCCESS);
    EXPECT_EQ(t, Bytes(4, 5));
    // Picture 1 has no header of its own, and the context is the one used for picture 0, so the
    // background of 5 still applies.
    EXPECT_EQ(Load(text, 1, t), AL_SUCCESS);
    EXPECT_EQ(t, Bytes(4, 5));
}

TEST_F(RoiFile, RoiDisableLeavesTheTableCleared) {
    Make(2, 2);
    Bytes t;
    // The header's background is stored in the context although the region line is not painted and
    // the table stays zero. That is why the next load, from an empty file, fills with 5.
    EXPECT_EQ(Load("frame 3 BkgQuality=LOW_QUALITY RoiDisable\n0:0,16x16,-3\n", 3, t),
              AL_ERR_ROI_DISABLE);
    EXPECT_EQ(t, Bytes(4, 0));
    EXPECT_EQ(ctx->backgroundQuality, 5);
    EXPECT_EQ(Load("", 0, t), AL_SUCCESS);  // no header: the background stays
    EXPECT_EQ(t, Bytes(4, 5));
}

TEST_F(RoiFile, RegionsOfTheWantedPictureOnly) {
    Make(4, 2);
    Bytes t;
    const std::string text =
        "frame 0\n0:0,16x16,HIGH_QUALITY\n"
        "frame 1 Order=INCOMING_ORDER\n  \n--\n16:16,32x16,INTRA_QUALITY\nfframe 2\n"
        "48:0,16x16,7\n";
    // Block 3 of the top row gets 7 and its ring (0 + 7) / 2 = 3. The ring also crosses the second
    // intra block, which keeps its flag: 0x40 + 0x03 = 0x43. The intra region itself adds no ring,
    // and picture 0's region leaves no trace in block 0.
    ASSERT_EQ(Load(text, 1, t), AL_SUCCESS);
    EXPECT_EQ(ctx->order, kRoiIncomingOrder);
    // "fframe" is no header for the one-pass scan: the last line belongs to picture 1.
    EXPECT_EQ(t, (Bytes{0, 0, 0x03, 0x07, 0, 0x40, 0x43, 0x03}));
}

TEST_F(RoiFile, BadLinesAreSkippedOrErrorsNeverACrashOrAHang) {
    Make(4, 2);
    Bytes t;
    // Missing marks: skipped; negative positions: ignored; a very long line: read through.
    const std::string text = "frame 0\n0:0 16x16 3\n0,0,16x16,3\n-16:0,16x16,3\n0:-16,16x16,3\n" +
                             std::string(5000, 'z') + "\n0:0,16x16,4\n";
    ASSERT_EQ(Load(text, 0, t), AL_SUCCESS);
    // Quality order paints the weaker delta first, so a bad line wrongly taken as a region at 0:0
    // with delta 3 would be painted over the 4 and show up here.
    EXPECT_EQ(t[0], 4);
    // Nothing after the last comma, or after a keyword: an error naming the line.
    for (const char* bad : {"frame 0\n0:0,16x16,\n", "frame 0 BkgQuality=\n", "frame 0 Order\n"}) {
        try {
            Load(bad, 0, t);
            // Reached only if the load returned instead of throwing.
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("ROI file"), std::string::npos) << e.what();
        }
    }
    // A missing file is a result code, not an exception. The table still has 128 bytes, because
    // the loads that threw never got to their resize.
    EXPECT_EQ(LoadRoiQpTable(ctx, dir.path() + "/none.txt", 4, 2, 0, t.data()),
              AL_ERR_CANNOT_OPEN_FILE);
}

}  // namespace
