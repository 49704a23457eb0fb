// Frame checks and SEI dumps of the decoder application: the output-type filter in front of a
// sink, the per-picture plane CRC file, and the text form of one SEI message.
//
// Sinks are called from one thread at a time (see frame_sink.h). The CRC table is built once per
// process, safely when two channels start together.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "mediacore/encoder/frame_sink.h"

// Passes a picture on when its output type (1 when it carries none) equals the filter's.
class SinkFilter : public IFrameSink {
  public:
    SinkFilter(int output_type, std::unique_ptr<IFrameSink> sink)
        : outputType(output_type), sink(std::move(sink)) {}
    void ProcessFrame(AL_TBuffer* buffer) override;

    int32_t outputType;
    std::unique_ptr<IFrameSink> sink;
};

// One line per picture: the CRCs of the Y, U and V planes ("%08X : %08X : %08X").
class CSCrcCalculator : public IFrameSink {
  public:
    static std::unique_ptr<CSCrcCalculator> Create(const std::string& file_name);
    void ProcessFrame(AL_TBuffer* buffer) override;

  private:
    std::ofstream file_;
};

// CRC-32/MPEG-2 style (polynomial 0x04C11DB7, initial 0xFFFFFFFF, MSB first, no inversion) over
// samples of `bits` bits (8 for 8-bit pictures, else the symbol width of 16-bit samples).
uint32_t plane_crc(const uint8_t* plane, int width, int height, int pitch, int bit_depth);

// One SEI message in the dump's text form; picture number -1: no "Num Frame" line.
void DumpSei(bool prefix, int payload_type, const uint8_t* payload, int payload_size,
             std::ostream& out, int picture_number);
