// [RATE_CONTROL] keys with their unit conversions and I/P/B shortcuts.
#include <cmath>

#include "mediacore/encoder/config/cfg_populate.h"

namespace {

using R64 = std::vector<ArithInfo<int64_t>>;
using R32 = std::vector<ArithInfo<int32_t>>;
using RU32 = std::vector<ArithInfo<uint32_t>>;
using RD = std::vector<ArithInfo<double>>;

// A shortcut key that writes one value into the B, P and I elements; prints empty.
template <typename T, typename Read>
SettingEntry shortcut_entry(const char* name, const std::string& help, T (&target)[3],
                            const EnumTable& table, std::vector<TypeDescription> ranges,
                            Read read) {
    SettingEntry e;
    e.name = name;
    e.help = help;
    // Two input forms are declared because the key takes either a name from the table, such as
    // AUTO or DISABLE, or an arithmetic expression.
    e.kinds = {VK_STRING, VK_ARITH};
    e.descriptions = merge_type_descriptions(ranges, describe_enum_values(table));
    // The array is reduced to a pointer to its first element, which the lambda below copies. The
    // entry outlives this call, so the array behind it must live as long as the entry does; the
    // table and the reader are copied for the same reason.
    T* t = target;
    e.parse = [t, table, read](Tokens& v) {
        T value;
        // A lone name is looked up in the table and everything else goes to the reader passed by
        // the caller. With the QP table, AUTO gives -1, while an expression worth 40 gives 40.
        if (cfg_is_single_name(v))
            value = static_cast<T>(cfg_parse_enum(v, table));
        else
            value = read(v);
        for (int i = 0; i < 3; ++i)
            t[i] = value;
    };
    // The three elements can hold different values, so there is no single value to show here. The
    // keys with the .I, .P and .B suffixes are bound to the same elements one by one.
    e.print = []() { return std::string(); };
    return e;
}

}  // namespace

// Registers the rate control keys under the section given by the caller, and the cross references
// use that same section, so they stay valid if the function serves a section other than
// RATE_CONTROL. The entries built by hand hold pointers into rc, which must therefore outlive
// them. Several keys share storage: the shortcuts overlap their suffixed keys, the bit and Kbit
// picture sizes write one array, and three switches live in rc.options.
void populateRCParam(Section s, ConfigParser& p, AL_TRCParam& rc) {
    const CodecList all = codec_list_all();

    EnumTable modes;
    addEnumDescription(modes, "CONST_QP", AL_RC_CONST_QP,
                       "No rate control, all pictures use the same QP defined by the SliceQP "
                       "parameter",
                       all);
    addEnumDescription(modes, "CBR", AL_RC_CBR, "Use Constant BitRate control", all);
    addEnumDescription(modes, "VBR", AL_RC_VBR, "Use Variable BitRate control", all);
    addEnumDescription(modes, "LOW_LATENCY", AL_RC_LOW_LATENCY,
                       "Use specific Variable BitRate for low latency application. The IP should "
                       "include the optional hardware rate control block.",
                       all);
    addEnumDescription(modes, "CAPPED_VBR", AL_RC_CAPPED_VBR,
                       "Use Variable BitRate control with capped quality based on a coarse PSNR "
                       "threshold",
                       all);
    addEnumDescription(modes, "PLUGIN", AL_RC_PLUGIN, "Use the rate control plugin", all);
    p.addEnum(s, "RateCtrlMode", rc.mode, modes, "Selects the way the bit rate is controlled");
    p.addNote(s, "RateCtrlMode",
              "When RateCtrlMode is CBR or VBR: QP for each slice is given by the bit rate "
              "controller to match the requested BitRate. SliceQP is used as initial QP. The "
              "value AUTO let's the rate controller select the initial QP. The sliceQP = AUTO is "
              "the recommended mode when RateCtrlMode is CBR or VBR.");
    p.addNote(s, "RateCtrlMode",
              "When RateCtrlMode is CONST_QP: All Slices have the same QP defined by SliceQP. "
              "BitRate and MaxBitRate are ignored.");
    p.addSeeAlso(s, "RateCtrlMode", {s, "SliceQP"});
    p.addSeeAlso(s, "RateCtrlMode", {s, "BitRate"});
    p.addSeeAlso(s, "RateCtrlMode", {s, "MaxBitRate"});

    // The key is written in Kbits/s and the field holds bits/s, so 4000 becomes 4000000. The
    // documented top of 240000 becomes 240000000, which still fits in 32 bits. MaxBitRate uses the
    // same factor, which keeps the two fields comparable.
    p.addArithMultipliedByConstant(s, "BitRate", rc.target_bit_rate, 1000,
                                   "Target bit rate in Kbits/s. Unused if RateCtrlMode=CONST_QP",
                                   R64{{all, 0, 240000}});
    p.addNote(s, "BitRate",
              "The max value depends on profile, level, tiers, BitDepth, chromaMode. Therefore, "
              "it can be different from what is written above.");
    p.addSeeAlso(s, "BitRate", {s, "RateCtrlMode"});

    p.addArithMultipliedByConstant(
        s, "MaxBitRate", rc.max_bit_rate, 1000,
        "Maximum bit rate in Kbits/s. This is used in VBR. This is the maximum transmission "
        "bandwidth available. The encoder shall not exceed this value on average over a moving "
        "window of CPBSize seconds. This is automatically set to BitRate in CBR.",
        R64{{all, 0, 240000}});
    p.addNote(s, "MaxBitRate",
              "When RateCtrlMode is CBR, MaxBitRate shall be set to the same value as BitRate. "
              "When RateCtrlMode is VBR or LOW_LATENCY, MaxBitRate shall be greater than BitRate "
              "(usual 1.5 or 2 x BitRate)");
    p.addSeeAlso(s, "MaxBitRate", {s, "RateCtrlMode"});
    p.addSeeAlso(s, "MaxBitRate", {s, "BitRate"});
    p.addSeeAlso(s, "MaxBitRate", {s, "CPBSize"});

    {
        SettingEntry e;
        e.name = "FrameRate";
        e.help = "Number of frames per second";
        e.kinds = {VK_ARITH};
        // These limits describe the key. The parse function below does its own test, which
        // concerns only what the 16-bit field can hold.
        e.descriptions = describe_ranges(R32{{all, 1, 240}});
        AL_TRCParam* r = &rc;
        e.parse = [r](Tokens& v) {
            // The rate is read as a real number and turned into thousandths, so that the remaining
            // steps work on integers. Digits beyond the third decimal are dropped.
            const double f = cfg_parse_arith<double>(v);
            // The rate is stored in 16 bits (rounded up when it has a fraction).
            const int64_t milli = cfg_truncate_real(f * 1000);
            // Adding 999 before the division rounds up, which matches the rate computed below.
            // 65535000 thousandths give exactly 65535 and pass, whereas 65535001 would need 65536
            // and is refused. Testing the 64-bit value first also makes the following narrowing to
            // 32 bits lossless.
            if (milli < 0 || (milli + 999) / 1000 > 65535)
                cfg_range_fail(v, cfg_real_text(f, 3), cfg_integer_type_text(2, false));
            const uint32_t n = static_cast<uint32_t>(milli);
            uint32_t rate = n / 1000;
            uint32_t ratio = 1000;
            const uint32_t rest = n % 1000;
            // A fractional rate is stored as the next whole rate with a clock ratio above 1000
            // that brings it down again. For 29970 thousandths the rest is 970, the rate becomes
            // 30 and the ratio is 1000 + 30 / 30 = 1001. A whole rate such as 25 keeps the ratio
            // 1000. As rate is at least 1 after the increment, the division cannot be by zero and
            // the ratio stays below 2000.
            if (rest != 0) {
                rate += 1;
                ratio = 1000 + (1000 - rest) / rate;
            }
            r->frame_rate = static_cast<uint16_t>(rate);
            r->clock_ratio = static_cast<uint16_t>(ratio);
        };
        e.print = [r]() {
            // A ratio of zero, as in a structure whose clock has not been filled in, would make
            // the division below meaningless, so a fixed zero text is returned instead.
            if (r->clock_ratio == 0) return std::string("0.000000");
            // Reverses the split made by parse: a rate of 30 with a ratio of 1001 prints as
            // 29.970030.
            return cfg_real_text(r->frame_rate * 1000.0 / r->clock_ratio, 6);
        };
        p.add_entry(s, std::move(e));
        p.addNote(s, "FrameRate",
                  "The max frame rate is reachable only with the lowest resolution.");
    }

    // This table and qp_auto both map AUTO to -1, a value outside the 0 to 51 QP range, so it
    // cannot be mistaken for a real QP. They differ only in their help text.
    EnumTable slice_auto;
    addEnumDescription(slice_auto, "AUTO", -1,
                       "The Slice Quantization Parameter is determined by the software to be the "
                       "best fit of the HDR",
                       all);
    EnumTable qp_auto;
    addEnumDescription(qp_auto, "AUTO", -1,
                       "The Parameter is determined by the software to be the best fit of the HDR",
                       all);
    const R32 qp_range{{all, 0, 51}};

    p.addArithOrEnum(s, "SliceQP", rc.initial_qp, slice_auto,
                     "Quantization parameter. When RateCtrlMode = CONST_QP, the specified QP is "
                     "applied to all slices. In other cases, the specified QP is used as initial "
                     "QP. The value AUTO is recommended when RateCtrlMode is CBR or VBR.",
                     qp_range);
    p.addSeeAlso(s, "SliceQP", {s, "RateCtrlMode"});

    // The expression is evaluated in 32 bits and then passed through cfg_fit for int16_t, with the
    // tokens at hand for the error, instead of being cut to 16 bits by a plain cast.
    auto read_i32 = [](Tokens& v) { return cfg_fit<int16_t>(cfg_parse_arith<int32_t>(v), v); };
    // The shortcut covers the whole max_qp array, and the three keys after it address single
    // elements through the AL_SLICE_ indices. MinQP below is arranged in the same way.
    p.add_entry(s, shortcut_entry("MaxQP", "Maximum QP value allowed", rc.max_qp, qp_auto,
                                  describe_ranges(qp_range), read_i32));
    p.addArithOrEnum(s, "MaxQP.I", rc.max_qp[AL_SLICE_I], qp_auto,
                     "Maximum QP value allowed for I slices", qp_range);
    p.addArithOrEnum(s, "MaxQP.P", rc.max_qp[AL_SLICE_P], qp_auto,
                     "Maximum QP value allowed for P slices", qp_range);
    p.addArithOrEnum(s, "MaxQP.B", rc.max_qp[AL_SLICE_B], qp_auto,
                     "Maximum QP value allowed for B slices", qp_range);
    p.add_entry(s, shortcut_entry("MinQP",
                                  "Minimum QP value allowed. This parameter is especially useful "
                                  "when using VBR rate control. In VBR, the value AUTO can be used "
                                  "to let the encoder select the MinQP according to SliceQP",
                                  rc.min_qp, qp_auto, describe_ranges(qp_range), read_i32));
    // Begins with the word slices because each of the three texts below ends with its slice
    // letter.
    const char* kMinTail =
        " slices. This parameter is especially useful when using VBR rate control. In VBR, the "
        "value AUTO can be used to let the encoder select the MinQP according to SliceQP";
    p.addArithOrEnum(s, "MinQP.I", rc.min_qp[AL_SLICE_I], qp_auto,
                     std::string("Minimum QP value allowed for I") + kMinTail, qp_range);
    p.addArithOrEnum(s, "MinQP.P", rc.min_qp[AL_SLICE_P], qp_auto,
                     std::string("Minimum QP value allowed for P") + kMinTail, qp_range);
    p.addArithOrEnum(s, "MinQP.B", rc.min_qp[AL_SLICE_B], qp_auto,
                     std::string("Minimum QP value allowed for B") + kMinTail, qp_range);

    // Times are stored in ticks of 1/90000 second, and a partial tick is dropped: 1.5 seconds
    // become 135000. InitialDelay and CPBSize share both converters, so the two fields are always
    // in the same unit and can be compared directly.
    std::function<uint32_t(double)> to_ticks = [](double sec) {
        return cfg_converted_fit<uint32_t>(cfg_truncate_real(sec * 90000));
    };
    // The divisor is a real number on purpose of the result: 45000 ticks give 0.5, where an
    // integer division would give 0.
    std::function<double(uint32_t)> from_ticks = [](uint32_t t) { return t / 90000.0; };
    // The upper limit stays inside the 32-bit tick field: 35555.5546875 seconds times 90000 is
    // 3199999921.875, stored as 3199999921.
    const RD seconds{{all, 0, 35555.5546875}};
    p.addArithFunc(s, "InitialDelay", rc.initial_removal_delay, to_ticks, from_ticks,
                   "Specifies the initial removal delay as specified in the HRD model, in "
                   "seconds.",
                   seconds);
    p.addNote(s, "InitialDelay",
              "Not used when RateCtrlMode = CONST_QP. The InitialDelay can't be greater than the "
              "max CPBSize value. Therefore, the max value above can be different.");
    p.addNote(s, "InitialDelay",
              "If you're not using a configuration file, uInitialRemDelay must be multiplied by "
              "90000");
    p.addSeeAlso(s, "InitialDelay", {s, "RateCtrlMode"});
    p.addArithFunc(s, "CPBSize", rc.cpb_size, to_ticks, from_ticks,
                   "Specifies the size of the Coded Picture Buffer as specified in the HRD model, "
                   "in seconds.",
                   seconds);
    p.addNote(s, "CPBSize",
              "Not used when RateCtrlMode = CONST_QP. The max value depends on multiple "
              "parameters configuration. Therefore, it can be different from the value written "
              "above.");
    p.addNote(s, "CPBSize",
              "If you're not using a configuration file, uCPBSize must be multiplied by 90000");
    p.addSeeAlso(s, "CPBSize", {s, "RateCtrlMode"});

    p.addArithOrEnum(s, "IPDelta", rc.ip_delta, qp_auto,
                     "IPDelta corresponds to the value we add to the QP of the frame I in order to "
                     "have the QP of the frame P",
                     R64{{all, 0, 51}});
    p.addNote(s, "IPDelta",
              "For example, if QP(I Frames) = 14; QP(P Frames) = 17. It means IPDelta = 3 => "
              "QP(P Frames) = QP(I Frames) + 3 = 17");
    p.addNote(s, "IPDelta", "If IPDelta is configured, PBDelta parameter must be configured too.");
    p.addSeeAlso(s, "IPDelta", {s, "PBDelta"});
    p.addArithOrEnum(s, "PBDelta", rc.pb_delta, qp_auto,
                     "PBDelta corresponds to the value we add to the QP of the frame P in order to "
                     "have the QP of the frame B",
                     R64{{all, 0, 51}});
    p.addNote(s, "PBDelta",
              "For example, if QP(B Frames) = 21; QP(P Frames) = 17. It means PBDelta = 4 => "
              "QP(B Frames) = QP(P Frames) + 4 = 21");
    p.addNote(s, "PBDelta", "If PBDelta is configured, IPDelta parameter must be configured too.");
    p.addSeeAlso(s, "PBDelta", {s, "IPDelta"});

    // This switch shares the rc.options word with EnableSkip and SCPrevention, each having its own
    // mask. Code that assigns the whole word would discard the other two settings.
    p.addFlag(s, "ScnChgResilience", rc.options, AL_RC_OPT_SCN_CHG_RES,
              "Enables a rate control feature allowing a more conservative behavior in order to "
              "improve the video quality on scene change. However, the overall quality can be "
              "decreased.",
              all);
    p.addNote(s, "ScnChgResilience",
              "When there is no scene change, the quality can be deteriorated");

    p.addBool(s, "UseGoldenRef", rc.use_golden_ref,
              "Activate the golden reference picture. Golden reference pictures are frames on "
              "which the encoder increases the quality.",
              all);
    p.addNote(s, "UseGoldenRef", "Available only if CONST_QP is selected as a RateCtrlMode");
    p.addSeeAlso(s, "UseGoldenRef", {s, "RateCtrlMode"});

    std::function<uint16_t(double)> to_psnr = [](double q) {
        const uint16_t v = static_cast<uint16_t>(cfg_truncate_real((q + 28) * 100));
        return static_cast<uint16_t>(v < 2800 ? 2800 : (v > 4800 ? 4800 : v));
    };
    // Undoes the offset of 28 and the scale of 100 used for the stored value: 4800 prints as 20.
    std::function<double(uint16_t)> from_psnr = [](uint16_t v) { return v / 100.0 - 28; };
    p.addArithFunc(s, "MaxQuality", rc.max_psnr, to_psnr, from_psnr,
                   "Specifies the maximum quality for the CAPPED_VBR rate control mode",
                   RD{{all, 20, 50}});

    // DISABLE and the number 0 store the same value, so a limit of zero bits cannot be expressed;
    // zero means that there is no limit.
    EnumTable no_limit;
    addEnumDescription(no_limit, "DISABLE", 0, "DISABLE to not constrain the picture size", all);
    const RU32 bits{{all, 0, 4294967295u}};
    p.add_entry(
        s, shortcut_entry("MaxPictureSizeInBits",
                          "Specifies a coarse picture size in bits that shouldn't be exceeded. "
                          "Available Values: <Arithmetic expression> or DISABLE to not constrain "
                          "the picture size",
                          rc.max_picture_size, no_limit, describe_ranges(bits),
                          [](Tokens& v) { return cfg_parse_arith<uint32_t>(v); }));
    const char* kFrame[3] = {"B", "P", "I"};
    const char* kBitsNames[3] = {"MaxPictureSizeInBits.B", "MaxPictureSizeInBits.P",
                                 "MaxPictureSizeInBits.I"};
    const char* kKbitsNames[3] = {"MaxPictureSize.B", "MaxPictureSize.P", "MaxPictureSize.I"};
    // Keys are registered in I, P, B order, which differs from the array order, hence the explicit
    // list of indices instead of a counting loop.
    for (int i : {AL_SLICE_I, AL_SLICE_P, AL_SLICE_B})
        p.addArithOrEnum(s, kBitsNames[i], rc.max_picture_size[i], no_limit,
                         std::string("Specifies a coarse size (in bits) for ") + kFrame[i] +
                             "-frame that shouldn't be exceeded",
                         bits);

    // Writes the same array as MaxPictureSizeInBits, only with another unit on the input side.
    // When both are given, the one parsed last decides.
    p.add_entry(
        s, shortcut_entry("MaxPictureSize",
                          "Specifies a coarse picture size in Kbits that shouldn't be exceeded. "
                          "Available Values: <Arithmetic expression> or DISABLE to not constrain "
                          "the picture size",
                          rc.max_picture_size, no_limit, describe_ranges(bits), [](Tokens& v) {
                              // The product is formed in 64 bits so that an excess is still
                              // visible to cfg_fit. 4294967 Kbits give 4294967000 bits and fit,
                              // while 5000000 Kbits give 5000000000, which a 32-bit product would
                              // have silently wrapped to 705032704.
                              return cfg_fit<uint32_t>(
                                  uint64_t{cfg_parse_arith<uint32_t>(v)} * 1000u, v);
                          }));
    // Refused like MaxPictureSize when the bits do not fit 32 bits, never wrapped.
    std::function<uint32_t(uint32_t)> from_kbits = [](uint32_t v) {
        return cfg_converted_fit<uint32_t>(int64_t{v} * 1000);
    };
    // Whole Kbits only: a size of 1500 bits, set through one of the keys in bits, shows as 1 here.
    // The stored value itself is not changed by printing.
    std::function<int64_t(uint32_t)> to_kbits = [](uint32_t v) { return v / 1000u; };
    for (int i : {AL_SLICE_I, AL_SLICE_P, AL_SLICE_B})
        p.addArithFuncOrEnum(s, kKbitsNames[i], rc.max_picture_size[i], from_kbits, to_kbits,
                             no_limit,
                             std::string("Specifies a coarse size (in Kbits) for ") + kFrame[i] +
                                 "-frame that shouldn't be exceeded",
                             bits);

    p.addFlag(s, "EnableSkip", rc.options, AL_RC_OPT_ENABLE_SKIP,
              "Allows the rate control to replace some frame by a skipped frame when the target "
              "bitrate can not be reached.",
              all);
    p.addFlag(s, "SCPrevention", rc.options, AL_RC_OPT_SC_PREVENTION,
              "Enable Scene Change Prevention. Limits the QP diminution to be able to keep "
              "encode efficiency in case of a scene change.",
              all);
    p.addNote(s, "SCPrevention", "When there is no scene change, the quality can be deteriorated");
    p.addArith(s, "MaxConsecutiveSkip", rc.max_consecutive_skip,
               "Maximum consecutive skip pictures allowed", R64{{all, 0, 4294967295LL}});
}
