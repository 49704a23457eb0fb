/*
 * Feeds short settings texts to cfg_parse_text and checks both the exact error text and the values
 * left in the ConfigFile. The fixture keeps one ConfigFile and one CfgParser, and its two helpers
 * choose how errors come out: strict() turns the first one into a returned message, permissive()
 * collects the lines printed to standard error while parsing goes on. Both records live through a
 * whole test, so a test that parses several texts resets the settings between them. The last test
 * works without the fixture, with records of its own on several threads.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mediacore/encoder/config/cfg_parser.h"
#include "mediacore/tests/support/cfg_test_util.h"

namespace {

class CfgParse : public ::testing::Test {
  protected:
    void SetUp() override { SetEncoderConfigDefaults(cfg); }

    // Parses strictly; answers the error message or "(no error)".
    std::string strict(const std::string& text) {
        // The mode is a field of cfg, not an argument of the parse, so each helper sets it again.
        // A test can then mix strict and permissive calls on the same cfg in any order.
        cfg.strict_mode = 1;
        return cfg_error_of([&] { cfg_parse_text(state, text, cfg, sink, false); });
    }
    // Parses permissively; answers what went to the standard error stream.
    std::string permissive(const std::string& text) {
        cfg.strict_mode = 0;
        testing::internal::CaptureStderr();
        try {
            cfg_parse_text(state, text, cfg, sink, false);
        } catch (...) {
            // The capture has to end before the exception leaves. Google Test allows one standard
            // error capture at a time, so a capture left open would abort the next permissive()
            // call.
            testing::internal::GetCapturedStderr();
            throw;
        }
        return testing::internal::GetCapturedStderr();
    }

    ConfigFile cfg;
    // SetEncoderConfigDefaults(cfg) does not touch this record. What a test puts here, such as
    // source_name, stays in force for its later parses until the test changes it.
    CfgParser state;
    // Only fills the stream argument of the parse. The errors checked in these tests arrive as an
    // exception or on standard error, not here.
    std::ostringstream sink;
    const AL_TGopParam& gop() const { return cfg.settings.chan.gop; }
};

struct ErrorCase {
    const char* text;
    const char* message;
};

// Lines and columns count from 1, and the column is that of the offending token: "[GOP" fills
// columns 1 to 4, so its line end is reported at c:5. For 1/0 the operator is blamed, at c:13, not
// the zero. Statements before any header belong to GLOBAL. Section names must match in case, hence
// the error for [gop]. The hint about another section is expected for gop.numb but not for
// Gop.NumB.
TEST_F(CfgParse, StrictErrorTable) {
    const std::vector<ErrorCase> cases = {
        {"[gop]\n", "Section [gop] doesn't exist"},
        {"[GLOBAL]\n", "Section [GLOBAL] doesn't exist"},
        {"Gop.NumB = 1\n", "The section (GLOBAL) doesn't have any identifiers"},
        {"[TRACE]\nLevel = 1\n", "The section (TRACE) doesn't have any identifiers"},
        {"[HARDWARE]\nX = 1\n", "The section (HARDWARE) doesn't have any identifiers"},
        {"[GOP\n",
         "expected closing bracket while parsing section at (l:1, c:5) on token (\\n) parsed as "
         "(EndOfLine)"},
        {"[]\n",
         "expected closing bracket while parsing section at (l:1, c:3) on token (\\n) parsed as "
         "(EndOfLine)"},
        {"[5]\n",
         "expected section name while parsing section at (l:1, c:2) on token (5) parsed as "
         "(Integral)"},
        {"[INPUT]\nWidth", "expected equal sign while parsing identifier at (l:2, c:6) on token ("},
        {"[INPUT]\nWidth 5\n",
         "expected equal sign while parsing identifier at (l:2, c:7) on token (5) parsed as "
         "(Integral)"},
        {"[INPUT]\nWidth =\n",
         "expected value after equal sign at (l:2, c:8) on token (\\n) parsed as (EndOfLine)"},
        {"[GOP]\nnumb = 1\n",
         "unknown identifier at (l:2, c:1) on token (numb) parsed as (Identifier), closest match "
         "is (gop.numb)"},
        {"[SETTINGS]\ngop.numb = 1\n",
         "unknown identifier at (l:2, c:1) on token (gop.numb) parsed as (Identifier), closest "
         "match is (costmode, or gop.numb but in section [GOP])"},
        {"[SETTINGS]\nGop.NumB = 1\n",
         "unknown identifier at (l:2, c:1) on token (Gop.NumB) parsed as (Identifier), closest "
         "match is (costmode)"},
        {"[GOP]\nGop.NumB = 1/0\n",
         "while parsing identifier Gop.NumB: bad arith: division by 0 at (l:2, c:13) on token (/) "
         "parsed as (Divide)"},
        {"[GOP]\nGopCtrlMode = CBR\n",
         "while parsing identifier GopCtrlMode: Failed to parse enum. Got (CBR), available "
         "values: ADAPTIVE_GOP, DEFAULT_GOP, DEFAULT_GOP_B, LOW_DELAY_B, LOW_DELAY_P, "
         "PYRAMIDAL_GOP, PYRAMIDAL_GOP_B,  at (l:2, c:15) on token (CBR) parsed as (Identifier)"},
        {"[INPUT]\nFormat = I4 20\n",
         "while parsing identifier Format: Failed to parse FOURCC value."},
        {"[GOP]\nGop.TempDQP = 1 2 3\n",
         "while parsing identifier Gop.TempDQP: Array doesn't fit expected size, require 4 "
         "elements"},
        {"[INPUT]\nWidth = 1 Height = 2\n",
         "while parsing identifier Width: arithmetic expression do not support identifiers "
         "others than 'K', 'Ki', 'M', 'Mi', 'G', 'Gi' at (l:2, c:11) on token (Height) parsed as "
         "(Identifier)"},
    };
    for (const auto& c : cases) {
        SetEncoderConfigDefaults(cfg);
        EXPECT_EQ(c.message, strict(c.text)) << c.text;
    }
}

TEST_F(CfgParse, StrictStopsAtTheFirstError) {
    EXPECT_NE("(no error)", strict("[GOP]\nGop.Length = 10\nGop.NumB = x\nGop.FreqLT = 7\n"));
    EXPECT_EQ(10, gop().length);
    EXPECT_EQ(0u, gop().freq_lt);
}

// An unknown header does not leave the previous section in force. After [gop] the current section
// is Unknown, so the two Gop.NumB lines below it are refused one by one instead of landing in
// [GOP]. Only the next good header ends this.
TEST_F(CfgParse, PermissivePrintsEachErrorAndGoesOn) {
    const std::string err = permissive(
        "[GOP]\nGop.Length = 10\nGop.NumB = x\nGop.FreqLT = 7\n[gop]\nGop.NumB = 2\n"
        "Gop.NumB = 3\n[GOP]\nGop.Length 5 Gop.NumB = 4\n");
    EXPECT_EQ(
        "Error: while parsing identifier Gop.NumB: arithmetic expression do not support "
        "identifiers others than 'K', 'Ki', 'M', 'Mi', 'G', 'Gi' at (l:3, c:12) on token (x) "
        "parsed as (Identifier)\n"
        "Error: Section [gop] doesn't exist\n"
        "Error: The section (Unknown) doesn't have any identifiers\n"
        "Error: The section (Unknown) doesn't have any identifiers\n"
        "Error: expected equal sign while parsing identifier at (l:9, c:12) on token (5) parsed "
        "as (Integral)\n",
        err);
    EXPECT_EQ(10, gop().length);
    EXPECT_EQ(7u, gop().freq_lt);
    EXPECT_EQ(4, gop().num_b);  // the statement after the lost "=" still applies
}

// Keys match in any letter case, a colon can replace the equal sign, and a statement may share the
// line of its header. A stray number before a key is passed over, so "5 Gop.NumB = 1+4 # five"
// gives 5 from the sum, not from the leading 5. Line ends may be CRLF, and the last one may be
// missing. The expected 0 of the two texts without statements is the default of num_b.
TEST_F(CfgParse, AcceptedForms) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"[GOP]\ngop.numb = 1\n", 1},
        {"[GOP]\nGOP.NUMB = 2\n", 2},
        {"[GOP]\nGop.NumB: 3\n", 3},
        {"[GOP] Gop.NumB = 4", 4},
        {"[GOP]\n5 Gop.NumB = 1+4 # five\n", 5},
        {"# comment only\n\n  \n", 0},
        {"", 0},
        {"[GOP]\r\nGop.NumB = 6\r\n", 6},
    };
    for (const auto& c : cases) {
        SetEncoderConfigDefaults(cfg);
        EXPECT_EQ("(no error)", strict(c.first)) << c.first;
        EXPECT_EQ(c.second, gop().num_b) << c.first;
    }
}

// A NUL byte does not end the text quietly: it is an error at its line, the statement that holds
// it changes nothing, and a permissive parse goes on with the next line.
TEST_F(CfgParse, NulByteIsAnErrorAtItsLine) {
    // The length is given because the constructor would otherwise stop at the NUL: 8 bytes for the
    // header line, 9 for "Width = 5", 2 for the NUL and its line end, 11 for the last line, 30 in
    // all. The NUL follows nine characters, hence c:10.
    const std::string text("[INPUT]\nWidth = 5\0\nHeight = 7\n", 30);
    EXPECT_EQ("NUL byte in the settings text at (l:2, c:10) on token (\\0) parsed as (Undefined)",
              strict(text));
    EXPECT_NE(5, cfg.input_width);
    SetEncoderConfigDefaults(cfg);
    // Read after the reset, so it is the default width that the permissive parse must leave in
    // place.
    const int32_t width = cfg.input_width;
    EXPECT_EQ(
        "Error: NUL byte in the settings text at (l:2, c:10) on token (\\0) parsed as "
        "(Undefined)\n",
        permissive(text));
    EXPECT_EQ(width, cfg.input_width);
    EXPECT_EQ(7, cfg.input_height);
    SetEncoderConfigDefaults(cfg);
    EXPECT_EQ(
        "Error: NUL byte in the settings text at (l:3, c:1) on token (\\0) parsed as "
        "(Undefined)\n",
        permissive(std::string("[GOP]\nGop.NumB = 7\n\0Gop.NumB = 8\n", 33)));
    EXPECT_EQ(8, gop().num_b);
}

// Numbers that do not fit their key are errors that name the file, the line and the key; strict
// stops at the first, permissive reports each and every key keeps its value.
TEST_F(CfgParse, OverflowTable) {
    // The range check applies to the value after scaling, while the token shows the number as
    // written. BitRate=5000000 is multiplied by 1000 and CPBSize=50000 by 90000, giving 5000000000
    // and 4500000000, both above 4294967295. Height=4294967297 is 2^32 + 1 and would wrap to 1 if
    // it were just cut to 32 bits. 0x8000000000000000 is refused as a literal, before the
    // division. 4Gi is 2^32, so the first multiplication already reaches 2^64 and the error points
    // at that operator, c:16.
    const struct {
        const char* statement;
        const char* error;
    } cases[] = {
        {"[INPUT]\nWidth=99999999999999999999",
         "while parsing identifier Width: integer does not fit 64 bits at (l:2, c:7) on token "
         "(99999999999999999999) parsed as (Integral)"},
        {"[INPUT]\nHeight=4294967297",
         "while parsing identifier Height: value 4294967297 does not fit 32-bit signed at (l:2, "
         "c:8) on token (4294967297) parsed as (Integral)"},
        {"[GOP]\nGop.FreqIDR=0x8000000000000000/-1",
         "while parsing identifier Gop.FreqIDR: integer does not fit 64 bits at (l:2, c:13) on "
         "token (0x8000000000000000) parsed as (HexIntegral)"},
        {"[GOP]\nGop.FreqIDR=4Gi*4Gi*4Gi",
         "while parsing identifier Gop.FreqIDR: arithmetic result does not fit 64 bits at (l:2, "
         "c:16) on token (*) parsed as (Multiply)"},
        {"[RATE_CONTROL]\nFrameRate=65536",
         "while parsing identifier FrameRate: value 65536.000 does not fit 16-bit unsigned at "
         "(l:2, c:11) on token (65536) parsed as (Integral)"},
        {"[RATE_CONTROL]\nFrameRate=-1",
         "while parsing identifier FrameRate: value -1.000 does not fit 16-bit unsigned at (l:2, "
         "c:11) on token (-) parsed as (Minus)"},
        {"[RATE_CONTROL]\nCPBSize=50000",
         "while parsing identifier CPBSize: value 4500000000 does not fit 32-bit unsigned at "
         "(l:2, c:9) on token (50000) parsed as (Integral)"},
        {"[SETTINGS]\nLevel=-1",
         "while parsing identifier Level: value -9 does not fit 8-bit unsigned at (l:2, c:7) on "
         "token (-) parsed as (Minus)"},
        {"[RATE_CONTROL]\nBitRate=5000000",
         "while parsing identifier BitRate: value 5000000000 does not fit 32-bit unsigned at (l:2, "
         "c:9) on token (5000000) parsed as (Integral)"},
        // The picture size keys in kbit refuse alike what does not fit in bits, never wrapping.
        {"[RATE_CONTROL]\nMaxPictureSize=5000000",
         "while parsing identifier MaxPictureSize: value 5000000000 does not fit 32-bit unsigned "
         "at (l:2, c:16) on token (5000000) parsed as (Integral)"},
        {"[RATE_CONTROL]\nMaxPictureSize.I=5000000",
         "while parsing identifier MaxPictureSize.I: value 5000000000 does not fit 32-bit "
         "unsigned at (l:2, c:18) on token (5000000) parsed as (Integral)"},
        {"[RATE_CONTROL]\nMaxPictureSize.P=4294968",
         "while parsing identifier MaxPictureSize.P: value 4294968000 does not fit 32-bit "
         "unsigned at (l:2, c:18) on token (4294968) parsed as (Integral)"},
        {"[RATE_CONTROL]\nMaxPictureSize.B=5000000",
         "while parsing identifier MaxPictureSize.B: value 5000000000 does not fit 32-bit "
         "unsigned at (l:2, c:18) on token (5000000) parsed as (Integral)"},
    };
    std::string all;
    std::string all_errors;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        SetEncoderConfigDefaults(cfg);
        // Taken once for the three parses below, with no reset between them, so a value changed by
        // any of the three shows up in the comparisons at the end.
        const ConfigFile before = cfg;
        // A source name puts "enc.cfg: " in front of the message, and an empty one adds nothing.
        // The permissive form wraps the same text in "Error: " and a line end.
        state.source_name = "enc.cfg";
        EXPECT_EQ(std::string("enc.cfg: ") + c.error, strict(c.statement));
        state.source_name.clear();
        EXPECT_EQ(c.error, strict(c.statement));  // a text of no file
        state.source_name = "enc.cfg";
        EXPECT_EQ(std::string("Error: enc.cfg: ") + c.error + "\n", permissive(c.statement));
        EXPECT_EQ(before.input_width, cfg.input_width);
        EXPECT_EQ(before.input_height, cfg.input_height);
        EXPECT_EQ(before.settings.chan.gop.freq_idr, cfg.settings.chan.gop.freq_idr);
        EXPECT_EQ(before.settings.chan.rc.frame_rate, cfg.settings.chan.rc.frame_rate);
        EXPECT_EQ(before.settings.chan.rc.target_bit_rate, cfg.settings.chan.rc.target_bit_rate);
        for (int frame : {AL_SLICE_I, AL_SLICE_P, AL_SLICE_B})
            EXPECT_EQ(before.settings.chan.rc.max_picture_size[frame],
                      cfg.settings.chan.rc.max_picture_size[frame]);
    }
    state.source_name.clear();
    // The limits themselves fit.
    SetEncoderConfigDefaults(cfg);
    EXPECT_EQ("(no error)", strict("[INPUT]\nWidth=2147483647\n[GOP]\nGop.FreqIDR=4294967295\n"
                                   "[RATE_CONTROL]\nFrameRate=65535\nBitRate=4294967\n"
                                   "MaxPictureSize.P=4294967\n"));
    // 4294967 * 1000 is 295 below the 32-bit maximum, which makes 4294967 the largest kbit number
    // that fits. The table above refuses 4294968, the next one.
    EXPECT_EQ(4294967000u, cfg.settings.chan.rc.max_picture_size[AL_SLICE_P]);
    EXPECT_EQ(2147483647, cfg.input_width);
    EXPECT_EQ(4294967295u, cfg.settings.chan.gop.freq_idr);
    EXPECT_EQ(65535, cfg.settings.chan.rc.frame_rate);
}

// A header without its closing bracket leaves the current section as it was, unlike a well-formed
// header with an unknown name, which switches to Unknown.
TEST_F(CfgParse, SectionsAfterAnUnknownHeaderRecover) {
    EXPECT_EQ(
        "Error: expected closing bracket while parsing section at (l:2, c:5) on token (\\n) "
        "parsed as (EndOfLine)\n",
        permissive("[GOP]\n[RUN\nGop.NumB = 2\n"));
    EXPECT_EQ(2, gop().num_b);  // still in [GOP]
}

// An entry reaches the list only when it has a file name, a width and a height. These may come
// from separate blocks: the second entry gets its width of 320 before [GOP] and its height of 180
// under a repeated [DYNAMIC_INPUT] header. Once it is complete, the pending flag in the state is
// back to 0.
TEST_F(CfgParse, DynamicInputsAreClosedWhenComplete) {
    const char* both =
        "[INPUT]\nFormat = NV12\nFrameRate = 25\n"
        "[DYNAMIC_INPUT]\nYUVFile = a.yuv\nWidth = 640\nHeight = 360\n"
        "[DYNAMIC_INPUT]\nYUVFile = C:\\b.yuv\nWidth = 320\n"
        "[GOP]\n[DYNAMIC_INPUT]\nHeight = 180\n";
    EXPECT_EQ("(no error)", strict(both));
    ASSERT_EQ(2u, cfg.dynamic_inputs.size());
    EXPECT_EQ("a.yuv", cfg.dynamic_inputs[0].file_name);
    EXPECT_EQ(640, cfg.dynamic_inputs[0].width);
    EXPECT_EQ(360, cfg.dynamic_inputs[0].height);
    // No dynamic block sets a format or a frame rate, so both come from [INPUT].
    EXPECT_EQ(cfg_fourcc_from_name("NV12"), cfg.dynamic_inputs[0].fourcc);
    EXPECT_EQ(25u, cfg.dynamic_inputs[0].frame_rate);
    EXPECT_EQ("C:\\b.yuv", cfg.dynamic_inputs[1].file_name);  // backslashes kept
    EXPECT_EQ(180, cfg.dynamic_inputs[1].height);
    EXPECT_EQ(0, state.pending_file_set);

    SetEncoderConfigDefaults(cfg);
    cfg.dynamic_inputs.clear();
    // Without a height the entry is neither an error nor listed. It stays pending in the parser
    // state, where the flag shows that a file name was given.
    EXPECT_EQ("(no error)", strict("[DYNAMIC_INPUT]\nYUVFile = c.yuv\nWidth = 1\n"));
    EXPECT_TRUE(cfg.dynamic_inputs.empty());
    EXPECT_EQ(1, state.pending_file_set);
}

TEST_F(CfgParse, PermissiveThrowsNoRuntimeError) {
    // Every line is broken in its own way, down to a bracket still open at the end of the text.
    // permissive() passes on whatever the parse throws, so an exception of any type fails this
    // check, and the printed errors are not compared.
    EXPECT_NO_THROW(permissive("[x]\n[GOP\nA\n=\n]]\n[INPUT]\nWidth = (\n"));
}

}  // namespace

namespace {

// The key catalogue is built once for the process: every parse still works on its caller's own
// records only, also when parses run at the same time on several threads.
TEST(CfgParseShared, EachParseKeepsToItsCallersRecords) {
    std::ostringstream sink;
    ConfigFile first;
    SetEncoderConfigDefaults(first);
    CfgParser first_state;
    cfg_parse_text(first_state, "[INPUT]\nWidth = 100\n", first, sink, false);
    ConfigFile second;
    SetEncoderConfigDefaults(second);
    // A width of 100 leaking from the first parse would show up as a difference from this default,
    // since the second text sets only the height.
    const int32_t default_width = second.input_width;
    CfgParser second_state;
    cfg_parse_text(second_state, "[INPUT]\nHeight = 5\n", second, sink, false);
    EXPECT_EQ(100, first.input_width);
    EXPECT_EQ(default_width, second.input_width);
    EXPECT_EQ(5, second.input_height);

    std::vector<std::thread> threads;
    // Sized before the threads start. Each thread writes only its own element and the vector never
    // grows, so no lock is needed.
    std::vector<int32_t> widths(4, 0);
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([i, &widths] {
            std::ostringstream out;
            for (int round = 0; round < 50; ++round) {
                ConfigFile cfg;
                SetEncoderConfigDefaults(cfg);
                CfgParser state;
                cfg_parse_text(state, "[INPUT]\nWidth = " + std::to_string(1000 + i) + "\n", cfg,
                               out, false);
                // The first round stores the width and later rounds must repeat it. A mismatch
                // stores -1, which no parsed width of 1000 to 1003 can equal, so the failure
                // sticks until the final comparison.
                if (round == 0 || widths[i] == cfg.input_width)
                    widths[i] = cfg.input_width;
                else
                    widths[i] = -1;
            }
        });
    }
    // All threads must be joined before widths is read, and before the vector they refer to goes
    // away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ((std::vector<int32_t>{1000, 1001, 1002, 1003}), widths);
}

}  // namespace
