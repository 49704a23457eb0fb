// [RUN] keys; [TRACE] and [HARDWARE] hold none.
#include "mediacore/encoder/config/cfg_populate.h"

// Binds the [RUN] keys, which steer a run of the encoder application rather than the stream
// format: model or hardware, the range of frames, pacing, and the files for bitrate and
// statistics. The values land in fields of cfg itself, not in cfg.settings. UseBoard is built by
// hand because it turns a boolean word into a device constant; its entry holds a pointer into cfg,
// which must stay alive as long as the entry is used.
void populateRunSection(ConfigParser& p, ConfigFile& cfg) {
    const CodecList all = codec_list_all();
    using R64 = std::vector<ArithInfo<int64_t>>;

    EnumTable board;
    addEnumDescription(board, "DISABLE", 0, "Uses the reference model", all);
    addEnumDescription(board, "ENABLE", 1, "Uses the actual hardware", all);
    {
        SettingEntry e;
        e.name = "UseBoard";
        e.help =
            "Specifies if we are using the reference model (DISABLE) or the actual hardware "
            "(ENABLE)";
        e.kinds = {VK_STRING};
        // The board table only feeds the help text. Parsing uses the table from cfg_bool_words, so
        // a change to the names listed here does not change what is accepted.
        e.descriptions = describe_enum_values(board);
        int32_t* mode = &cfg.device_mode;
        const EnumTable words = cfg_bool_words(all);
        e.parse = [mode, words](Tokens& v) {
            *mode = cfg_parse_integer(v, words) ? kDeviceHardware : kDeviceReferenceModel;
        };
        // Every value other than kDeviceHardware prints as DISABLE, including one that was never
        // set through this key.
        e.print = [mode]() { return std::string(*mode == kDeviceHardware ? "ENABLE" : "DISABLE"); };
        p.add_entry(RUN, std::move(e));
    }

    p.addBool(RUN, "Loop", cfg.loop,
              "Specifies if it should loop back to the beginning of YUV input stream when it "
              "reaches the end of the file",
              all);

    // ALL is the largest signed 32-bit number, so it works as an ordinary count that no test for a
    // special value has to know about. Writing 2147483647 stores the same thing.
    EnumTable every;
    addEnumDescription(every, "ALL", 2147483647,
                       "Encode all frames, to reach the end of the YUV input stream", all);
    p.addArithOrEnum(RUN, "MaxPicture", cfg.max_picture, every, "Number of frame to encode",
                     R64{{all, 1, 2147483647}});
    p.addNote(RUN, "MaxPicture",
              "ALL should not be used with Loop = TRUE, otherwise the encoder will never end");
    // The two keys are linked because Loop restarts the input at its end, which removes the
    // natural stop that ALL relies on.
    p.addSeeAlso(RUN, "MaxPicture", {RUN, "Loop"});

    p.addArith(RUN, "FirstPicture", cfg.first_picture, "Specifies the first frame to encode",
               R64{{all, 0, 2147483647}});
    p.addNote(RUN, "FirstPicture",
              "Allowed values: integer value between 0 and the number of pictures in the input "
              "YUV file.");

    p.addArith(RUN, "ScnChgLookAhead", cfg.scn_chg_look_ahead,
               "When CmdFile is used with defined Scene change position, this parameter "
               "specifies how many frame in advance, the notification should be send to the "
               "encoder.",
               R64{{all, 1, 1000}});
    p.addNote(RUN, "ScnChgLookAhead", "Allowed values: integer value between 0 and Gop.Length.");
    p.addSeeAlso(RUN, "ScnChgLookAhead", {INPUT, "CmdFile"});
    p.addSeeAlso(RUN, "ScnChgLookAhead", {GOP, "Gop.Length"});

    // DISABLE equals an interval of 0 milliseconds, so name and number are interchangeable.
    EnumTable no_sleep;
    addEnumDescription(no_sleep, "DISABLE", 0, "No delay between frame processing.", all);
    p.addArithOrEnum(RUN, "InputSleep", cfg.input_sleep, no_sleep,
                     "Adds the specified interval (in milliseconds) between frame processing",
                     R64{{all, 0, 2147483647}});

    p.addPath(RUN, "BitrateFile", cfg.bitrate_file,
              "The generated stream size for each picture and bitrate information will be "
              "written to this file",
              all);
    // Given in bytes, unlike the bit rate and picture size keys of the rate control section.
    p.addArith(RUN, "ForceStreamBufSize", cfg.force_stream_buf_size,
               "Force the Output bitstreram Size (in bytes)", R64{{all, 0, 2147483647}});

    // These modes choose what is collected, while RateCtrlStats.Path below chooses where the files
    // go; the path matters only when a mode is set.
    EnumTable stats;
    addEnumDescription(stats, "STATS", AL_RATECTRL_STAT_MODE_STATS,
                       "Basic rate control statistics for each frame (NumBytes, MinQP, MaxQP, "
                       "NumSkip, NumIntra, NumMV0:NumMV1 - the number of 8x8 blocks in AVC or "
                       "16x16 blocks in HEVC that have a motion vector on L0:L1), printed to the "
                       "file rate_ctrl_stats.txt",
                       all);
    addEnumDescription(stats, "MOTION_VECTORS", AL_RATECTRL_STAT_MODE_MOTION_VECTORS,
                       "Append used Motion Vectors to the stream buffers. For each frame motion "
                       "vectors are written to motion_vectors.bin file.",
                       all);
    p.addEnum(RUN, "RateCtrlStats", cfg.rate_ctrl_stats, stats,
              "Selects the rate control statistics to embed with stream buffers.");
    p.addSeeAlso(RUN, "RateCtrlStats", {RUN, "RateCtrlStats.Path"});
    p.addPath(RUN, "RateCtrlStats.Path", cfg.rate_ctrl_stats_path,
              "If RateCtrlStats enum is set, specifys a path where the statistics files should be "
              "written",
              all);
    p.addSeeAlso(RUN, "RateCtrlStats.Path", {RUN, "RateCtrlStats"});
}
