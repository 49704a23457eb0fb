// The media engine's answers: any bytes as the text of a set's answer or a query's reply parse or
// are refused without harm, and a parsed answer reaches the record and stream sessions safely.
#include <cstddef>
#include <cstdint>
#include <string>

#include "panelui/engine/engine_replies.h"
#include "panelui/engine/output_session.h"
#include "panelui/engine/stream_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    if (const auto ack = engine_ack_parse(text, size)) {
        const uint8_t serial = static_cast<uint8_t>(size);
        output_session_record_answer(serial, ack->code);
        output_session_record_config_answer(serial, ack->code, ack->msg);
        stream_session_answer(StreamSwitch::Push, serial, ack->code);
        stream_session_answer(StreamSwitch::Ndi, serial, ack->code);
    }
    engine_record_state_parse(text, size);
    engine_record_success_parse(text, size);
    engine_push_state_parse(text, size);
    stream_session_engine_reported();
    engine_ndi_state_parse(text, size);
    engine_video_cfg_parse(text, size);
    engine_status_parse(text, size);
    return 0;
}
