#include "panelui/engine/record_disk_watch.h"

#include <cstdio>

#include "panelui/devices/key_leds.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/engine/output_session.h"

namespace {
bool g_polled = false;
uint32_t g_seen_changes = 0;
}  // namespace

void record_disk_check_poll() {
    const uint32_t changes = disk_status_changes();
    const bool changed = g_polled && changes != g_seen_changes;
    g_polled = true;
    g_seen_changes = changes;
    if (changed) Live_RecordDiskStatusCheck();
}

void Live_RecordDiskStatusCheck() {
    const int disk = disk_valid(0);
    std::printf("Live_RecordDiskStatusCheck -- udisk_status =%d,rec_en=%d\r\n", disk,
                record_blink_lit() ? 18 : static_cast<int>(record_state_get()));
    // One stop request for a recording that runs; the recording state follows the engine's
    // answer later. A start under way is left to its confirmation.
    if (record_state_get() != IndicatorState::Off) {
        if (record_state_get() == IndicatorState::On && output_session_disk_check_stops())
            output_session_record(false);
        return;
    }
    key_led_set_send(1, kRecordKeyLed, disk ? kLedColourOff : kLedColourIdle);
}
