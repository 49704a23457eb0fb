/*
 * Maps output settings by fixed rules: a switch that passes unlisted ids through, so ids 0 and 12
 * both give code 0, and a bounds-checked table.
 */
#include "panelui/video/output_format_codes.h"

int engine_display_mode_code(int id) {
    switch (id) {
        case 12:
            return 0;
        case 10:
            return 1;
        case 75:
            return 2;
        case 76:
            return 3;
        case 74:
            return 4;
        default:
            return id;
    }
}

uint32_t bitrate_kbps_of_index(int index) {
    static const uint32_t kbps[] = {2000, 4000, 6000, 8000, 16000, 32000};
    if (index < 0 || index > 5) return 0;
    return kbps[index];
}
