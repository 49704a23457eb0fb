// Feeds datagrams (each behind a 2-byte big-endian length) into three RTP depacketizers, read as
// H.264, as H.265 and by their payload type, popping every finished frame and the parameter sets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "mediacore/outputs/rtp/rtp_depacketizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    RtpDepacketizer h264, h265, by_type;
    size_t pos = 0;
    while (pos + 2 <= size) {
        const size_t length = (size_t{data[pos]} << 8) | data[pos + 1];
        pos += 2;
        const size_t n = length < size - pos ? length : size - pos;
        const uint8_t* packet = data + pos;
        pos += n;
        h264.InputPacketAs(packet, static_cast<int>(n), 0);
        h265.InputPacketAs(packet, static_cast<int>(n), 1);
        by_type.InputPacket(packet, static_cast<int>(n));
        for (RtpDepacketizer* d : {&h264, &h265, &by_type}) {
            std::shared_ptr<PacketData> frame;
            while (d->PopFrame(frame) == 0) {
                if (frame->length > 0) {
                    volatile uint8_t sink = frame->data[frame->length - 1];
                    (void)sink;
                }
            }
            std::shared_ptr<PacketData> block;
            d->GetParameterSets(block);
        }
    }
    return 0;
}
