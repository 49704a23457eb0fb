// Filling the input and output format slots of UserSetting from a format id.
#include <cstring>

#include "panelui/runtime/user_setting.h"
#include "panelui/video/video_format.h"

namespace {
constexpr uint32_t kSlotTransitionMs = 1000;
constexpr uint8_t kOutputSlotTail[8] = {0x00, 0x00, 0x00, 0xD0, 0x00, 0xD0, 0x00, 0xD0};

uint8_t polarity_bits(int id) {
    return static_cast<uint8_t>(video_format_hsync_polarity(id) |
                                (video_format_vsync_polarity(id) << 1));
}
}  // namespace

void input_format_slot_fill(int input, int id) {
    if (input < 0 || input >= kVideoInputs) return;
    UserSetting* s = settings_get();
    InputFormatSlot& slot = s->inputs[input];
    s->input_flags[input] = 1;
    slot.status_c = 0;
    slot.byte_19 = 0;
    slot.format_id = static_cast<uint8_t>(id);
    slot.polarity = polarity_bits(id);
    slot.width = static_cast<uint16_t>(video_format_width(id));
    slot.height = static_cast<uint16_t>(video_format_field_height(id));
    slot.htotal = static_cast<uint16_t>(video_format_htotal(id));
    slot.vtotal = static_cast<uint16_t>(video_format_vtotal(id));
    slot.hstart = static_cast<uint16_t>(video_format_hstart(id));
    slot.vstart = static_cast<uint16_t>(video_format_vstart(id) - 1);
    slot.hsync = static_cast<uint16_t>(video_format_hsync(id));
    slot.vsync = static_cast<uint16_t>(video_format_vsync(id));
    slot.rate = static_cast<uint8_t>(video_format_rate(id));
    slot.status_d = 0;
}

void output_timing_slot_fill(int output, int id) {
    if (output < 0 || output >= kOutputs) return;
    OutputTimingSlot& slot = settings_get()->outputs[output];
    slot.format_id = static_cast<uint8_t>(id);
    slot.polarity = polarity_bits(id);
    slot.width = static_cast<uint16_t>(video_format_width(id));
    slot.height = static_cast<uint16_t>(video_format_height(id));
    slot.htotal = static_cast<uint16_t>(video_format_htotal(id));
    slot.vtotal = static_cast<uint16_t>(video_format_vtotal(id));
    slot.hstart = static_cast<uint16_t>(video_format_hstart(id));
    slot.vstart = static_cast<uint16_t>(video_format_vstart(id));
    slot.hsync = static_cast<uint16_t>(video_format_hsync(id));
    slot.vsync = static_cast<uint16_t>(video_format_vsync(id));
    slot.byte_18 = 0;
    // Output 0's transition time is the user's and the mixer was told it: a format change keeps
    // it. Only an unset one (or one the 16-bit command could not have carried) gets the default.
    const bool user_time = output == 0 && slot.transition_ms != 0 && slot.transition_ms <= 0xFFFF;
    if (!user_time) slot.transition_ms = kSlotTransitionMs;
    std::memcpy(slot.tail_28, kOutputSlotTail, sizeof slot.tail_28);
    slot.valid = 1;
}
