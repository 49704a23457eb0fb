// [OUTPUT] keys.
#include "mediacore/encoder/config/cfg_populate.h"

// Binds the [OUTPUT] keys to fields of cfg: file paths, the switch that disables writing, the
// FOURCC of the reconstructed picture and the output crop window. Plain fields go through the
// typed add helpers of p, while Format is built by hand because its text is converted to a FOURCC
// and back. The Format entry keeps a pointer into cfg, so cfg has to outlive every use of that
// entry.
void populateOutputSection(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    AL_TCropWindow& crop = cfg.settings.chan.out_crop;
    const CodecList avc = codec_list_of_one(AVC);
    const CodecList hevc = codec_list_of_one(HEVC);

    p.addPath(OUTPUT, "BitstreamFile", cfg.bitstream_file, "Elementary stream output file name",
              all);
    p.addBool(OUTPUT, "DisableBitstreamOutput", cfg.disable_bitstream_output,
              "Disable writing compressed output file", all);
    p.addPath(OUTPUT, "RecFile", cfg.rec_file,
              "Optional output file name for reconstructed picture (in YUV format).", all);
    p.addNote(OUTPUT, "RecFile",
              "When unset, the reconstructed picture is not saved. The reconstructed picture can "
              "be used for quality measurement, for example a structural similarity (SSIM) "
              "comparison with the source pictures made by an outside tool.");

    SettingEntry format;
    format.name = "Format";
    format.help = "Specifies Reconstructed YUV output format.";
    format.kinds = {VK_STRING};
    format.descriptions = describe_enum_values(cfg_fourcc_table());
    uint32_t* rec = &cfg.rec_fourcc;
    format.parse = [rec](Tokens& v) {
        // Anything other than one single name throws before rec_fourcc is written, so the earlier
        // value stays.
        if (!cfg_is_single_name(v)) throw std::runtime_error("Failed to parse FOURCC value.");
        *rec = cfg_fourcc_from_name(v.front().text);
    };
    format.print = [rec]() { return cfg_fourcc_to_text(*rec); };
    p.add_entry(OUTPUT, std::move(format));
    p.addNote(OUTPUT, "Format", "If unset, the [OUTPUT]Format is equals to [INPUT]Format");

    // Shared end of the four crop help texts. The leading space separates it from the full stop
    // before it, and joining through std::string copies it, so this local array may go away
    // afterwards.
    const char kCropTail[] =
        " This crop information will be added to the stream header and will be applied by the "
        "decoder";
    using R = std::vector<ArithInfo<int64_t>>;
    // Limits are given per codec, since AVC and HEVC differ: up to 16304 against 16128 for this
    // key.
    p.addArith(OUTPUT, "CropPosX", crop.pos_x,
               std::string("Abscissa of the first pixel for output Crop.") + kCropTail,
               R{{avc, 0, 16304}, {hevc, 0, 16128}});
    p.addArith(OUTPUT, "CropPosY", crop.pos_y,
               std::string("Ordinate of the first pixel for output Crop.") + kCropTail,
               R{{avc, 96, 4000}, {hevc, 128, 3968}});
    p.addArith(OUTPUT, "CropWidth", crop.width,
               std::string("Width of the output crop region.") + kCropTail,
               R{{avc, 80, 4016}, {hevc, 256, 3840}});
    p.addArith(OUTPUT, "CropHeight", crop.height,
               std::string("Height of the output crop region.") + kCropTail,
               R{{avc, 96, 4000}, {hevc, 128, 3968}});
}
