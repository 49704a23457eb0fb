// Two-pass encoding: the first pass writes one log line per encoded picture ("<size> <intra %>"),
// in blocks of up to 1000; the second pass reads the log in the same blocks, analyses each block
// (scene cuts, I/P size ratios, complexity and buffer target levels) and fills every source
// picture's look-ahead record before the picture is encoded.
//
// The encoder sink owns one manager. Pass 1: `AddFrame` and `WriteLog` run on the kit's status
// thread (end of encoding, end of stream). Pass 2: `FillFrame` runs on the encode thread. The two
// sides never share a pass, so nothing is locked. The log file is opened at the first write or
// read and closed with the manager; records not yet written when it is destroyed are dropped.
// Failures are std::runtime_error; every division by zero in the analysis gives 0.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "mediacore/encoder/config/config_file.h"
#include "platform/vcu/kit_meta.h"

constexpr int kTwoPassSequenceSizeMax = 1000;

class TwoPassManager {
  public:
    // Levels in milliseconds; `frameRate` in whole pictures per second.
    TwoPassManager(std::string logFile, int pass, int gopLength, int cpbLevel, int initialLevel,
                   int frameRate);
    // The manager a channel's settings ask for (pass, log file, GOP length, CPB and initial delay
    // from 90 kHz units, the input frame rate or else the rate control's).
    static TwoPassManager FromConfig(const ConfigFile& cfg);
    ~TwoPassManager() = default;
    TwoPassManager(TwoPassManager&&) = default;

    int Pass() const { return pass_; }

    void OpenLogFile();
    void CloseLogFile();

    // Pass 1: keeps a copy of the picture's record; writes the block at 1000 records.
    void AddFrame(const AL_TLookAheadMetaData* record);
    // Pass 1: appends a record of this size and zone-0 intra share (as read back from a log).
    void AddFrame(int32_t pictureSize, int8_t intraPercent);
    // Pass 1: writes the records kept so far (also at the end of the stream).
    void WriteLog();

    // Pass 2: fills the picture's record from the log; answers the new read index.
    int FillFrame(AL_TLookAheadMetaData* record);

    // For tests and tools.
    const std::vector<AL_TLookAheadMetaData>& Batch() const { return batch_; }

  private:
    void ReadBatch();
    void AnalyseBatch();
    void ComputeTwoPassValues();

    int pass_;
    std::string logFile_;
    std::ofstream out_;
    std::ifstream in_;
    bool inFailed_ = false;  // a line too long: no further block can be read
    std::vector<AL_TLookAheadMetaData> batch_;
    int readIndex_ = 0;
    int gopLength_;
    int cpbLevel_;
    int initialLevel_;
    int frameRate_;
};

// The analysis steps of one block, for the second pass and its tests.
void AnalyseTwoPassBatch(std::vector<AL_TLookAheadMetaData>& batch, int gopLength, int cpbLevel,
                         int initialLevel, int frameRate);
