// Stand-in for the decoder application until it is in place: its input feeder takes the channel's
// packets and frees them, so producers and stops behave as with the real decoder; no picture
// reaches the logic.
#include <cstdlib>
#include <cstring>

#include "mediacore/decoder/decoder_ctrl.h"
#include "mediacore/decoder/decoder_main.h"
#include "mediacore/runtime/logger.h"

namespace {

int channel_of(int argc, char** argv) {
    for (int i = 0; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--chID") == 0) return std::atoi(argv[i + 1]);
    return -1;
}

}  // namespace

int decoder_main(int argc, char** argv) {
    const int index = channel_of(argc, argv);
    if (index != 0 && index != 1) return 1;
    LOG_I("decoder_main index:%d: decoder not yet available, packets are dropped", index);
    DecoderCtrl& ctrl = *DecoderCtrl::instance();
    ctrl.SetConsumerReady(index);
    while (ctrl.Allocated(index)) {
        DecodePacket* packet = ctrl.PopData(index);
        if (packet) ReleasePacket(&packet);
    }
    return 0;
}
