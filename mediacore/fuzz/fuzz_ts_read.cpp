// Feeds 188-byte packets through the transport stream readers: packet, adaptation field, PES
// header (for each stream type our writers use) and, from the payload, PAT and PMT.
#include <cstddef>
#include <cstdint>

#include "mediacore/outputs/ts/ts_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kStreamTypes[] = {15, 27, 36};
    for (size_t off = 0; off + 188 <= size || (off == 0 && size > 0); off += 188) {
        TsPacket packet;
        if (TsReadPacket(data + off, size - off, &packet) != 0) break;
        TsAdaptationField af;
        TsReadAdaptationField(packet.adaptation, packet.adaptation_length, &af);
        for (int type : kStreamTypes) {
            TsPesHeader pes;
            if (TsReadPesHeader(packet, type, &pes) == 0 && pes.data_length) {
                volatile uint8_t sink = pes.data[pes.data_length - 1];
                (void)sink;
            }
        }
        TsPat pat;
        TsReadPat(packet.payload, packet.payload_length, &pat);
        TsPmt pmt;
        TsReadPmt(packet.payload, packet.payload_length, &pmt);
    }
    // Sections straight from the input too, not only from inside a packet.
    TsPat pat;
    TsReadPat(data, size, &pat);
    TsPmt pmt;
    TsReadPmt(data, size, &pmt);
    return 0;
}
