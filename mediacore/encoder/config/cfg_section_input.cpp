// [INPUT] and [DYNAMIC_INPUT] keys and the FourCC value table.
#include <limits>

#include "mediacore/encoder/config/cfg_populate.h"

namespace {

// Shared by the Width and Height keys of [INPUT], so a change of wording shows up in both.
const char kSizeNote[] = "Allowed value can be lower/higher, however some constraints are added.";

// A FourCC key: one name packed into the 32-bit code.
SettingEntry fourcc_entry(const char* name, const char* help, uint32_t& target) {
    SettingEntry e;
    e.name = name;
    e.help = help;
    e.kinds = {VK_STRING};
    // The table only supplies the descriptions. The parse operation below packs the given name
    // directly and does not look it up here, so adding a format to the table documents it but does
    // not change how it is read.
    e.descriptions = describe_enum_values(cfg_fourcc_table());
    // The operations run long after this function has returned, so they capture a copy of the
    // pointer. The target field has to outlive the entry.
    uint32_t* t = &target;
    e.parse = [t](Tokens& v) {
        // Checked before the first token is used, so an empty or longer value throws and leaves
        // the target unchanged.
        if (!cfg_is_single_name(v)) throw std::runtime_error("Failed to parse FOURCC value.");
        *t = cfg_fourcc_from_name(v.front().text);
    };
    // Converts the stored code back to text without the table, so a code that has no description
    // can be shown as well.
    e.print = [t]() { return cfg_fourcc_to_text(*t); };
    return e;
}

// A crop size key of [INPUT]: enables the source crop before the value is read.
SettingEntry crop_entry(const char* name, const char* help, AL_TCropWindow& crop, uint16_t& target,
                        const char* avc_range, const char* hevc_range) {
    SettingEntry e;
    e.name = name;
    e.help = help;
    e.kinds = {VK_ARITH};
    // These limits are text for the reader. The parse operation does not compare the number with
    // them, so changing a limit here changes only what is displayed.
    e.descriptions = {{codec_list_of_one(AVC), avc_range, {}},
                      {codec_list_of_one(HEVC), hevc_range, {}}};
    AL_TCropWindow* c = &crop;
    uint16_t* t = &target;
    e.parse = [c, t](Tokens& v) {
        // Giving the key is enough to switch the crop on, and the flag stays set if the value is
        // then rejected. The number is read as 32 bits and passed through cfg_fit because the
        // target holds only 16 bits, at most 65535.
        c->enable = true;
        *t = cfg_fit<uint16_t>(cfg_parse_arith<int32_t>(v), v);
    };
    e.print = [t]() { return cfg_decimal(*t); };
    return e;
}

}  // namespace

// Builds a new table on each call. The stored value is derived from the name by the same packing
// that the Format key uses when parsing, so a name and its code cannot drift apart.
EnumTable cfg_fourcc_table() {
    const CodecList all = codec_list_all();
    EnumTable t;
    auto add = [&](const char* name, const char* description) {
        // The code is unsigned and the table holds int; the cast keeps the 32 bits, and lookups of
        // unsigned targets compare them as unsigned again.
        addEnumDescription(t, name, static_cast<int>(cfg_fourcc_from_name(name)), description, all);
    };
    add("Y800", "YUV file contains 8-bit monochrome.");
    add("I420",
        "YUV file contains 4:2:0 8-bit video samples stored in planar format with all Y "
        "samples first, then all U samples, then all V samples.");
    // Described as the same format as I420, yet it has a code of its own, since the code comes
    // from the letters of the name. Code that handles formats by their number has to treat both.
    // The same goes for YV16 and I422.
    add("IYUV", "Same as I420.");
    add("YV12", "Same as I420 with inverted U and V order.");
    add("NV12",
        "YUV file contains 4:2:0 8-bit video samples stored in semi-planar format with all Y "
        "samples first, then interleaved U and V samples.");
    add("NV16", "YUV file contains 4:2:2 8-bit video samples stored in semi-planar format.");
    add("I422", "YUV file contains 4:2:2 8-bit video samples stored in planar format.");
    add("YV16", "Same as I422.");
    add("YUY2",
        "YUV 4:2:2 as for UYVY but with different component ordering within the u_int32 "
        "macropixel.");
    add("Y010", "YUV file contains 10-bit monochrome samples.");
    add("P010",
        "YUV file contains 4:2:0 10-bit video samples, each stored in a 16-bit word, in "
        "semi-planar format.");
    add("I0AL",
        "YUV file contains 4:2:0 10-bit video samples, each stored in a 16-bit word, in planar "
        "format.");
    add("I2AL",
        "YUV file contains 4:2:2 10-bit video samples, each stored in a 16-bit word, in planar "
        "format.");
    add("P210",
        "YUV file contains 4:2:2 10-bit video samples, each stored in a 16-bit word, in "
        "semi-planar format.");
    add("YUVP", "YCbCr 4:2:2 extended precision 10-bits per component in Y0U0Y1V0 order");
    add("XV10",
        "YUV file contains packed 10-bit monochrome samples, 3 samples per 32-bit word, the 2 "
        "least significant bits unused.");
    add("XV15",
        "YUV file contains packed 4:2:0 10-bit video samples in semi-planar format, 3 samples "
        "per 32-bit word.");
    add("XV20",
        "YUV file contains packed 4:2:2 10-bit video samples in semi-planar format, 3 samples "
        "per 32-bit word.");
    return t;
}

// File names, picture size and frame rate go to fields of the ConfigFile itself, while the crop
// window belongs to the channel settings. Plain keys use the typed helpers; Format and the two
// crop sizes need their own parse operations and are added as ready-made entries.
void populateInputSection(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    AL_TCropWindow& crop = cfg.settings.chan.src_crop;
    p.addPath(INPUT, "YUVFile", cfg.yuv_file, "The YUV file name", all);
    p.addPath(INPUT, "MapFile", cfg.map_file, "The map file name", all);
    p.addArith(INPUT, "Width", cfg.input_width, "Frame width in pixels.", widthRanges);
    p.addNote(INPUT, "Width", kSizeNote);
    p.addArith(INPUT, "Height", cfg.input_height, "Frame height in pixels.", heightRanges);
    p.addNote(INPUT, "Height", kSizeNote);
    // Added as an entry of its own because the value is a packed name, not a number or an ordinary
    // enumeration value.
    p.add_entry(INPUT, fourcc_entry("Format", "Specifies the YUV input format.", cfg.input_fourcc));
    p.addNote(INPUT, "Format",
              "For more information about FourCC codes, refer to the public FourCC reference "
              "(fourcc.org).");
    p.addNote(INPUT, "Format",
              "Most of the YUV test sequences available on the internet use either I420, I0AL, "
              "I422 or I2AL format. there is no conversion from 4:2:0 to 4:2:2 nor from 4:2:2 to "
              "4:2:0. The subsampling of the YUV input file format shall match the ChromaMode");
    p.addSeeAlso(INPUT, "Format", {SETTINGS, "ChromaMode"});
    p.addPath(INPUT, "CmdFile", cfg.cmd_file,
              "File containing the dynamic commands to send to the encoder", all);
    p.addNote(INPUT, "CmdFile",
              "The format of the command file is described in the encoder documentation.");
    p.addPath(INPUT, "ROIFile", cfg.roi_file,
              "File containing the Regions of Interest used to encode", all);
    p.addNote(INPUT, "ROIFile",
              "The file is used only when QPCtrlMode parameter from SETTINGS section is set to "
              "ROI_QP");
    p.addSeeAlso(INPUT, "ROIFile", {SETTINGS, "QPCtrlMode"});
    p.addPath(INPUT, "QpTablesFolder", cfg.qp_tables_folder,
              "When QPCtrlMode is set to LOAD_QP, the parameter specifies the location of the "
              "files containing the QP tables to use for each frame",
              all);
    p.addSeeAlso(INPUT, "QpTablesFolder", {SETTINGS, "QPCtrlMode"});
    p.addPath(INPUT, "HDRFile", cfg.hdr_file, "Name of the file specifying HDR SEI contents.", all);
    // The range starts at 0 because that value stands for "not given" and hands over to the rate
    // control's frame rate.
    p.addArith(INPUT, "FrameRate", cfg.input_frame_rate,
               "Number of frames per second of the source. When absent, it is equal to the "
               "[RATE_CONTROL]FrameRate. When greater, the encoder drops frames; when lower, it "
               "repeats frames.",
               std::vector<ArithInfo<int64_t>>{{all, 0, 240}});
    p.addNote(INPUT, "FrameRate", "If unset or set to 0, we use [RATE_CONTROL]FrameRate's value.");
    p.addNote(INPUT, "FrameRate",
              "When this parameter is greater than [RATE_CONTROL]FrameRate specified in the rate "
              "control section, the encoder will drop some frames.");
    p.addNote(INPUT, "FrameRate",
              "When this parameter is lower than [RATE_CONTROL]FrameRate specified in the rate "
              "control section, the encoder will repeat some frames.");
    p.addSeeAlso(INPUT, "FrameRate", {RATE_CONTROL, "Framerate"});
    // CropWidth and CropHeight share one enable flag, so either of them alone switches the crop
    // on.
    p.add_entry(INPUT, crop_entry("CropWidth",
                                  "Width of crop window in pixels, and shall be multiple of 8.",
                                  crop, crop.width, "[80; 4016]", "[256; 3840]"));
    p.add_entry(INPUT, crop_entry("CropHeight",
                                  "Height of crop window in pixels, and shall be multiple of 8.",
                                  crop, crop.height, "[96; 4000]", "[128; 3968]"));
    // Positions are bound to their own field only and do not touch the enable flag, so a position
    // without a crop size leaves the crop off. The limits differ by codec: up to 16304 for AVC and
    // 16128 for HEVC.
    p.addArith(INPUT, "CropPosX", crop.pos_x,
               "Abscissa of crop window first sample in pixels, and shall be multiple of 32 in "
               "8-bit or 24 in 10-bit",
               std::vector<ArithInfo<int64_t>>{{codec_list_of_one(AVC), 0, 16304},
                                               {codec_list_of_one(HEVC), 0, 16128}});
    p.addArith(INPUT, "CropPosY", crop.pos_y,
               "Ordinate of crop window first sample in pixels, and shall be multiple of 1",
               std::vector<ArithInfo<int64_t>>{{codec_list_of_one(AVC), 96, 4000},
                                               {codec_list_of_one(HEVC), 128, 3968}});
}

// Registers the keys that describe another input for a resolution change. Unlike the [INPUT] keys
// of the same names, they write to the pending input in the parser state, each with a flag that
// records that it was given. The section is a parameter, so the same keys can be added elsewhere.
// The last argument has no effect here.
void populateSecondaryInputParam(ConfigParser& p, CfgParser& tmp, Section section,
                                 bool /*documented*/) {
    const CodecList all = codec_list_all();
    // Captured by value in the operations below, which outlive this call; the parser state must
    // therefore exist as long as the catalogue entries are used.
    CfgParser* t = &tmp;

    SettingEntry file;
    file.name = "YUVFile";
    file.help = "The YUV file name for dynamic resolution changes.";
    file.kinds = {VK_STRING};
    file.descriptions = {{all, "<path>", {}}};
    file.parse = [t](Tokens& v) {
        // The flag is set after the path has been parsed, so a statement that throws does not mark
        // the file name as given.
        t->pending_input.file_name = cfg_parse_path_raw(v);
        t->pending_file_set = 1;
    };
    file.print = [t]() { return t->pending_input.file_name; };
    p.add_entry(section, std::move(file));

    // Width and Height differ only in their field and flag, so both are passed as member pointers
    // and one lambda builds the two entries.
    auto size_entry = [&](const char* name, const char* help, int32_t DynamicInput::*field,
                          uint8_t CfgParser::*flag, const std::vector<ArithInfo<int32_t>>& r) {
        SettingEntry e;
        e.name = name;
        e.help = help;
        e.kinds = {VK_ARITH};
        // The ranges go into the descriptions only; the parse operation below does not check the
        // number against them.
        e.descriptions = describe_ranges(r);
        // Captures copies, not references, because the field and flag parameters are gone once the
        // entry has been built. As with the file name, the flag follows a successful parse.
        e.parse = [t, field, flag](Tokens& v) {
            t->pending_input.*field = cfg_parse_arith<int32_t>(v);
            t->*flag = 1;
        };
        e.print = [t, field]() { return cfg_decimal(t->pending_input.*field); };
        p.add_entry(section, std::move(e));
    };
    // The flags are separate, so a text that gives only one dimension can be told from one that
    // gives both.
    size_entry("Width", "Frame width (in pixels)", &DynamicInput::width,
               &CfgParser::pending_width_set, widthRanges);
    size_entry("Height", "Frame height (in pixels)", &DynamicInput::height,
               &CfgParser::pending_height_set, heightRanges);
}
