// [GOP] keys.
#include "mediacore/encoder/config/cfg_populate.h"

// Each key is registered first, then its notes and links are attached under the same section and
// key name, so renaming a key means changing those calls as well. The codec lists state which
// codecs a key, a range or a value name is for; `avc` narrows only Gop.WriteAVCHeaderSVC and the
// GDR_VERTICAL name, the rest use `all`.
void populateGopSection(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    const CodecList avc = codec_list_of_one(AVC);
    // The keys below are bound to the fields of this structure by reference, so parsed values go
    // straight into the channel settings.
    AL_TGopParam& gop = cfg.settings.chan.gop;
    using R = std::vector<ArithInfo<int64_t>>;

    // The names are what a settings text holds; the AL_GOP_MODE constants are what gop.mode
    // stores. A new mode needs an entry here to have a name in the settings language.
    EnumTable modes;
    addEnumDescription(modes, "DEFAULT_GOP", AL_GOP_MODE_DEFAULT,
                       "Basic Group Of Pictures settings.", all);
    addEnumDescription(modes, "LOW_DELAY_P", AL_GOP_MODE_LOW_DELAY_P,
                       "Group Of Pictures pattern with a single I-picture at the beginning "
                       "followed with P-pictures only. Each P-picture uses the previous picture "
                       "as reference.",
                       all);
    addEnumDescription(modes, "LOW_DELAY_B", AL_GOP_MODE_LOW_DELAY_B,
                       "Group Of Pictures pattern with a single I-picture at the beginning "
                       "followed with B-pictures only. Each B-picture use the previous picture as "
                       "first reference; the second reference depends on the [GOP]Gop.Length "
                       "parameter.",
                       all);
    addEnumDescription(modes, "PYRAMIDAL_GOP", AL_GOP_MODE_PYRAMIDAL,
                       "Advanced Group Of Pictures pattern with hierarchical B-pictures. The size "
                       "of the hierarchy depends on the [GOP]Gop.NumB parameter.",
                       all);
    addEnumDescription(modes, "DEFAULT_GOP_B", AL_GOP_MODE_DEFAULT_B,
                       "Basic Group Of Pictures settings, includes only B-pictures.", all);
    addEnumDescription(modes, "PYRAMIDAL_GOP_B", AL_GOP_MODE_PYRAMIDAL_B,
                       "Advanced Group Of Pictures pattern width hierarchical B-pictures, "
                       "includes only B-pictures.",
                       all);
    addEnumDescription(modes, "ADAPTIVE_GOP", AL_GOP_MODE_ADAPTIVE,
                       "Advanced Group Of Pictures pattern with an adaptive number of consecutive "
                       "B-pictures to dynamically fit stream's characteristics.",
                       all);
    p.addEnum(GOP, "GopCtrlMode", gop.mode, modes,
              "Specifies the Group Of Pictures configuration mode.");

    // One range, 0 to 1000, is registered for every mode. The tighter limits of particular modes
    // are given only as text in the notes that follow.
    p.addArith(GOP, "Gop.Length", gop.length,
               std::string("Group Of Pictures length in frames including the I picture. ") +
                   "Used only when GopCtrlMode is set to DEFAULT_GOP or PYRAMIDAL_GOP or "
                   "LOW_DELAY_B. " +
                   "Should be set to 0 for Intra only.",
               R{{all, 0, 1000}});
    // With Gop.NumB at 3 the equation gives lengths of 4, 8, 12 and so on.
    p.addNote(GOP, "Gop.Length",
              "When [GOP]GopCtrlMode is PYRAMIDAL_GOP, the [GOP]Gop.Length shall be set to a "
              "value matching the following equation: `Gop.Length = N x (Gop.NumB + 1)` with N "
              ">= 1)");
    p.addNote(GOP, "Gop.Length",
              "When [GOP]GopCtrlMode is LOW_DELAY_B, the [GOP]Gop.Length is used to determine the "
              "second reference for the B-pictures. Gop.Length shall be in range 1 to 4.");

    // Gives names to two special numbers of a key that otherwise takes a plain frame count.
    EnumTable idr;
    // The table holds signed values, so this one is stored as -1. cfg_enum_name_of compares 32-bit
    // unsigned and 64-bit targets through their low 32 bits, which lets 4294967295 still match
    // DISABLE.
    addEnumDescription(idr, "DISABLE", static_cast<int>(0xFFFFFFFFu), "Disable IDR insertion", all);
    addEnumDescription(idr, "SC_ONLY", 0x7FFFFFFF, "Intra Decoding Refresh on Scene Change only",
                       all);
    // The range includes both named values: its upper end, 4294967295, is the bit pattern of
    // DISABLE, and SC_ONLY is 2147483647. Writing either number therefore means the same as
    // writing its name. The LL suffix fits the 64-bit bounds, as the number is too large for a
    // signed 32-bit integer.
    p.addArithOrEnum(GOP, "Gop.FreqIDR", gop.freq_idr, idr,
                     "Specifies the minimum number of frames between two IDR pictures. IDR "
                     "insertion depends on the position of the GOP boundary",
                     R{{all, 0, 4294967295LL}});

    // This is only the switch of the feature; the refresh period is the separate key Gop.FreqLT
    // below.
    p.addBool(GOP, "Gop.EnableLT", gop.enable_lt,
              "Enables the Long Term Reference Picture (LTRP) feature", all);
    p.addNote(GOP, "Gop.EnableLT", "Must be set to TRUE when using LTRP feature in CmdFile.");
    p.addSeeAlso(GOP, "Gop.EnableLT", {INPUT, "CmdFile"});
    p.addSeeAlso(GOP, "Gop.EnableLT", {INPUT, "Format"});

    // Unlike Gop.FreqIDR this key has no value names, so it is registered as a plain number over
    // the full unsigned 32-bit range.
    p.addArith(GOP, "Gop.FreqLT", gop.freq_lt,
               "Specifies the Long Term reference picture refresh frequency in number of frames",
               R{{all, 0, 4294967295LL}});

    p.addArith(GOP, "Gop.NumB", gop.num_b,
               "Maximum number of consecutive B frames in a Group Of Pictures. Used only when "
               "GopCtrlMode is set to DEFAULT_GOP, ADAPTIVE_GOP or PYRAMIDAL_GOP.",
               R{{all, 0, 4}});
    p.addNote(GOP, "Gop.NumB",
              "When [GOP]GopCtrlMode != DEFAULT_GOP and/or [SETTINGS]VideoMode != PROGRESSIVE, "
              "[GOP]Gop.NumB may go up to " +
                  std::to_string(30) +
                  ".When GopCtrlMode is set to DEFAULT_GOP, Gop.NumB shall be in range 0 to 2. "
                  "When GopCtrlMode is set to PYRAMIDAL_GOP, Gop.NumB shall be 3, 5 or 7");
    p.addNote(GOP, "Gop.NumB",
              "Typical values are 0 to 2. More consecutive B pictures need more frame buffers "
              "for the source pictures, increase the latency of the encoder and the decoder, "
              "and can lower the quality because P pictures are far from their references.");
    p.addSeeAlso(GOP, "Gop.NumB", {GOP, "GopCtrlMode"});
    p.addSeeAlso(GOP, "Gop.NumB", {SETTINGS, "VideoMode"});

    // A single range serves the elements of the array. The values are offsets, so negative ones
    // are valid down to -51.
    p.addArray(GOP, "Gop.TempDQP", gop.temp_dqp,
               "Specifies a deltaQP for pictures with temporal id 1 to 4", R{{all, -51, 51}});

    // Registered for AVC alone, because the header extension it controls belongs to that standard.
    p.addBool(GOP, "Gop.WriteAVCHeaderSVC", gop.write_avc_header_svc,
              "The AVC scalable video coding extension (Annex G) defines the NAL unit header "
              "extension nal_unit_header_svc_extension. When temporal scalability is used, this "
              "parameter specifies whether this header is written (default) or not.",
              avc);
    p.addNote(GOP, "Gop.WriteAVCHeaderSVC",
              "Temporal Scalability is also used with the Pyramidal Gop.");
    p.addSeeAlso(GOP, "Gop.WriteAVCHeaderSVC", {GOP, "GopCtrlMode"});

    // Two names may share one value, as DISABLE and GDR_OFF do here; addEnumDescription refuses
    // only the reverse, one name with two values.
    EnumTable gdr;
    addEnumDescription(gdr, "GDR_HORIZONTAL", AL_GDR_HORIZONTAL,
                       "Gradual Decoding Refresh using a horizontal intra bar moving from top to "
                       "bottom",
                       all);
    // The vertical bar is listed for AVC only, while the horizontal one is listed for all codecs.
    addEnumDescription(gdr, "GDR_VERTICAL", AL_GDR_VERTICAL,
                       "Gradual Decoding Refresh using a vertical intra bar moving from left to "
                       "right",
                       avc);
    // cfg_print_enum_value returns the first name in name order that is not marked deprecated, so
    // AL_GDR_OFF is shown as DISABLE and not as GDR_OFF. Both spellings stay in the table for
    // input.
    addEnumDescription(gdr, "DISABLE", AL_GDR_OFF, "Disable Gradual Decoding Refresh", all);
    addEnumDescription(gdr, "GDR_OFF", AL_GDR_OFF, "Disable Gradual Decoding Refresh", all);
    p.addEnum(GOP, "Gop.GdrMode", gop.gdr_mode, gdr,
              "When GopCtrlMode is LOW_DELAY_{P,B}, this parameter allows to enable Gradual "
              "Decoder Refresh scheme. This scheme uses a moving vertical or horizontal "
              "intra-encoded line to refresh the bitstream, instead of using standard full-intra "
              "frames. Goal is to smooth the bandwidth peaks in the bitstream.");
    p.addNote(GOP, "Gop.GdrMode",
              "When using GDR, you must specify the refresh frequency using Gop.FreqRP setting.");
    p.addNote(GOP, "Gop.GdrMode",
              "Depending on the codec, GDR might not be compatible with "
              "loop-filtering.");
    p.addNote(GOP, "Gop.GdrMode",
              "Depending on the codec, using GDR can add Recovering Point SEIs in the bitstream.");
    p.addSeeAlso(GOP, "Gop.GdrMode", {GOP, "GopCtrlMode"});
    // A link may name a key that is not registered yet: Gop.FreqRP follows below, and the SETTINGS
    // keys are added by a later step of cfg_populate_all.
    p.addSeeAlso(GOP, "Gop.GdrMode", {GOP, "Gop.FreqRP"});
    p.addSeeAlso(GOP, "Gop.GdrMode", {SETTINGS, "EnableSEI"});
    p.addSeeAlso(GOP, "Gop.GdrMode", {SETTINGS, "LoopFilter"});

    // Zero is inside the range, so the need for a refresh period with GDR is stated only in the
    // help and in the note on Gop.GdrMode; nothing in this function ties the two values together.
    p.addArith(GOP, "Gop.FreqRP", gop.freq_rp,
               "Specifies the minimum number of frames between two recovery points. Must be used "
               "with GDR, where it defines how many frames we have between two intra-line sweep "
               "starts.",
               R{{all, 0, 4294967295LL}});
    // Completes the pair of links, as Gop.GdrMode already points here.
    p.addSeeAlso(GOP, "Gop.FreqRP", {GOP, "Gop.GdrMode"});
}
