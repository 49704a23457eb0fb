// Stand-in for USB audio until it is in place: it starts nothing and says so.
#include "mediacore/audio/uac_audio_ctrl.h"
#include "mediacore/runtime/logger.h"

uac_audio_ctrl* uac_audio_ctrl::instance() {
    static uac_audio_ctrl* const object = new uac_audio_ctrl();
    return object;
}

int uac_audio_ctrl::start() {
    LOG_I("uac_audio_ctrl::start: USB audio not yet available, no thread started");
    return -1;
}
