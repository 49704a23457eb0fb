/*
 * Checks the encoder's defaults at two levels. The first test fills a configuration with its
 * defaults, builds the parser's catalogue over it and compares each entry's printed text with a
 * table, in both directions, so that a key can be neither missing from the catalogue nor absent
 * from the table. The second works on the codec settings alone: the defaults must pass the
 * validity check, and each deliberate fault must raise the error count by a known amount. A new
 * key or a changed default therefore needs its table row changed along with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mediacore/encoder/config/cfg_populate.h"

namespace {

// One row of the table: where the key lives, how it is spelled and what it prints. Each key needs
// exactly one row, as the rows are counted per section.
struct DefaultCase {
    Section section;
    // Spelled with the capitals the help shows. The lookup ignores case, but the test compares
    // this spelling with the entry's name.
    const char* key;
    // Compared as text, so the number format matters: a real value such as the rate control's
    // frame rate prints as "30.000000", and a special value may print as a word such as AUTO.
    // Empty means the entry prints nothing.
    const char* printed;
};

// Every key's value after the application and codec defaults, as the help shows it.
const std::vector<DefaultCase> kDefaults = {
    {INPUT, "YUVFile", ""},
    {INPUT, "MapFile", ""},
    {INPUT, "Width", "0"},
    {INPUT, "Height", "0"},
    {INPUT, "Format", "I420"},
    {INPUT, "CmdFile", ""},
    {INPUT, "ROIFile", ""},
    {INPUT, "QpTablesFolder", ""},
    {INPUT, "HDRFile", ""},
    {INPUT, "FrameRate", "0"},
    {INPUT, "CropWidth", "0"},
    {INPUT, "CropHeight", "0"},
    {INPUT, "CropPosX", "0"},
    {INPUT, "CropPosY", "0"},
    {DYNAMIC_INPUT, "YUVFile", ""},
    {DYNAMIC_INPUT, "Width", "0"},
    {DYNAMIC_INPUT, "Height", "0"},
    {OUTPUT, "BitstreamFile", "Stream.bin"},
    {OUTPUT, "DisableBitstreamOutput", "DISABLE"},
    {OUTPUT, "RecFile", ""},
    {OUTPUT, "Format", "NULL"},
    {OUTPUT, "CropPosX", "0"},
    {OUTPUT, "CropPosY", "0"},
    {OUTPUT, "CropWidth", "0"},
    {OUTPUT, "CropHeight", "0"},
    {GOP, "GopCtrlMode", "DEFAULT_GOP"},
    {GOP, "Gop.Length", "30"},
    {GOP, "Gop.FreqIDR", "DISABLE"},
    {GOP, "Gop.EnableLT", "DISABLE"},
    {GOP, "Gop.FreqLT", "0"},
    {GOP, "Gop.NumB", "0"},
    {GOP, "Gop.TempDQP", "1 2 3 4"},
    {GOP, "Gop.WriteAVCHeaderSVC", "ENABLE"},
    {GOP, "Gop.GdrMode", "DISABLE"},
    {GOP, "Gop.FreqRP", "2147483647"},
    {RATE_CONTROL, "RateCtrlMode", "CONST_QP"},
    {RATE_CONTROL, "BitRate", "4000"},
    {RATE_CONTROL, "MaxBitRate", "4000"},
    {RATE_CONTROL, "FrameRate", "30.000000"},
    {RATE_CONTROL, "SliceQP", "AUTO"},
    {RATE_CONTROL, "MaxQP", ""},
    {RATE_CONTROL, "MaxQP.I", "AUTO"},
    {RATE_CONTROL, "MaxQP.P", "AUTO"},
    {RATE_CONTROL, "MaxQP.B", "AUTO"},
    {RATE_CONTROL, "MinQP", ""},
    {RATE_CONTROL, "MinQP.I", "AUTO"},
    {RATE_CONTROL, "MinQP.P", "AUTO"},
    {RATE_CONTROL, "MinQP.B", "AUTO"},
    {RATE_CONTROL, "InitialDelay", "1.500000"},
    {RATE_CONTROL, "CPBSize", "3.000000"},
    {RATE_CONTROL, "IPDelta", "AUTO"},
    {RATE_CONTROL, "PBDelta", "AUTO"},
    {RATE_CONTROL, "ScnChgResilience", "FALSE"},
    {RATE_CONTROL, "UseGoldenRef", "ENABLE"},
    {RATE_CONTROL, "MaxQuality", "14.000000"},
    {RATE_CONTROL, "MaxPictureSizeInBits", ""},
    {RATE_CONTROL, "MaxPictureSizeInBits.I", "DISABLE"},
    {RATE_CONTROL, "MaxPictureSizeInBits.P", "DISABLE"},
    {RATE_CONTROL, "MaxPictureSizeInBits.B", "DISABLE"},
    {RATE_CONTROL, "MaxPictureSize", ""},
    {RATE_CONTROL, "MaxPictureSize.I", "DISABLE"},
    {RATE_CONTROL, "MaxPictureSize.P", "DISABLE"},
    {RATE_CONTROL, "MaxPictureSize.B", "DISABLE"},
    {RATE_CONTROL, "EnableSkip", "FALSE"},
    {RATE_CONTROL, "SCPrevention", "FALSE"},
    {RATE_CONTROL, "MaxConsecutiveSkip", "4294967295"},
    {SETTINGS, "Profile", "HEVC_MAIN"},
    {SETTINGS, "Level", "5.100000"},
    {SETTINGS, "Tier", "MAIN_TIER"},
    {SETTINGS, "NumSlices", "1"},
    {SETTINGS, "SliceSize", "DISABLE"},
    {SETTINGS, "DependentSlice", "DISABLE"},
    {SETTINGS, "SubframeLatency", "DISABLE"},
    {SETTINGS, "UniformSliceType", "DISABLE"},
    {SETTINGS, "StartCode", "SC_AUTO"},
    {SETTINGS, "EnableSEI", "SEI_NONE"},
    {SETTINGS, "EnableAUD", "ENABLE"},
    {SETTINGS, "EnableFillerData", "ENABLE"},
    {SETTINGS, "AspectRatio", "ASPECT_RATIO_AUTO"},
    {SETTINGS, "ColourDescription", "COLOUR_DESC_UNSPECIFIED"},
    {SETTINGS, "TransferCharac", "TRANSFER_UNSPECIFIED"},
    {SETTINGS, "ColourMatrix", "COLOUR_MAT_UNSPECIFIED"},
    {SETTINGS, "VideoFullRange", "DISABLE"},
    {SETTINGS, "ChromaMode", "CHROMA_4_2_0"},
    {SETTINGS, "EntropyMode", "MODE_CABAC"},
    {SETTINGS, "BitDepth", "8"},
    {SETTINGS, "ScalingList", "unknown"},
    {SETTINGS, "FileScalingList", ""},
    {SETTINGS, "QPCtrlMode", "UNIFORM_QP"},
    {SETTINGS, "LambdaCtrlMode", "AUTO_LDA"},
    {SETTINGS, "LambdaFactors", "0.20 0.35 0.59 0.59 0.59 0.59"},
    {SETTINGS, "CabacInit", "0"},
    {SETTINGS, "PicCbQpOffset", "0"},
    {SETTINGS, "PicCrQpOffset", "0"},
    {SETTINGS, "SliceCbQpOffset", "0"},
    {SETTINGS, "SliceCrQpOffset", "0"},
    {SETTINGS, "CuQpDeltaDepth", "0"},
    {SETTINGS, "LoopFilter.BetaOffset", "-1"},
    {SETTINGS, "LoopFilter.TcOffset", "-1"},
    {SETTINGS, "LoopFilter.CrossSlice", "TRUE"},
    {SETTINGS, "LoopFilter.CrossTile", "TRUE"},
    {SETTINGS, "LoopFilter", "TRUE"},
    {SETTINGS, "ConstrainedIntraPred", "FALSE"},
    {SETTINGS, "WaveFront", "FALSE"},
    {SETTINGS, "CacheLevel2", "DISABLE"},
    {SETTINGS, "EnableL2PReducedRange", "DISABLE"},
    {SETTINGS, "AvcLowLat", "FALSE"},
    {SETTINGS, "SliceLat", "DISABLE"},
    {SETTINGS, "LowLatInterrupt", "DISABLE"},
    {SETTINGS, "NumCore", "AUTO"},
    {SETTINGS, "CostMode", "TRUE"},
    {SETTINGS, "VideoMode", "PROGRESSIVE"},
    {SETTINGS, "ForcePpsIdToZero", "DISABLE"},
    {SETTINGS, "TwoPass", "DISABLE"},
    {SETTINGS, "TwoPassFile", ""},
    {SETTINGS, "LookAhead", "DISABLE"},
    {SETTINGS, "SCDFirstPass", "DISABLE"},
    {RUN, "UseBoard", "ENABLE"},
    {RUN, "Loop", "DISABLE"},
    {RUN, "MaxPicture", "ALL"},
    {RUN, "FirstPicture", "0"},
    {RUN, "ScnChgLookAhead", "3"},
    {RUN, "InputSleep", "DISABLE"},
    {RUN, "BitrateFile", ""},
    {RUN, "ForceStreamBufSize", "0"},
    {RUN, "RateCtrlStats", "unknown"},
    {RUN, "RateCtrlStats.Path", ""},
};

// Walks the table and looks each row up in the catalogue, then compares the row counts with the
// catalogue's own sizes to find entries the table lacks.
TEST(CfgDefaults, EveryKeyPrintsItsDocumentedDefault) {
    ConfigFile cfg;
    CfgParser tmp;
    // Has to run before the entries print, since they show the values held in the configuration.
    SetEncoderConfigDefaults(cfg);
    ConfigParser p;
    cfg_populate_all(p, cfg, tmp);
    // Rows seen per section. A key left out of the table makes the count too small and a repeated
    // row makes it too large: DYNAMIC_INPUT has three rows, so its section must hold three
    // entries.
    std::map<Section, size_t> listed;
    for (const auto& d : kDefaults) {
        ++listed[d.section];
        // Throws if the section is not in the catalogue at all, which fails the test.
        const auto& entries = p.catalogue.at(d.section);
        // The catalogue is keyed by lower-case names, so "Gop.FreqIDR" is looked up as
        // "gop.freqidr".
        const auto it = entries.find(cfg_lower(d.key));
        // Fatal on purpose: the lines below dereference the iterator, which must not be the end.
        ASSERT_NE(entries.end(), it) << cfg_section_name(d.section) << " " << d.key;
        // The entry keeps the original spelling beside its lower-case key; this catches a
        // difference in capitals that the lookup hides.
        EXPECT_EQ(d.key, it->second.name);
        EXPECT_EQ(d.printed, it->second.print()) << cfg_section_name(d.section) << " " << d.key;
    }
    // The catalogue holds exactly the keys listed above, and no GLOBAL, TRACE or HARDWARE ones.
    for (const auto& section : p.catalogue)
        EXPECT_EQ(listed[section.first], section.second.size()) << cfg_section_name(section.first);
    EXPECT_EQ(listed.size(), p.catalogue.size());
}

// The check returns the number of faults it finds, with 0 for valid settings, so the table can
// tell one fault from two.
TEST(CfgDefaults, CodecSettingsCheckAcceptsTheDefaultsAndCountsFaults) {
    AL_TEncSettings s;
    AL_Settings_SetDefaults(&s);
    // The baseline: only because the untouched defaults count 0 can the counts below be put down
    // to the fault applied.
    EXPECT_EQ(0, AL_Settings_CheckValidity(&s, &s.chan, nullptr));
    struct Fault {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*apply)(AL_TEncSettings&);
        int errors;
    };
    const Fault faults[] = {
        {"bit depth 9",
         [](AL_TEncSettings& t) { t.chan.pic_format = AL_SetBitDepths(t.chan.pic_format, 9); }, 1},
        {"no slices", [](AL_TEncSettings& t) { t.chan.num_slices = 0; }, 1},
        {"QP 60", [](AL_TEncSettings& t) { t.chan.rc.initial_qp = 60; }, 1},
        {"beta 7 and tc -7",
         [](AL_TEncSettings& t) {
             // One offset lies above its range and the other below it. Both must be counted, which
             // shows that the check goes on after the first fault.
             t.chan.beta_offset = 7;
             t.chan.tc_offset = -7;
         },
         2},
        {"frame rate 0", [](AL_TEncSettings& t) { t.chan.rc.frame_rate = 0; }, 1},
        {"CBR max below target",
         [](AL_TEncSettings& t) {
             // The limit only has to cover the target rate in a mode that uses it, so the case
             // sets CBR itself and does not rely on the default mode.
             t.chan.rc.mode = AL_RC_CBR;
             t.chan.rc.max_bit_rate = 1;
         },
         1},
        {"unknown profile",
         [](AL_TEncSettings& t) { t.chan.profile = static_cast<AL_EProfile>(5); }, 1},
    };
    for (const auto& f : faults) {
        // Starts afresh in each round; otherwise the fault of the previous row would still be
        // there and be counted again.
        AL_Settings_SetDefaults(&s);
        f.apply(s);
        EXPECT_EQ(f.errors, AL_Settings_CheckValidity(&s, &s.chan, nullptr)) << f.what;
    }
}

}  // namespace
