// The kernel's sound-card text files as the USB microphone capture and the device discovery read
// them: any text gives sane values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mediacore/audio/discovery/stream_file.h"
#include "mediacore/inputs/uac/uac_audio_ctrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const UacCardFormat f = uac_audio_format_of(text);
    if (f.channels <= 0 || f.rate <= 0 || f.rate > 1000000 || f.channels > 1000000) abort();
    AudioDeviceRecord record;
    audio_stream_parse(text, &record);
    if (record.channels <= 0 || record.rate <= 0 || (record.format != 0 && record.format != -1))
        abort();
    if (size > 0 && audio_card_alsa_name(char(data[0])).size() > 6) abort();
    return 0;
}
