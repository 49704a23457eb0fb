// [SETTINGS] keys: profile, picture format, coding tools, QP, lambda, scaling lists and VUI.
#include "mediacore/encoder/config/cfg_populate.h"

namespace {

using R64 = std::vector<ArithInfo<int64_t>>;
using R32 = std::vector<ArithInfo<int32_t>>;

// Registers Profile, Level and Tier. Profile names of both codecs go into one table, each tagged
// with its codec, because a single key and a single field serve AVC and HEVC alike. Level is
// stored as ten times its number, and Tier exists for HEVC only.
void populateProfileAndLevel(ConfigParser& p, AL_TEncChanParam& chan) {
    const CodecList all = codec_list_all();
    const CodecList hevc = codec_list_of_one(HEVC);
    const CodecList avc = codec_list_of_one(AVC);
    const char kHevc[] = "See HEVC/H.265 specification";
    const char kAvc[] = "See AVC/H.264 specification";

    EnumTable profiles;
    const std::pair<const char*, uint32_t> hevc_profiles[] = {
        {"HEVC_MONO12", AL_PROFILE_HEVC_MONO12},
        {"HEVC_MONO10", AL_PROFILE_HEVC_MONO10},
        {"HEVC_MONO", AL_PROFILE_HEVC_MONO},
        {"HEVC_MAIN_422_10_INTRA", AL_PROFILE_HEVC_MAIN_422_10_INTRA},
        {"HEVC_MAIN_422_10", AL_PROFILE_HEVC_MAIN_422_10},
        {"HEVC_MAIN_422_12", AL_PROFILE_HEVC_MAIN_422_12},
        {"HEVC_MAIN_422", AL_PROFILE_HEVC_MAIN_422},
        {"HEVC_MAIN_INTRA", AL_PROFILE_HEVC_MAIN_INTRA},
        {"HEVC_MAIN_STILL", AL_PROFILE_HEVC_MAIN_STILL},
        {"HEVC_MAIN10_INTRA", AL_PROFILE_HEVC_MAIN10_INTRA},
        {"HEVC_MAIN10", AL_PROFILE_HEVC_MAIN10},
        {"HEVC_MAIN12", AL_PROFILE_HEVC_MAIN12},
        {"HEVC_MAIN", AL_PROFILE_HEVC_MAIN},
    };
    // The profile constants are unsigned while the table takes an int, hence the cast. The codec
    // list passed last ties each name to HEVC, and the loop further down does the same for AVC.
    for (const auto& pr : hevc_profiles)
        addEnumDescription(profiles, pr.first, static_cast<int>(pr.second), kHevc, hevc);
    const std::pair<const char*, uint32_t> avc_profiles[] = {
        {"AVC_BASELINE", AL_PROFILE_AVC_BASELINE},
        {"AVC_C_BASELINE", AL_PROFILE_AVC_C_BASELINE},
        {"AVC_MAIN", AL_PROFILE_AVC_MAIN},
        {"AVC_HIGH10_INTRA", AL_PROFILE_AVC_HIGH10_INTRA},
        {"AVC_HIGH10", AL_PROFILE_AVC_HIGH10},
        {"AVC_HIGH_422_INTRA", AL_PROFILE_AVC_HIGH_422_INTRA},
        {"AVC_HIGH_422", AL_PROFILE_AVC_HIGH_422},
        {"AVC_HIGH_INTRA", AL_PROFILE_AVC_HIGH_INTRA},
        {"AVC_HIGH", AL_PROFILE_AVC_HIGH},
        {"AVC_C_HIGH", AL_PROFILE_AVC_C_HIGH},
        {"AVC_PROG_HIGH", AL_PROFILE_AVC_PROG_HIGH},
        {"XAVC_HIGH10_INTRA_CBG", AL_PROFILE_XAVC_HIGH10_INTRA_CBG},
        {"XAVC_HIGH10_INTRA_VBR", AL_PROFILE_XAVC_HIGH10_INTRA_VBR},
        {"XAVC_HIGH_422_INTRA_CBG", AL_PROFILE_XAVC_HIGH_422_INTRA_CBG},
        {"XAVC_HIGH_422_INTRA_VBR", AL_PROFILE_XAVC_HIGH_422_INTRA_VBR},
        {"XAVC_LONG_GOP_MAIN_MP4", AL_PROFILE_XAVC_LONG_GOP_MAIN_MP4},
        {"XAVC_LONG_GOP_HIGH_MP4", AL_PROFILE_XAVC_LONG_GOP_HIGH_MP4},
        {"XAVC_LONG_GOP_HIGH_MXF", AL_PROFILE_XAVC_LONG_GOP_HIGH_MXF},
        {"XAVC_LONG_GOP_HIGH_422_MXF", AL_PROFILE_XAVC_LONG_GOP_HIGH_422_MXF},
    };
    for (const auto& pr : avc_profiles) {
        // The name is wrapped in a std::string so that the characters are compared; comparing two
        // char pointers would only compare addresses. Exactly one entry matches and receives its
        // own help text, and the others refer to the specification.
        const bool intra = std::string(pr.first) == "AVC_HIGH_INTRA";
        addEnumDescription(profiles, pr.first, static_cast<int>(pr.second),
                           intra ? "Not clearly named in the AVC/H.264 specification, but "
                                   "allowed"
                                 : kAvc,
                           avc);
    }
    p.addEnum(SETTINGS, "Profile", chan.profile, profiles,
              "Specifies the profile to which the bitstream conforms");

    // Level 4.1 is stored as 41. Since the product is truncated and a decimal such as 4.1 has no
    // exact binary form, a value slightly below its nominal one could lose a whole tenth. The
    // added 0.01 prevents this: 4.1 gives about 41.1, which truncates to 41, and it is too small
    // to reach the next tenth. The result then has to fit in 8 bits.
    std::function<uint8_t(double)> to_level = [](double v) {
        return cfg_converted_fit<uint8_t>(cfg_truncate_real((v + 0.01f) * 10));
    };
    // Dividing by a real 10.0 keeps the tenth, so 41 prints as 4.1 and not as 4.
    std::function<double(uint8_t)> from_level = [](uint8_t v) { return v / 10.0; };
    // Levels are listed value by value because they are not evenly spaced and differ between the
    // codecs: 1.1 and 2.2, for example, exist for AVC but not for HEVC. A level added here must
    // also survive the conversion to tenths above, so it can have one decimal only.
    const std::vector<ArithInfoList<double>> levels = {
        {avc,
         {0.9, 1, 1.1, 1.2, 1.3, 2, 2.1, 2.2, 3, 3.1, 3.2, 4, 4.1, 4.2, 5, 5.1, 5.2, 6, 6.1, 6.2}},
        {hevc, {1, 2, 2.1, 3, 3.1, 4, 4.1, 5, 5.1, 5.2, 6, 6.1, 6.2}},
    };
    p.addArithFuncList(SETTINGS, "Level", chan.level, to_level, from_level,
                       "Specifies the Level to which the bitstream conforms", levels, 1);
    p.addNote(SETTINGS, "Level",
              "All the values in the described range are not available. Please refer to the "
              "corresponding codec specification");
    p.addNote(SETTINGS, "Level", "In AVC, 0.9 correspond to the value 1b in the standard");

    // Both names carry the HEVC list alone, so the key is described for that codec only.
    EnumTable tiers;
    addEnumDescription(tiers, "MAIN_TIER", 0, "Use Main Tier profile", hevc);
    addEnumDescription(tiers, "HIGH_TIER", 1, "Use High Tier profile", hevc);
    p.addEnum(SETTINGS, "Tier", chan.tier, tiers,
              "Specifies the tier to which the bitstream conforms");
    (void)all;
}

// Picture-format keys stored in 4-bit fields: a value that does not fit is refused.
void populatePictureFormat(ConfigParser& p, AL_TEncChanParam& chan) {
    const CodecList all = codec_list_all();
    EnumTable chroma;
    addEnumDescription(chroma, "CHROMA_MONO", AL_CHROMA_MONO, "The stream is encoded in monochrome",
                       all);
    addEnumDescription(chroma, "CHROMA_4_0_0", AL_CHROMA_4_0_0, "Same as CHROMA_MONO", all);
    addEnumDescription(chroma, "CHROMA_4_2_0", AL_CHROMA_4_2_0,
                       "The stream is encoded with 4:2:0 chroma subsampling", all);
    addEnumDescription(chroma, "CHROMA_4_2_2", AL_CHROMA_4_2_2,
                       "The stream is encoded with 4:2:2 chroma subsampling", all);
    // The chroma mode is one part of a packed word that BitDepth also modifies. Both parse
    // functions start from the current word and write back the updated one, so each must go
    // through its AL_Set function; a plain assignment would lose what the other key stored.
    uint32_t* fmt = &chan.pic_format;

    // The entry is built by hand because addEnum binds a whole variable, whereas this value has to
    // be packed into and extracted from pic_format.
    SettingEntry mode;
    mode.name = "ChromaMode";
    mode.help =
        "Set the expected chroma mode of the encoder. Depending on the input FourCC, this might "
        "lead to a conversion. Together with the BitDepth, these options determine the final "
        "FourCC the encoder is expecting.";
    mode.kinds = {VK_STRING};
    mode.descriptions = describe_enum_values(chroma);
    mode.parse = [fmt, chroma](Tokens& v) {
        const int32_t m = cfg_parse_enum(v, chroma);
        // Both ends are tested before the cast to unsigned. A negative number would otherwise turn
        // into a huge one, and bits above the fourth could reach neighbouring parts of the packed
        // word. On failure pic_format keeps its old content.
        if (m < 0 || m > 15) throw std::runtime_error("chroma mode does not fit in 4 bits");
        *fmt = AL_SetChromaMode(*fmt, static_cast<uint32_t>(m));
    };
    mode.print = [fmt, chroma]() {
        // The mode is extracted from the packed word each time the entry is printed, so the text
        // follows later changes made to pic_format elsewhere.
        return cfg_print_enum_value(static_cast<int32_t>(AL_GetChromaMode(*fmt)), chroma);
    };
    p.add_entry(SETTINGS, std::move(mode));
}

// Registers BitDepth, the second key stored in pic_format. It is kept apart from the chroma mode
// function so that the caller can register EntropyMode between the two.
void populateBitDepth(ConfigParser& p, AL_TEncChanParam& chan) {
    uint32_t* fmt = &chan.pic_format;
    SettingEntry depth;
    depth.name = "BitDepth";
    depth.help = "Number of bits used to encode one pixel";
    depth.kinds = {VK_ARITH};
    // This set is descriptive text. The parse function below tests only that the number fits the
    // field.
    depth.descriptions = {{codec_list_all(), "{8, 10}", {}}};
    depth.parse = [fmt](Tokens& v) {
        const int32_t b = cfg_parse_arith<int32_t>(v);
        // Accepts 0 to 15, the span of a 4-bit field, and throws for the rest before the packed
        // word is touched. Which depths a profile or the hardware supports is not decided at this
        // point.
        if (b < 0 || b > 15) throw std::runtime_error("bit depth does not fit in 4 bits");
        *fmt = AL_SetBitDepths(*fmt, static_cast<uint32_t>(b));
    };
    depth.print = [fmt]() {
        const uint32_t l = AL_GetLumaBitDepth(*fmt), c = AL_GetChromaBitDepth(*fmt);
        // The word holds separate luma and chroma depths, but the key shows one number, so the
        // larger is taken: 8 for luma and 10 for chroma print as 10.
        return std::to_string(l > c ? l : c);
    };
    p.add_entry(SETTINGS, std::move(depth));
}

// Registers the display and colour keys, from AspectRatio to VideoFullRange. All of them write to
// the encoder settings directly and not to the channel parameters. Each of the three colour tables
// is a local list of name, number and text that a loop copies into an enum table.
void populateColourDescription(ConfigParser& p, AL_TEncSettings& s) {
    const CodecList all = codec_list_all();
    EnumTable aspect;
    addEnumDescription(aspect, "ASPECT_RATIO_AUTO", AL_ASPECT_RATIO_AUTO,
                       "Aspect Ratio is selected automatically", all);
    addEnumDescription(aspect, "ASPECT_RATIO_1_1", AL_ASPECT_RATIO_1_1, "1:1 Aspect Ratio", all);
    addEnumDescription(aspect, "ASPECT_RATIO_4_3", AL_ASPECT_RATIO_4_3, "4:3 Aspect Ratio", all);
    addEnumDescription(aspect, "ASPECT_RATIO_16_9", AL_ASPECT_RATIO_16_9, "16:9 Aspect ratio", all);
    addEnumDescription(aspect, "ASPECT_RATIO_NONE", AL_ASPECT_RATIO_NONE,
                       "Aspect ratio information is not present in the stream", all);
    p.addEnum(SETTINGS, "AspectRatio", s.aspect_ratio, aspect,
              "Selects the display aspect ratio of the video sequence to be written in SPS/VUI");

    EnumTable colour;
    // The numbers are written out because they have a gap: 6 is followed by 8. Deriving them from
    // the position in the list would shift every entry after BT_2020. They are also a numbering of
    // their own, different from the two tables below, where BT_709 is 1 and not 5.
    const std::tuple<const char*, int, const char*> colours[] = {
        {"COLOUR_DESC_RESERVED", 0, "Reserved"},
        {"COLOUR_DESC_UNSPECIFIED", 1, "Unspecified"},
        {"COLOUR_DESC_BT_470_NTSC", 2, "BT.470 NTSC"},
        {"COLOUR_DESC_BT_601_NTSC", 3, "BT.601 NTSC"},
        {"COLOUR_DESC_BT_601_PAL", 4, "BT.601 PAL"},
        {"COLOUR_DESC_BT_709", 5, "BT.709"},
        {"COLOUR_DESC_BT_2020", 6, "BT.2020"},
        {"COLOUR_DESC_SMPTE_240M", 8, "SMPTE 240M"},
        {"COLOUR_DESC_SMPTE_ST_428", 9, "SMPTE ST.428"},
        {"COLOUR_DESC_SMPTE_RP_431", 10, "SMPTE RP.431"},
        {"COLOUR_DESC_SMPTE_EG_432", 11, "SMPTE EG.432"},
        {"COLOUR_DESC_EBU_3213", 12, "EBU.3213"},
        {"COLOUR_DESC_GENERIC_FILM", 13, "Generic film"},
    };
    for (const auto& c : colours)
        addEnumDescription(colour, std::get<0>(c), std::get<1>(c), std::get<2>(c), all);
    p.addEnum(SETTINGS, "ColourDescription", s.colour_description, colour,
              "Defines the colorimetry information that is written in the SPS/VUI header");

    EnumTable transfer;
    // This list starts at 1 and leaves out 3, so again the number and not the position is what
    // gets stored. Inserting a line is harmless as long as the existing numbers stay as they are.
    const std::tuple<const char*, int, const char*> transfers[] = {
        {"TRANSFER_BT_709", 1, "Rec. ITU-R BT.709-6"},
        {"TRANSFER_UNSPECIFIED", 2,
         "Image characteristics are unknown or are determined by the application"},
        {"TRANSFER_BT_470_SYSTEM_M", 4, "Rec. ITU-R BT.470-6 System M"},
        {"TRANSFER_BT_470_SYSTEM_B", 5, "Rec. ITU-R BT.470-6 System B, G"},
        {"TRANSFER_BT_601", 6, "Rec. ITU-R BT.601-7 525 or 625"},
        {"TRANSFER_SMPTE_240M", 7, "Society of Motion Picture and Television Engineers 240M"},
        {"TRANSFER_LINEAR", 8, "Linear transfer characteristics"},
        {"TRANSFER_LOG", 9, "Logarithmic transfer characteristic (100:1 range)"},
        {"TRANSFER_LOG_EXTENDED", 10,
         "Logarithmic transfer characteristic (100 * Sqrt( 10 ) : 1 range)"},
        {"TRANSFER_IEC_61966_2_4", 11, "IEC 61966-2-4"},
        {"TRANSFER_BT_1361", 12, "Rec. ITU-R BT.1361-0 extended colour gamut system"},
        {"TRANSFER_IEC_61966_2_1", 13, "IEC 61966-2-1 sRGB or sYCC"},
        {"TRANSFER_BT_2020_10B", 14, "Rec. ITU-R BT.2020-2 (10 bit system)"},
        {"TRANSFER_BT_2020_12B", 15, "Rec. ITU-R BT.2020-2 (12 bit system)"},
        {"TRANSFER_BT_2100_PQ", 16, "Rec. ITU-R BT.2100-2 perceptual quantization (PQ) system"},
        {"TRANSFER_SMPTE_428", 17, "Society of Motion Picture and Television Engineers ST 428-1"},
        {"TRANSFER_BT_2100_HLG", 18, "Rec. ITU-R BT.2100-2 hybrid log-gamma (HLG) system"},
    };
    for (const auto& t : transfers)
        addEnumDescription(transfer, std::get<0>(t), std::get<1>(t), std::get<2>(t), all);
    p.addEnum(SETTINGS, "TransferCharac", s.transfer_characteristics, transfer,
              "Specifies the reference opto-electronic transfer characteristic function (HDR "
              "setting)");

    EnumTable matrix;
    // Here the number 3 is left out, and 0 is a real choice, GBR. A zeroed colour_matrix field
    // therefore means GBR, not unspecified, which is 2.
    const std::tuple<const char*, int, const char*> matrices[] = {
        {"COLOUR_MAT_GBR", 0, "GBR"},
        {"COLOUR_MAT_BT_709", 1, "BT-709"},
        {"COLOUR_MAT_UNSPECIFIED", 2, "unspecified"},
        {"COLOUR_MAT_USFCC_CFR", 4, "USFCC-CFR"},
        {"COLOUR_MAT_BT_601_625", 5, "BT-601-605"},
        {"COLOUR_MAT_BT_601_525", 6, "BT-601-525"},
        {"COLOUR_MAT_BT_SMPTE_240M", 7, "BT-SMPTE-240M"},
        {"COLOUR_MAT_BT_YCGCO", 8, "YCGCO"},
        {"COLOUR_MAT_BT_2100_YCBCR", 9, "BT-2100-YCBCR"},
        {"COLOUR_MAT_BT_2020_CLS", 10, "BT-2020-CLS"},
        {"COLOUR_MAT_SMPTE_2085", 11, "SMPTE-2085"},
        {"COLOUR_MAT_CHROMA_DERIVED_NCLS", 12, "chroma derived NCLS"},
        {"COLOUR_MAT_CHROMA_DERIVED_CLS", 13, "chroma derived CLS"},
        {"COLOUR_MAT_BT_2100_ICTCP", 14, "BT-2100-ICTCP"},
    };
    // The list holds only the variable part of the help; the sentence is completed here, giving
    // for example: Use GBR coefficients colour matrix. The first piece must be a std::string,
    // since two char pointers cannot be added.
    for (const auto& m : matrices)
        addEnumDescription(matrix, std::get<0>(m), std::get<1>(m),
                           std::string("Use ") + std::get<2>(m) + " coefficients colour matrix",
                           all);
    p.addEnum(SETTINGS, "ColourMatrix", s.colour_matrix, matrix,
              "Specifies the matrix coefficients used in deriving luma and chroma signals from "
              "RGB (HDR setting)");

    p.addBool(SETTINGS, "VideoFullRange", s.full_range,
              "Specifies if we are using the full range YUV or the reduced range (CCIR601) "
              "legacy range",
              all);
}

// The mode and the file name go to different places: the mode is stored in the settings, but the
// path goes to the temporary parser state. The coefficients are not read here, so the file has to
// be loaded in a later step, while tmp still exists.
void populateScalingList(ConfigParser& p, AL_TEncSettings& s, CfgParser& tmp) {
    const CodecList all = codec_list_all();
    EnumTable modes;
    addEnumDescription(modes, "FLAT", AL_SCL_FLAT, "All matrices coefficients are set to 16", all);
    addEnumDescription(modes, "DEFAULT", AL_SCL_DEFAULT, "Default value", all);
    addEnumDescription(modes, "CUSTOM", AL_SCL_CUSTOM,
                       "A file defining the coefficient of the quantization matrices shall be "
                       "provided with FileScalingList",
                       all);
    p.addEnum(SETTINGS, "ScalingList", s.scaling_list, modes, "Specifies the scaling list mode");
    // The references run both ways because the keys depend on each other: CUSTOM needs the file,
    // and the file has a use only with CUSTOM.
    p.addSeeAlso(SETTINGS, "ScalingList", {SETTINGS, "FileScalingList"});
    p.addPath(SETTINGS, "FileScalingList", tmp.scaling_list_file,
              "if ScalingList is CUSTOM, specifies the file containing the quantization matrices",
              all);
    p.addNote(SETTINGS, "FileScalingList",
              "The format of the scaling-list file is described in the encoder documentation.");
    p.addSeeAlso(SETTINGS, "FileScalingList", {SETTINGS, "ScalingList"});
}

// Registers QPCtrlMode, one key that drives three fields. The number behind the names is a set of
// bits: the low byte selects an external QP table, 0x400 and 0x800 select the automatic modes, and
// 0x8000 modifies the table values. Names can be joined with the '|' operator, so the parse
// function tests bits and does not compare whole values.
void populateQpCtrlOptions(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    EnumTable modes;
    addEnumDescription(modes, "UNIFORM_QP", 0, "All CUs of the slice use the same QP", all);
    addEnumDescription(modes, "LOAD_QP", 1,
                       "The QPs of each CTB come from an external buffer loaded from a file. The "
                       "file shall be named QPs.hex and located in the directory specified by "
                       "QPTablesFolder",
                       all);
    addEnumDescription(modes, "ROI_QP", 2, "Region Of Interest values", all);
    addEnumDescription(modes, "AUTO_QP", 0x400,
                       "The QP is chosen according to the CU content using a pre-programmed "
                       "lookup table",
                       all);
    addEnumDescription(modes, "ADAPTIVE_AUTO_QP", 0x800,
                       "Same as AUTO_QP, but the lookup table parameters can be updated at each "
                       "frame depending on the content",
                       all);
    addEnumDescription(modes, "RELATIVE_QP", 0x8000,
                       "Can be use with LOAD_QP via the '|' operator to fill the external buffer "
                       "with relative values instead of absolute QP values",
                       all);
    // A pointer to the whole configuration is captured because the parse function writes both to
    // cfg and to the channel parameters inside its settings. The configuration must outlive the
    // entry.
    ConfigFile* c = &cfg;
    SettingEntry e;
    e.name = "QPCtrlMode";
    e.help = "Specifies how to generate the QP per CU";
    e.kinds = {VK_STRING};
    e.descriptions = describe_enum_values(modes);
    e.parse = [c, modes](Tokens& v) {
        // Looked up before the first assignment, so an exception at this point leaves the three
        // fields consistent with one another. The unsigned type keeps the bit tests below free of
        // sign effects.
        const uint32_t m = static_cast<uint32_t>(cfg_parse_enum(v, modes));
        AL_TEncChanParam& chan = c->settings.chan;
        // The combined number is kept next to the two derived fields because they cannot be turned
        // back into names: ROI_QP and LOAD_QP | RELATIVE_QP both end up as a relative table. The
        // print function relies on this copy, so code that changes only the derived fields will
        // not change the printed mode.
        c->qp_ctrl_mode = static_cast<int32_t>(m);
        // The adaptive bit is tested first, so it wins if both automatic modes are combined. This
        // field does not depend on the table choice: AUTO_QP | LOAD_QP is 0x401 and gives the
        // automatic mode together with an absolute table.
        chan.auto_qp_mode = (m & 0x800)   ? AL_QP_CTRL_ADAPTIVE_AUTO
                            : (m & 0x400) ? AL_QP_CTRL_AUTO
                                          : AL_QP_CTRL_NONE;
        chan.qp_table_mode = AL_QP_TABLE_NONE;
        // A table is used only if the low byte is not zero. LOAD_QP is 1 and gives an absolute
        // table; LOAD_QP | RELATIVE_QP is 0x8001 and gives a relative one; ROI_QP is 2, which is
        // part of the 0x8002 mask, so it is relative without the extra flag. RELATIVE_QP alone is
        // 0x8000, its low byte is zero, and the table mode stays at none.
        if (m & 0xFF)
            chan.qp_table_mode = (m & 0x8002) ? AL_QP_TABLE_RELATIVE : AL_QP_TABLE_ABSOLUTE;
    };
    e.print = [c, modes]() { return cfg_print_enum_value(c->qp_ctrl_mode, modes); };
    p.add_entry(SETTINGS, std::move(e));
    p.addNote(SETTINGS, "QPCtrlMode",
              "When QPCtrlMode is set to LOAD_QP, it can be combined with the flag RELATIVE_QP "
              "using '|' operator to fill the external buffer with relative values instead of "
              "absolute QP values. Example: LOAD_QP | RELATIVE_QP");
    p.addNote(SETTINGS, "QPCtrlMode", "ADAPTATIVE_AUTO_QP is an experimental mode.");
    p.addNote(SETTINGS, "QPCtrlMode",
              "ROI_QP mode needs an input file stored in ROIFile parameter.");
    p.addNote(SETTINGS, "QPCtrlMode",
              "The format of the QP table and ROI files is described in the encoder "
              "documentation.");
    p.addSeeAlso(SETTINGS, "QPCtrlMode", {INPUT, "ROIFile"});
}

// Registers the lambda mode and the six lambda factors. The factors are channel parameters, but
// the fact that they were given is recorded in tmp, so later code can tell chosen factors from
// values that were already in the array.
void populateLdaCtrlOptions(ConfigParser& p, AL_TEncChanParam& chan, CfgParser& tmp) {
    const CodecList all = codec_list_all();
    EnumTable modes;
    addEnumDescription(modes, "DEFAULT_LDA", AL_LDA_DEFAULT,
                       "Uses the pre-programmed lambda factors", all);
    addEnumDescription(modes, "AUTO_LDA", AL_LDA_AUTO,
                       "Automatically select between DEFAULT_LDA and DYNAMIC_LDA depending on "
                       "RateCtrlMode and GopCtrlMode",
                       all);
    addEnumDescription(modes, "DYNAMIC_LDA", AL_LDA_DYNAMIC,
                       "Uses lambda factors depending on GOP pattern", all);
    addEnumDescription(modes, "LOAD_LDA", AL_LDA_LOAD,
                       "Uses lambda factors from a provided file called 'Lambdas.hex' in same "
                       "folder as the application",
                       all);
    p.addEnum(SETTINGS, "LambdaCtrlMode", chan.lda_mode, modes,
              "Specifies the lambda values used for rate-distortion optimization");
    p.addNote(SETTINGS, "LambdaCtrlMode",
              "The format of the lambda file is described in the encoder documentation.");

    // The array turns into a pointer to its first element, which both lambdas copy. They use
    // indices 0 to 5, in the order I, P and then B with temporal id 1 to 4.
    int32_t* factors = chan.lda_factors;
    CfgParser* t = &tmp;
    SettingEntry e;
    e.name = "LambdaFactors";
    e.help =
        "Specifies a lambda factor for each picture type: I, P, B with temporal id 1, 2, 3 and 4. "
        "When LambdaCtrlMode is LOAD_LDA, the factor is applied to the loaded lambdas for each "
        "picture type and temporal id. Example: LambdaFactors = 0.20 0.35 0.59 0.60 1 1";
    e.kinds = {VK_ARRAY};
    e.descriptions = {{all, "6 real numbers", {}}};
    e.parse = [factors, t](Tokens& v) {
        // The whole list is read into a separate vector first, so a list that cannot be parsed
        // does not leave a mixture of old and new factors behind. The count 6 passed here has to
        // agree with the loop bound and with the count given to the print function.
        const std::vector<double> values = cfg_parse_real_array(v, 6);
        // Factors are stored in fixed point with 256 standing for 1.0, and the remainder is cut
        // off: 0.20 times 256 is 51.2 and becomes 51, 0.35 becomes 89 and 1 becomes 256.
        for (size_t i = 0; i < 6; ++i)
            factors[i] = static_cast<int32_t>(cfg_truncate_real(values[i] * 256));
        // Set only after the six factors are in place, and nothing in this function clears it
        // again.
        t->lambda_factors_set = 1;
    };
    // The last argument is the same scale of 256 as in the parse function; the two must be changed
    // together, or printed factors will not match the ones that were read.
    e.print = [factors]() { return format_fixed_point_list(factors, 6, 2, 256); };
    p.add_entry(SETTINGS, std::move(e));
}

// Registers the coding tool keys. Many switches are single masks inside two shared words,
// chan.enc_tools and chan.enc_options, so those words must be changed bit by bit and never
// assigned as a whole. The other keys have fields of their own, with the exception of two latency
// keys that share one.
void populateCodingTools(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    const CodecList hevc = codec_list_of_one(HEVC);
    const CodecList avc = codec_list_of_one(AVC);
    AL_TEncSettings& s = cfg.settings;
    AL_TEncChanParam& chan = s.chan;
    // The picture offsets are described for both codecs, the slice offsets for HEVC alone. The
    // interval is the same, so only the codec list separates the two constants.
    const R64 offsets{{all, -12, 12}};
    const R64 slice_offsets{{hevc, -12, 12}};

    // The limits differ because AVC has three initialization tables to choose from and HEVC has a
    // flag.
    p.addArith(SETTINGS, "CabacInit", chan.cabac_init,
               "As defined by the standard, it specifies the CABAC initialization table",
               R64{{avc, 0, 2}, {hevc, 0, 1}});
    p.addArith(SETTINGS, "PicCbQpOffset", chan.pic_cb_qp_offset,
               "Specifies the QP offset for the first chroma channel (Cb) at picture level",
               offsets);
    p.addArith(SETTINGS, "PicCrQpOffset", chan.pic_cr_qp_offset,
               "Specifies the QP offset for the second chroma channel (Cr) at picture level",
               offsets);
    p.addArith(SETTINGS, "SliceCbQpOffset", chan.slice_cb_qp_offset,
               "Specifies the QP offset for the first chroma channel (Cb) at slice level",
               slice_offsets);
    // This rule spans two keys, so neither range can express it: a picture offset of 8 and a slice
    // offset of 6 are each within limits, yet their sum of 14 is not. The same holds for the Cr
    // pair.
    p.addNote(SETTINGS, "SliceCbQpOffset",
              "(PicCbQPOffset + SliceCbQPOffset) shall be in range -12 to +12.");
    p.addArith(SETTINGS, "SliceCrQpOffset", chan.slice_cr_qp_offset,
               "Specifies the QP offset for the second chroma channel (Cr) at slice level",
               slice_offsets);
    p.addNote(SETTINGS, "SliceCrQpOffset",
              "(PicCrQPOffset + SliceCrQPOffset) shall be in range -12 to +12.");
    p.addArith(SETTINGS, "CuQpDeltaDepth", chan.cu_qp_delta_depth,
               "Specifies the QP per CU granularity, Used only when QPCtrlMode is set to either "
               "LOAD_QP/AUTO_QP/ADAPTIVE_AUTO_QP",
               R64{{hevc, 0, 2}});
    // With a largest CU of 64, the depths 0, 1 and 2 allow a QP change down to blocks of 64, 32
    // and 16.
    p.addNote(SETTINGS, "CuQpDeltaDepth",
              "Delta QP available down to CU = MaxCUSize / 2^N with N in [0..2]");
    p.addSeeAlso(SETTINGS, "CuQpDeltaDepth", {SETTINGS, "QpCtrlMode"});

    p.addArith(
        SETTINGS, "LoopFilter.BetaOffset", chan.beta_offset,
        std::string("Specifies beta offset ") + "of itu codecs, " + "for the deblocking filter",
        R64{{all, -6, 6}});
    // One field serves both codecs under different meanings, an alpha offset for AVC and a tc
    // offset for HEVC, so code that reads it has to know which codec is active.
    p.addArith(SETTINGS, "LoopFilter.TcOffset", chan.tc_offset,
               std::string("Specifies Alpha_c0 offset of AVC/h.264 codec, ") +
                   "Tc offset of HEVC/h.265 codec, " + "for the deblocking " + "filter",
               R64{{all, -6, 6}});
    // This is the first of the switches kept in chan.enc_tools. CrossSlice, CrossTile and
    // LoopFilter use separate masks, so turning the filter off does not clear the two crossing
    // options.
    p.addFlag(SETTINGS, "LoopFilter.CrossSlice", chan.enc_tools, AL_OPT_LF_X_SLICE,
              "In-loop filtering across the left and upper boundaries of each slice of the frame",
              all);
    p.addFlag(SETTINGS, "LoopFilter.CrossTile", chan.enc_tools, AL_OPT_LF_X_TILE,
              "In-loop filtering across the left and upper boundaries of each tile of the frame",
              hevc);
    p.addFlag(SETTINGS, "LoopFilter", chan.enc_tools, AL_OPT_LF,
              "Specifies if the deblocking filter should be used or not", all);
    p.addFlag(SETTINGS, "ConstrainedIntraPred", chan.enc_tools, AL_OPT_CONST_INTRA_PRED,
              "Specifies the value of constrained_intra_pred_flag syntax element", all);
    p.addNote(SETTINGS, "ConstrainedIntraPred",
              "Set automatically to true when GDR is used in mode GDR_VERTICAL");
    p.addSeeAlso(SETTINGS, "ConstrainedIntraPred", {GOP, "Gop.GdrMode"});
    p.addFlag(SETTINGS, "WaveFront", chan.enc_tools, AL_OPT_WPP,
              "DEPRECATED. Enable WaveFront parallel processing", hevc);
    p.addNote(SETTINGS, "WaveFront",
              "When the sequence needs more than one core and wavefront parallel processing is "
              "disabled, the encoder uses tiles instead.");
    // Stored in the encoder settings, whereas its neighbours write to the channel parameters.
    p.addBool(SETTINGS, "CacheLevel2", s.cache_level2, "Specifies if the L2 cache is used of not",
              all);
    p.addBool(SETTINGS, "EnableL2PReducedRange", chan.l2p_reduced_range,
              "Enable prefetch level 2 (l2p) monochrome luma reduced range need to be used", all);
    // AvcLowLat and CostMode further down are masks in chan.enc_options, a different word from the
    // enc_tools used by the filter switches. A mask is meaningful only with its own word.
    p.addFlag(SETTINGS, "AvcLowLat", chan.enc_options, AL_OPT_LOWLAT_SYNC,
              "Enables a special synchronization mode for AVC low latency encoding", avc);
    p.addNote(SETTINGS, "AvcLowLat", "Available only in multi-cores use cases");
    p.addNote(SETTINGS, "AvcLowLat", "Decrease latency, but can also decrease performance");
    // SliceLat, LowLatInterrupt and the SubframeLatency key of the calling function are bound to
    // the same field. The one parsed last decides, and a change of the field shows under all three
    // names.
    p.addBool(SETTINGS, "SliceLat", chan.subframe_latency, "Enables slice latency mode", all);
    p.addBool(SETTINGS, "LowLatInterrupt", chan.subframe_latency,
              "DEPRECATED. Enables interrupt at slice level instead of frame level for low "
              "latency encoding. This parameter is use for validation purpose only",
              all);

    // AUTO is the number 0, which is why the range starts at 0 although a stream cannot be encoded
    // on zero cores. Code that reads num_core must treat 0 as a request to choose.
    EnumTable cores;
    addEnumDescription(cores, "AUTO", 0, "The number of cores is selected automatically", all);
    p.addArithOrEnum(SETTINGS, "NumCore", chan.num_core, cores,
                     "Specifies the number of core that should be used to encode the stream",
                     R64{{all, 0, 4}});
    p.addNote(SETTINGS, "NumCore", "The value 0 is equal to AUTO.");
    p.addNote(SETTINGS, "NumCore",
              "The allowed number of cores depends on the resolution, the frame rate and the "
              "hardware. An invalid number makes the channel creation fail with \"Error while "
              "creating channel\".");
    p.addFlag(SETTINGS, "CostMode", chan.enc_options, AL_OPT_RDO_COST_MODE,
              "This parameter allows to reinforce the influence of the chrominance in the RDO "
              "choice. Useful to improve the visual quality of video sequences with low "
              "saturation.",
              all);

    // Only PROGRESSIVE is listed for all codecs; both interlaced modes carry the HEVC list.
    EnumTable video;
    addEnumDescription(video, "PROGRESSIVE", AL_VM_PROGRESSIVE, "Progressive video mode", all);
    addEnumDescription(video, "INTERLACED_TOP", AL_VM_INTERLACED_TOP,
                       "Interlaced video mode: top-bottom", hevc);
    addEnumDescription(video, "INTERLACED_BOTTOM", AL_VM_INTERLACED_BOTTOM,
                       "Interlaced video mode: bottom-top", hevc);
    p.addEnum(SETTINGS, "VideoMode", chan.video_mode, video,
              "When using a profile, this parameter specifies if the video is progressive or "
              "interlaced. In interlaced mode, the corresponding flags in header and SEI message "
              "will be added.");
    p.addBool(SETTINGS, "ForcePpsIdToZero", chan.force_pps_id_to_zero,
              "Every PPS ID is set to 0. Not compatible with reordering. By default, the pps id "
              "increases by 1 each time a PPS with different settings must be sent.",
              all);
}

// Registers the keys for encoding in two passes, for lookahead and for the simplified first pass.
// Each one writes its own field of cfg, outside the channel parameters, so the choice between
// these modes is left to the code that reads them.
void populateTwoPass(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    // The names "1" and "2" can never be read back (a digit starts a number, not a name): the
    // number 1 stores the same value as the name "1" would, and the names serve the help and
    // the printed value only.
    EnumTable passes;
    addEnumDescription(passes, "DISABLE", 0, "single pass mode", all);
    addEnumDescription(passes, "1", 1, "first pass of a two-pass encoding", all);
    addEnumDescription(passes, "2", 2, "second pass of a two-pass encoding", all);
    p.addArithOrEnum(SETTINGS, "TwoPass", cfg.two_pass, passes,
                     "Enables or disables the two-pass encoding mode and specifies which pass "
                     "this run is. In two-pass encoding, the first pass stores information in a "
                     "file that the second pass reads back.",
                     R64{{all, 0, 2}});
    p.addPath(SETTINGS, "TwoPassFile", cfg.two_pass_file,
              "File containing the first pass statistics", all);
    // DISABLE is 0 while the described numbers begin at 1, so the name is the documented way to
    // switch lookahead off.
    EnumTable look;
    addEnumDescription(look, "DISABLE", 0, "Disable the lookAhead encoding mode", all);
    p.addArithOrEnum(SETTINGS, "LookAhead", cfg.look_ahead, look,
                     "Enables the lookahead encoding mode and specifies the number of frames "
                     "encoded in advance in a first pass, whose statistics help the second pass "
                     "adjust to scene changes. It increases the latency and the number of "
                     "buffers.",
                     R64{{all, 1, 20}});
    // The exclusion concerns three separate fields and cannot be expressed by the range of one
    // key, which is why it is stated as a note.
    p.addNote(SETTINGS, "LookAhead",
              "TwoPass, SCDFirstPass and LookAhead are exclusive modes. Only one of them can be "
              "enabled at the same time.");
    p.addBool(SETTINGS, "SCDFirstPass", cfg.scd_first_pass,
              "When disabled, whole frames are encoded in the first pass for an elaborate scene "
              "change adjustment. When enabled, only parts of the frames are encoded in the first "
              "pass, for a faster and simpler scene change detection.",
              all);
}

}  // namespace

// Registers the whole [SETTINGS] section, partly here and partly through the helpers above. All
// entries are bound to cfg or to tmp: tmp receives what needs further work after parsing, namely
// the scaling list path and the mark that lambda factors were given. Both objects must therefore
// stay alive until parsing and any later printing are done.
void populateSettingsSection(ConfigParser& p, ConfigFile& cfg, CfgParser& tmp) {
    const CodecList all = codec_list_all();
    const CodecList hevc = codec_list_of_one(HEVC);
    const CodecList avc = codec_list_of_one(AVC);
    AL_TEncSettings& s = cfg.settings;
    AL_TEncChanParam& chan = s.chan;

    populateProfileAndLevel(p, chan);

    p.addArith(SETTINGS, "NumSlices", chan.num_slices,
               "Number of slices used for each frame. Each slice contains one or more full LCU "
               "row(s) and they are spread over the frame as regularly as possible",
               R64{{avc, 1, 256}, {hevc, 1, 128}});
    p.addNote(SETTINGS, "NumSlices",
              "The maximum value follows from the maximum picture height and the minimum LCU "
              "size. It may not be reachable because the number of slices also depends on the "
              "level conformance and on multi-core encoding.");

    // DISABLE is 0, which stands for no size target, so the slices then follow NumSlices. The
    // described numbers start at 100 and do not overlap with it.
    EnumTable slice_size;
    addEnumDescription(slice_size, "DISABLE", 0, "Disable Slice size", all);
    // Stores 95 percent of the number given, which leaves room below the requested size: 1500
    // becomes 1425. The calculation is done in unsigned 32 bits, where even 65535 times 95, or
    // 6225825, fits easily, and the quotient of 62258 fits the 16-bit field. Multiplying before
    // dividing matters, as 95 / 100 alone would be 0 in integers.
    std::function<uint16_t(int32_t)> to_slice = [](int32_t v) {
        return static_cast<uint16_t>((static_cast<uint32_t>(v) % 65536u) * 95u / 100u);
    };
    // Scales back to the size the user wrote: 1425 prints as 1500. Both directions truncate, so
    // some sizes come back one lower: 65535 is stored as 62258 and prints as 65534.
    std::function<int64_t(uint16_t)> from_slice = [](uint16_t v) { return v * 100 / 95; };
    p.addArithFuncOrEnum(SETTINGS, "SliceSize", chan.slice_size, to_slice, from_slice, slice_size,
                         "Target slice size in bytes. When 0, the slices are defined by "
                         "NumSlices. Otherwise, the encoder splits the stream into slices of "
                         "about this size with a granularity of one LCU, at the cost of one LCU "
                         "of overhead per slice.",
                         R32{{all, 100, 65535}});
    p.addNote(SETTINGS, "SliceSize",
              "The value covers only the slice data, without any margin for the slice header: "
              "a target lowered by 5% is recommended (1425 for 1500 bytes).");
    p.addNote(SETTINGS, "SliceSize", "Not supported in AVC multicores");
    // Only has an effect if a frame is cut into several slices, through NumSlices or SliceSize,
    // hence the references to both keys.
    p.addBool(SETTINGS, "DependentSlice", chan.dependent_slice,
              "When there are several slices per frame (e.g. NumSlices is greater than 1 or "
              "SliceSize is greater than 0), this parameter specifies whether the additional "
              "slices are dependent slice segments or regular slices",
              hevc);
    p.addSeeAlso(SETTINGS, "DependentSlice", {SETTINGS, "NumSlices"});
    p.addSeeAlso(SETTINGS, "DependentSlice", {SETTINGS, "SliceSize"});
    // Main name of the field that SliceLat and LowLatInterrupt also write; a change of its meaning
    // affects all three keys.
    p.addBool(SETTINGS, "SubframeLatency", chan.subframe_latency,
              "Enable the subframe latency mode. This option requires multiple slices per frame.",
              all);
    p.addSeeAlso(SETTINGS, "SubframeLatency", {SETTINGS, "NumSlices"});
    p.addBool(SETTINGS, "UniformSliceType", chan.uniform_slice_type,
              "Enable uniform slice types encoding. This means that all the slices will have the "
              "same type. The encoder will use a slice_type between 5 and 9.",
              avc);

    EnumTable start;
    addEnumDescription(start, "SC_AUTO", AL_START_CODE_AUTO,
                       "Software select the start code bytes alignment", all);
    addEnumDescription(start, "SC_3_BYTES", AL_START_CODE_3_BYTES,
                       "Force start code 3-bytes alignment: 0x00 0x00 0x01", all);
    addEnumDescription(start, "SC_4_BYTES", AL_START_CODE_4_BYTES,
                       "Force start code 4-bytes alignment: 0x00 0x00 0x00 0x01", all);
    p.addEnum(SETTINGS, "StartCode", chan.start_code, start, "Start code size alignment");

    EnumTable sei;
    // The constants are unsigned and are cast to int for the enum table. The messages are meant to
    // be combined into one set of flags, so a new entry needs a bit that no other message uses.
    const std::tuple<const char*, uint32_t, const char*> seis[] = {
        {"SEI_NONE", AL_SEI_NONE, "No SEI message is inserted"},
        {"SEI_BP", AL_SEI_BP, "Buffering Period SEI"},
        {"SEI_PT", AL_SEI_PT, "Picture Timing SEI"},
        {"SEI_RP", AL_SEI_RP, "Recovery Point SEI"},
        {"SEI_MDCV", AL_SEI_MDCV, "Mastering Display Colour Volume SEI"},
        {"SEI_CLL", AL_SEI_CLL, "Content Light Level SEI"},
        {"SEI_ATC", AL_SEI_ATC, "Alternative Transfer Characteristics SEI"},
        {"SEI_ST2094_10", AL_SEI_ST2094_10, "ST2094-10 SEI"},
        {"SEI_ST2094_40", AL_SEI_ST2094_40, "ST2094-40 SEI"},
        {"SEI_ALL", AL_SEI_ALL, "means SEI_PT | SEI_BP | SEI_RP"},
    };
    for (const auto& e : seis)
        addEnumDescription(sei, std::get<0>(e), static_cast<int>(std::get<1>(e)), std::get<2>(e),
                           all);
    p.addEnum(SETTINGS, "EnableSEI", chan.sei_flags, sei,
              "Determines which Supplemental Enhancement Information are sent with the stream");
    p.addBool(SETTINGS, "EnableAUD", chan.enable_aud,
              "Determines if Access Unit Delimiter are added to the stream or not", all);
    // ENABLE and ENC map to the same constant, so the stored value no longer tells which of them
    // was written. APP differs in who writes the filler data: the application and not the encoder.
    EnumTable filler;
    addEnumDescription(filler, "DISABLE", AL_FILLER_DISABLE, "Disable Filler data", all);
    addEnumDescription(filler, "ENABLE", AL_FILLER_ENC, "Filler data is written by the encoder",
                       all);
    addEnumDescription(filler, "ENC", AL_FILLER_ENC, "Filler data is written by the encoder", all);
    addEnumDescription(filler, "APP", AL_FILLER_APP, "Filler data is written by the application",
                       all);
    p.addEnum(SETTINGS, "EnableFillerData", chan.filler_mode, filler,
              "Specifies whether Filler Data are inserted when target bitrate cannot be achieved "
              "in CBR");

    populateColourDescription(p, s);

    // ChromaMode is registered here and BitDepth only after EntropyMode. Both work on
    // chan.pic_format, and neither depends on the other having been set first.
    populatePictureFormat(p, chan);
    // Both entropy modes carry the AVC list only, since HEVC always codes its residuals with CABAC
    // and has nothing to choose.
    EnumTable entropy;
    addEnumDescription(entropy, "MODE_CAVLC", AL_MODE_CAVLC, "Residual block in CAVLC semantics",
                       avc);
    addEnumDescription(entropy, "MODE_CABAC", AL_MODE_CABAC, "Residual block in CABAC semantics",
                       avc);
    p.addEnum(SETTINGS, "EntropyMode", chan.entropy_mode, entropy,
              "Selects the entropy coding mode");
    populateBitDepth(p, chan);

    // The helpers from here on take differing arguments according to where their values go: tmp is
    // passed for scaling lists and lambda factors, and the whole cfg is passed where a key also
    // writes fields outside the encoder settings or needs both settings and channel.
    populateScalingList(p, s, tmp);
    populateQpCtrlOptions(p, cfg);
    populateLdaCtrlOptions(p, chan, tmp);
    populateCodingTools(p, cfg);
    populateTwoPass(p, cfg);
}
