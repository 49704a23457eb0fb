// The bandwidth check: keeps the seven record channels within the encoder's 4 units.
#include <cstdio>

#include "panelui/engine/board_status.h"
#include "panelui/gui/pages/page_record_config.h"
#include "panelui/gui/pages/page_record_config_fit.h"
#include "panelui/gui/pages/page_record_config_state.h"
#include "panelui/mixer/views_layers.h"
#include "panelui/runtime/user_setting.h"

namespace {

// Goes through int, so the result compares directly with what record_config_fit returns.
RecordFit entry_of(const EncodeChannelConfig& c) {
    return {static_cast<int>(c.format_id), c.width, c.height, c.rate};
}

// The enable flag is left alone, so fitting or refreshing an entry does not switch its channel on
// or off. Sizes are narrowed to 16 bits and the rate to 8.
void entry_write(EncodeChannelConfig& c, const RecordFit& f) {
    c.format_id = static_cast<uint32_t>(f.format);
    c.width = static_cast<uint16_t>(f.width);
    c.height = static_cast<uint16_t>(f.height);
    c.rate = static_cast<uint8_t>(f.rate);
}

void fit_to(int ch, int level) {
    entry_write(record_config_channels()[ch], record_config_fit(ch, level));
}

// Refreshing an input's format: it stays when it is what the signal gives at level 2, else it
// becomes the level-1 fit.
void refresh(int ch) {
    // Level 2 is compared first so that an input already on its 2-unit picture keeps it. An entry
    // that matches neither fit, such as one left from an earlier signal, is overwritten.
    EncodeChannelConfig& c = record_config_channels()[ch];
    if (entry_of(c) == record_config_fit(ch, 2)) return;
    const RecordFit low = record_config_fit(ch, 1);
    if (!(entry_of(c) == low)) entry_write(c, low);
}

void drop(int ch) {
    record_config_channels()[ch].enabled = 0;
    fit_to(ch, 1);
    record_config_state().allowed[ch] = 0;
}

}  // namespace

// Channel 0 has no input behind it and would index input -1, so PGM must not come here. The check
// guards this with ch != 0 or by starting its loops at 1.
RecordFit record_config_fit(int ch, int level) {
    const int input = ch - 1;
    const RecordFit f =
        record_fit_signal(input_format_id_get(input), input_width_get(input),
                          input_height_get(input), input_frame_rate_get(input), level);
    std::printf("get input format[%d]=%d,w=%d,h=%d,v=%d\r\n", ch, 0, f.width, f.height, f.rate);
    return f;
}

int record_config_units(int ch) {
    const EncodeChannelConfig& c = record_config_channels()[ch];
    return record_format_units(static_cast<int>(c.format_id), c.width, c.height, c.rate);
}

int record_config_units_spent(int ch) {
    // An input switched off records nothing, so it costs nothing; PGM always counts.
    if (ch != 0 && record_config_channels()[ch].enabled == 0) return 0;
    return record_config_units(ch);
}

void page_record_config_check_bandwidth(int ch) {
    if (ch < 0 || ch >= kRecordConfigChannels) return;
    EncodeChannelConfig* chans = record_config_channels();
    RecordConfigState& st = record_config_state();
    int used = record_config_units_spent(ch);
    // PGM is paid first and an input gets what it leaves: with PGM on format 74 (2 units), free
    // starts at 2 for IN 1.
    int free = ch == 0 ? kRecordBandwidthUnits : kRecordBandwidthUnits - record_config_units(0);
    std::printf("page_record_config_check_bandwidth[%d],usedv=%d,free=%d\r\n", ch, used, free);

    const bool on = ch == 0 || chans[ch].enabled != 0;
    if (on && ch != 0) {
        // The refresh may change the format and with it the cost, so the units are counted again.
        refresh(ch);
        used = record_config_units_spent(ch);
    }
    // The checked channel goes before the other inputs; once it takes all that is free they are
    // dropped. PGM on format 76 spends 4 of 4, so IN 1 to IN 6 go off.
    if (used >= free) {
        if (ch != 0 && used > free) fit_to(ch, free);
        st.allowed[ch] = 1;
        if (ch != 0 && static_cast<int>(chans[ch].format_id) == 127) {
            st.allowed[ch] = 0;
            chans[ch].enabled = 0;
        }
        for (int i = 1; i < kRecordConfigChannels; ++i)
            if (i != ch) drop(i);
        return;
    }
    free -= used;

    bool taken[kRecordConfigChannels] = {};
    taken[ch] = true;
    int u = 0;
    bool full = false;
    for (int i = 1; i < kRecordConfigChannels && !full; ++i) {
        if (i == ch) continue;
        refresh(i);
        if (static_cast<int>(chans[i].format_id) == 127) {
            st.allowed[i] = 0;
            chans[i].enabled = 0;
            taken[i] = true;
            continue;
        }
        // An idle input spends nothing and stays untaken; what is left at the end decides whether
        // it is offered.
        if (chans[i].enabled == 0) continue;
        taken[i] = true;
        u = record_config_units(i);
        st.allowed[i] = 1;
        // Lower-numbered inputs are served first. Checking PGM at 1 unit leaves 3; IN 1 at 2 units
        // leaves 1; IN 2 at 2 units is over, so it is fitted to level 1 and the budget is full,
        // which drops IN 3 to IN 6 below.
        if (u > free) {
            fit_to(i, free);
            full = true;
        } else {
            free -= u;
            full = free == 0;
        }
        if (full) std::printf("check_bandwidth222[%d],usedv=%d,free=%d\r\n", ch, u, 0);
    }
    if (!full) {
        std::printf("check_bandwidth222[%d],usedv=%d,free=%d\r\n", ch, u, free);
        if (free != 0) {
            for (int i = 1; i < kRecordConfigChannels; ++i) {
                if (taken[i]) continue;
                // Idle inputs are measured against the same remainder with nothing subtracted,
                // because they are only offered. Switching one on needs a new check to charge it.
                if (record_config_units(i) > free) fit_to(i, free);
                st.allowed[i] = 1;
            }
            return;
        }
    }
    for (int i = 1; i < kRecordConfigChannels; ++i)
        if (!taken[i]) drop(i);
}
