// The encoder settings file of an encode channel: "/tmp/encode_<video id>.cfg" (below the device
// root), 32 lines in the encoder settings language of which only the size, frame rate and bit rate
// vary. The channel's thread writes it before each run of the encoder application, which reads it
// through "-cfg".
#pragma once

#include <string>

struct vcu_config_data {
    int videoid = 0;
    int width = 0;
    int height = 0;
    std::string Format = "NV12";
    std::string RateCtrlMode = "CBR";
    int FrameRate = 0;
    int BitRate = 0;  // Kbits/s
    int MaxBitRate = 0;
    int SliceQP = 30;
    double CPBSize = 1.0;
    double InitialDelay = 1.0;
    std::string GopCtrlMode = "DEFAULT_GOP";
    std::string GopLength = "60";
    std::string GopNumB = "0";
    std::string GopFreqIDR = "60";
    std::string Profile = "AVC_HIGH";
    int Level = 5;
    std::string ChromaMode = "CHROMA_4_2_0";
    int BitDepth = 8;
    int NumSlices = 4;
    std::string QPCtrlMode = "UNIFORM_QP";
    std::string ScalingList = "FLAT";
    std::string EntropyMode = "MODE_CABAC";
    std::string LoopFilter = "ENABLE";
    std::string Loop = "TRUE";
    int FirstPicture = 0;
};

// The device path of a video id's settings file.
std::string vcu_config_file_name(int videoid);

// The file's text for a record.
std::string vcu_config_text(const vcu_config_data& data);

// Fills the record for a channel (the rest fixed) and writes its file; true when written.
bool vcu_config_data_init(int videoid, int width, int height, int fps, int bitrate);

// Writes the record's file whole: a temporary file beside it (never following a link planted
// under either name), synced and renamed over the name, so the old text never survives in part.
// A failure is logged and leaves the old file; the channel's next run then retries.
bool vcu_config_write_file(const vcu_config_data& data);
