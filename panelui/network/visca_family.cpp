/*
 * Turns a table of named byte patterns into VISCA packets and sends them by name. A pattern is a
 * run of two-character tokens, either fixed hex bytes or places for parameters, and each entry
 * also carries the way its reply is read. A run looks the name up, checks the number of parameters
 * against the pattern, fills a packet and hands it to visca_run_packet, which does the sending and
 * waiting. Counting and filling share one token walker, so both read a pattern the same way. The
 * table is constant, and the only state that changes belongs to the caller.
 */
#include "panelui/network/visca_family.h"

#include <cctype>
#include <cstring>

namespace {

using A = ViscaAnswer;

// Names follow the command's usual meaning where it is a common one; the others are named by
// their bytes. Twins (two entries with the same bytes) carry "_2".
constexpr ViscaFamilyEntry kFamily[] = {
    // Pan and tilt.
    {"pan_tilt_home", "01 06 04", A::None},
    {"move_up", "01 06 01 VV WW 03 01", A::None},
    {"move_down", "01 06 01 VV WW 03 02", A::None},
    {"move_left", "01 06 01 VV WW 01 03", A::None},
    {"move_right", "01 06 01 VV WW 02 03", A::None},
    {"move_up_left", "01 06 01 VV WW 01 01", A::None},
    {"move_up_right", "01 06 01 VV WW 02 01", A::None},
    {"move_down_left", "01 06 01 VV WW 01 02", A::None},
    {"move_down_right", "01 06 01 VV WW 02 02", A::None},
    {"pan_tilt_stop", "01 06 01 VV WW 03 03", A::None},
    {"pan_tilt_reset", "01 06 05", A::None},
    {"pan_tilt_absolute", "01 06 02 VV WW n4 n4", A::None},
    {"pan_tilt_relative", "01 06 03 VV WW n4 n4", A::None},
    {"pan_tilt_limit_set_down_left", "01 06 07 00 00 n4 n4", A::None},
    {"pan_tilt_limit_set_up_right", "01 06 07 00 01 n4 n4", A::None},
    {"pan_tilt_limit_clear_down_left", "01 06 07 01 00 07 0F 0F 0F 07 0F 0F 0F", A::None},
    {"pan_tilt_limit_clear_up_right", "01 06 07 01 01 07 0F 0F 0F 07 0F 0F 0F", A::None},
    {"cmd_01_06_20_07_20", "01 06 20 07 20", A::None},
    {"cmd_01_06_20_07_21", "01 06 20 07 21", A::None},
    // Zoom.
    {"zoom_stop", "01 04 07 00", A::None},
    {"zoom_tele_standard", "01 04 07 02", A::None},
    {"zoom_wide_standard", "01 04 07 03", A::None},
    {"zoom_tele", "01 04 07 2p", A::None},
    {"zoom_wide", "01 04 07 3p", A::None},
    {"zoom_direct", "01 04 47 n4", A::None},
    {"zoom_focus_direct", "01 04 47 n4 n4", A::None},
    {"digital_zoom", "01 04 06 pp", A::None},
    {"digital_zoom_mode", "01 04 36 pp", A::None},
    {"cmd_01_04_26", "01 04 26 pp", A::None},
    {"cmd_01_04_17", "01 04 17 pp", A::None},
    // Focus.
    {"focus_stop", "01 04 08 00", A::None},
    {"focus_far_standard", "01 04 08 02", A::None},
    {"focus_near_standard", "01 04 08 03", A::None},
    {"focus_far", "01 04 08 2p", A::None},
    {"focus_near", "01 04 08 3p", A::None},
    {"focus_direct", "01 04 48 n4", A::None},
    {"focus_mode", "01 04 38 pp", A::None},  // 02 auto, 03 manual
    {"focus_one_push", "01 04 18 01", A::None},
    {"focus_infinity", "01 04 18 02", A::None},
    {"af_sensitivity_high", "01 04 58 02", A::None},
    {"af_sensitivity_low", "01 04 58 03", A::None},
    {"focus_near_limit", "01 04 28 n4", A::None},
    // Presets and tally.
    {"preset_reset", "01 04 3F 00 pp", A::None},
    {"preset_store", "01 04 3F 01 pp", A::None},
    {"preset_recall", "01 04 3F 02 pp", A::None},
    {"tally", "01 7E 01 0A 00 pp", A::None},
    // Power, interface and network.
    {"if_clear", "01 00 01", A::None},
    {"power", "01 04 00 pp", A::None},  // 02 on, 03 off
    {"network_settings", "0A 01 06 01", A::None},
    {"network_address", "0A 01 23 n2 n2 n2 n2", A::None},  // the four octets
    // White balance and colour gains.
    {"white_balance_mode", "01 04 35 pp", A::None},
    {"white_balance_one_push", "01 04 10 05", A::None},
    {"red_gain_up", "01 04 03 02", A::None},
    {"red_gain_down", "01 04 03 03", A::None},
    {"red_gain_reset", "01 04 03 00", A::None},
    {"red_gain_direct", "01 04 43 n4", A::None},
    {"blue_gain_up", "01 04 04 02", A::None},
    {"blue_gain_down", "01 04 04 03", A::None},
    {"blue_gain_reset", "01 04 04 00", A::None},
    {"blue_gain_direct", "01 04 44 n4", A::None},
    // Exposure.
    {"exposure_mode", "01 04 39 pp", A::None},
    {"shutter_up", "01 04 0A 02", A::None},
    {"shutter_down", "01 04 0A 03", A::None},
    {"shutter_reset", "01 04 0A 00", A::None},
    {"shutter_direct", "01 04 4A n4", A::None},
    {"iris_up", "01 04 0B 02", A::None},
    {"iris_down", "01 04 0B 03", A::None},
    {"iris_reset", "01 04 0B 00", A::None},
    {"iris_direct", "01 04 4B n4", A::None},
    {"gain_up", "01 04 0C 02", A::None},
    {"gain_down", "01 04 0C 03", A::None},
    {"gain_reset", "01 04 0C 00", A::None},
    {"gain_direct", "01 04 4C n4", A::None},
    {"bright_up", "01 04 0D 02", A::None},
    {"bright_down", "01 04 0D 03", A::None},
    {"bright_reset", "01 04 0D 00", A::None},
    {"bright_direct", "01 04 4D n4", A::None},
    {"exposure_comp_switch", "01 04 3E pp", A::None},
    {"exposure_comp_up", "01 04 0E 02", A::None},
    {"exposure_comp_down", "01 04 0E 03", A::None},
    {"exposure_comp_reset", "01 04 0E 00", A::None},
    {"exposure_comp_direct", "01 04 4E n4", A::None},
    {"backlight", "01 04 33 pp", A::None},
    {"brightness", "01 04 A1 00 00 n2", A::None},  // 0-14
    // Picture.
    {"aperture_up", "01 04 02 02", A::None},
    {"aperture_down", "01 04 02 03", A::None},
    {"aperture_reset", "01 04 02 00", A::None},
    {"aperture_direct", "01 04 42 n4", A::None},
    {"mirror", "01 04 61 pp", A::None},
    {"freeze", "01 04 62 pp", A::None},
    {"picture_effect", "01 04 63 pp", A::None},
    {"cmd_01_04_64", "01 04 64 pp", A::None},
    {"cmd_01_04_65", "01 04 65 pp", A::None},
    {"cmd_01_04_60", "01 04 60 pp", A::None},
    {"cmd_01_04_5A", "01 04 5A pp", A::None},
    {"cmd_01_04_01", "01 04 01 pp", A::None},
    {"cmd_01_04_31", "01 04 31 pp", A::None},
    {"cmd_01_04_34", "01 04 34 pp", A::None},
    {"cmd_01_04_15", "01 04 15 pp", A::None},
    {"cmd_01_04_71", "01 04 71 pp", A::None},
    {"cmd_01_04_72", "01 04 72 pp", A::None},
    {"cmd_01_04_74", "01 04 74 pp", A::None},
    {"cmd_01_04_74_00", "01 04 74 00", A::None},
    {"cmd_01_04_59_02", "01 04 59 02", A::None},
    {"cmd_01_04_59_03", "01 04 59 03", A::None},
    {"register_set", "01 04 24 pp n2", A::None},
    {"cmd_01_04_29", "01 04 29 n4", A::None},
    {"cmd_01_04_22", "01 04 22 n4", A::None},
    {"cmd_01_04_73_00", "01 04 73 00 n5 n5", A::None},
    {"cmd_01_04_73_02", "01 04 73 02 n5 n5", A::None},
    {"cmd_01_04_70", "01 04 70 n5 n5", A::None},
    // Menu.
    {"menu_on", "01 06 06 02", A::None},
    {"menu_off", "01 06 06 03", A::None},
    {"menu_toggle", "01 06 06 10", A::None},
    {"cmd_01_06_08_02", "01 06 08 02", A::None},
    {"cmd_01_06_08_03", "01 06 08 03", A::None},
    {"cmd_01_06_08_10", "01 06 08 10", A::None},
    // The 01 07 group.
    {"cmd_01_07_09", "01 07 09", A::None},
    {"cmd_01_07_28", "01 07 28 pp", A::None},
    {"cmd_01_07_27", "01 07 27 pp", A::None},
    {"cmd_01_07_28_10", "01 07 28 10", A::None},
    {"cmd_01_07_27_10", "01 07 27 10", A::None},
    {"cmd_01_07_0A_10", "01 07 0A 10", A::None},
    {"cmd_01_07_08_10", "01 07 08 10", A::None},
    {"cmd_01_07_08", "01 07 08 pp", A::None},
    {"cmd_01_07_05", "01 07 05 pp", A::None},
    {"cmd_01_07_05_10", "01 07 05 10", A::None},
    {"cmd_01_07_06_10", "01 07 06 10", A::None},
    {"cmd_01_07_07", "01 07 07 pp", A::None},
    {"cmd_01_07_07_10", "01 07 07 10", A::None},
    {"cmd_01_07_15", "01 07 15 pp", A::None},
    {"cmd_01_07_10", "01 07 10 pp", A::None},
    {"cmd_01_07_01_10", "01 07 01 10", A::None},
    {"cmd_01_07_01", "01 07 01 pp", A::None},
    {"cmd_01_07_02_10", "01 07 02 10", A::None},
    {"cmd_01_07_02", "01 07 02 pp", A::None},
    {"cmd_01_07_03_10", "01 07 03 10", A::None},
    {"cmd_01_07_03", "01 07 03 pp", A::None},
    {"cmd_01_07_04_10", "01 07 04 10", A::None},
    {"cmd_01_07_04", "01 07 04 pp", A::None},
    {"cmd_01_07_0C_00", "01 07 0C 00 pp", A::None},
    {"cmd_01_07_0D_00", "01 07 0D 00 pp", A::None},
    {"cmd_01_07_0B_00", "01 07 0B 00 pp", A::None},
    {"cmd_01_07_0B_00_2", "01 07 0B 00 pp", A::None},
    {"cmd_01_07_0F_00", "01 07 0F 00 pp", A::None},
    {"cmd_01_07_26_00", "01 07 26 00 pp", A::None},

    // Inquiries.
    {"version_inquiry", "09 00 02", A::Version},  // raw VISCA, a 10-byte reply
    {"focus_mode_inquiry", "09 04 38", A::Byte2},
    {"power_inquiry", "09 04 00", A::Byte2},
    {"inq_09_04_26", "09 04 26", A::Byte2},
    {"inq_09_04_26_2", "09 04 26", A::Byte2},
    {"inq_09_06_23", "09 06 23", A::Byte2},
    {"menu_inquiry", "09 06 06", A::Byte2},
    {"inq_09_04_17", "09 04 17", A::Byte2},
    {"inq_09_07_10", "09 07 10", A::Byte2},
    {"inq_09_07_15", "09 07 15", A::Byte2},
    {"inq_09_07_22", "09 07 22", A::Byte2},
    {"mirror_inquiry", "09 04 61", A::Byte2},
    {"freeze_inquiry", "09 04 62", A::Byte2},
    {"picture_effect_inquiry", "09 04 63", A::Byte2},
    {"inq_09_04_64", "09 04 64", A::Byte2},
    {"preset_inquiry", "09 04 3F", A::Byte2},
    {"inq_09_04_15", "09 04 15", A::Byte2},
    {"digital_zoom_inquiry", "09 04 06", A::Byte2},
    {"af_sensitivity_inquiry", "09 04 58", A::Byte2},
    {"white_balance_mode_inquiry", "09 04 35", A::Byte2},
    {"exposure_mode_inquiry", "09 04 39", A::Byte2},
    {"inq_09_04_5A", "09 04 5A", A::Byte2},
    {"exposure_comp_switch_inquiry", "09 04 3E", A::Byte2},
    {"backlight_inquiry", "09 04 33", A::Byte2},
    {"inq_09_04_01", "09 04 01", A::Byte2},
    {"inq_09_04_31", "09 04 31", A::Byte2},
    {"inq_09_04_60", "09 04 60", A::Byte2},
    {"inq_09_07_0C", "09 07 0C", A::Byte3},
    {"inq_09_07_0D", "09 07 0D", A::Byte3},
    {"inq_09_07_0F", "09 07 0F", A::Byte3},
    {"inq_09_07_0B", "09 07 0B", A::Byte3},
    {"inq_09_07_11", "09 07 11", A::Byte3},
    {"inq_09_06_11", "09 06 11", A::Word23},
    {"inq_09_06_10", "09 06 10", A::Word23},
    {"inq_09_07_24", "09 07 24", A::Word23},
    {"inq_09_07_23", "09 07 23", A::Word23},
    {"brightness_inquiry", "09 04 A1", A::Nibbles4To5},
    {"register_inquiry", "09 04 24 pp", A::Bytes2To4},
    {"inq_09_07_20", "09 07 20", A::Bytes2To4},
    {"inq_09_07_21", "09 07 21", A::Bytes2To4},
    {"exposure_comp_position_inquiry", "09 04 4E", A::Nibbles2To5},
    {"aperture_position_inquiry", "09 04 42", A::Nibbles2To5},
    {"focus_near_limit_inquiry", "09 04 28", A::Nibbles2To5},
    {"red_gain_position_inquiry", "09 04 43", A::Nibbles2To5},
    {"blue_gain_position_inquiry", "09 04 44", A::Nibbles2To5},
    {"inq_09_04_65", "09 04 65", A::Nibbles2To5},
    {"inq_09_04_22", "09 04 22", A::Nibbles2To5},
    {"zoom_position_inquiry", "09 04 47", A::Nibbles2To5},
    {"focus_position_inquiry", "09 04 48", A::Nibbles2To5},
    {"shutter_position_inquiry", "09 04 4A", A::Nibbles2To5},
    {"iris_position_inquiry", "09 04 4B", A::Nibbles2To5},
    {"gain_position_inquiry", "09 04 4C", A::Nibbles2To5},
    {"bright_position_inquiry", "09 04 4D", A::Nibbles2To5},
    {"pan_tilt_position_inquiry", "09 06 12", A::Bytes2To10},
};

// Upper case only: a lower-case letter gives -1 like any other character, so a fixed byte in the
// table has to be written as 3F, not 3f, or the walker rejects the pattern. Digits give 0-9 and
// A-F give 10-15.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One token of a pattern: its kind and, for fixed bytes and speed halves, its fixed bits.
struct Token {
    // Fixed takes no parameter; each of the other kinds takes exactly one, however many bytes it
    // produces. The parameter count and the filling both depend on this, so a new kind must keep
    // to it and also needs a case in the switch of visca_family_build.
    enum Kind { Fixed, Byte, SpeedHalf, Nibbles } kind;
    // The whole byte for Fixed, the high nibble already shifted into place for SpeedHalf, and 0
    // for the other kinds.
    uint8_t fixed;
    // How many bytes a Nibbles token produces, 1 to 5, each carrying four bits; 0 for the other
    // kinds.
    int nibbles;
};

// Walks the pattern's tokens; false on a token this reader does not know (a table fault, which
// the table test would show).
template <typename Visit>
bool for_each_token(const char* pattern, Visit visit) {
    // The visitor is called in pattern order and can end the walk by returning false, so a false
    // result means either an unknown token or a refusal by the visitor. Tokens before that point
    // have already been visited, and whatever the visitor did with them stays done. An empty
    // pattern visits nothing and gives true.
    for (const char* p = pattern; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // A lone last character is refused here; otherwise the step of two at the end of the loop
        // would jump over the terminating zero and read past the string.
        if (!p[1]) return false;
        const char a = p[0], b = p[1];
        const int ha = hex_digit(a), hb = hex_digit(b);
        Token t{Token::Fixed, 0, 0};
        // Both characters must be hex digits: "3F" gives 3 << 4 | 15, which is 0x3F. In "2p" only
        // the first is one, so it falls through to the speed branch below.
        if (ha >= 0 && hb >= 0) {
            t.fixed = static_cast<uint8_t>(ha << 4 | hb);
        } else if ((a == 'p' && b == 'p') || (a == 'V' && b == 'V') || (a == 'W' && b == 'W')) {
            // The three spellings mean the same to the code; VV and WW only help the reader tell
            // two speeds apart. Parameters are matched by position, so "01 06 01 VV WW 03 01"
            // takes the VV value first and the WW value second.
            t.kind = Token::Byte;
        } else if (ha >= 0 && b == 'p') {
            // The digit before the p is fixed and the parameter fills the low half: "2p" stores
            // 0x20 here, and a speed of 5 later makes it 0x25.
            t.kind = Token::SpeedHalf;
            t.fixed = static_cast<uint8_t>(ha << 4);
        } else if (a == 'n' && b >= '1' && b <= '5') {
            // The digit counts output bytes, not parameters: n4 is one parameter spread over four
            // bytes.
            t.kind = Token::Nibbles;
            t.nibbles = b - '0';
        } else {
            return false;
        }
        if (!visit(t)) return false;
        p += 2;
    }
    return true;
}

}  // namespace

// The count is optional, so a null pointer is accepted. The table has static storage, so the
// returned pointer stays valid for the whole run and must not be freed.
const ViscaFamilyEntry* visca_family_table(size_t* count) {
    if (count) *count = sizeof kFamily / sizeof kFamily[0];
    return kFamily;
}

// A linear search with an exact, case-sensitive comparison; an unknown name gives null. The first
// match wins, so a second entry with the same name could never be reached, which is why twins need
// names of their own.
const ViscaFamilyEntry* visca_family_find(const char* name) {
    if (!name) return nullptr;
    // Taken by reference because the address of the entry is returned: it has to point into the
    // table, not at a loop copy that ends with the function.
    for (const ViscaFamilyEntry& e : kFamily)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

// Counts parameters, not bytes: "01 04 47 n4 n4" gives 2 although it fills eight bytes after the
// three fixed ones, and a pattern of fixed bytes gives 0.
int visca_family_param_count(const ViscaFamilyEntry& entry) {
    int params = 0;
    // This visitor never refuses a token, so a false result can only mean an unreadable pattern,
    // reported as -1 to keep it apart from a count of 0.
    const bool ok = for_each_token(entry.pattern, [&](const Token& t) {
        if (t.kind != Token::Fixed) ++params;
        return true;
    });
    return ok ? params : -1;
}

bool visca_family_build(const ViscaFamilyEntry& entry, const uint32_t* params, size_t count,
                        ViscaPacket& packet) {
    // Counting first means a wrong call is turned down before the packet is touched. It also
    // bounds the reads below: the second walk meets the same tokens, so the index into params
    // cannot pass the count checked here.
    const int wanted = visca_family_param_count(entry);
    // The negative test comes first because -1 cast to size_t would become a huge number. A null
    // params is accepted only with a count of 0, as for "01 06 04".
    if (wanted < 0 || static_cast<size_t>(wanted) != count || (count && !params)) return false;
    // Puts the length back to 1, so a reused packet keeps nothing of its last command and the
    // first pattern byte lands at index 1, behind the header byte.
    visca_packet_reset(packet);
    // Captured by reference, so it keeps its place from one token to the next; each token other
    // than a fixed one moves it on by one.
    size_t next = 0;
    return for_each_token(entry.pattern, [&](const Token& t) {
        switch (t.kind) {
            case Token::Fixed:
                // False when the packet is full, which ends the walk and fails the build, leaving
                // the packet partly filled. The longest patterns in the table, such as "01 04 73
                // 00 n5 n5", make 14 bytes, well under the 64 of a packet.
                return visca_packet_append(packet, t.fixed);
            case Token::Byte:
                // Only the low eight bits are sent: 300 goes out as 0x2C.
                return visca_packet_append(packet, static_cast<uint8_t>(params[next++]));
            case Token::SpeedHalf:
                // The mask limits the speed to 0-7 and keeps it out of the fixed high half. A
                // larger value wraps and is not clamped: 9 with "2p" gives 0x21.
                return visca_packet_append(packet,
                                           static_cast<uint8_t>(t.fixed | (params[next++] & 7)));
            case Token::Nibbles: {
                const uint32_t v = params[next++];
                // Highest nibble first, one per byte: 0x1234 with n4 goes out as 01 02 03 04, and
                // an address octet of 192 (0xC0) with n2 as 0C 00. Bits above the token's width
                // are dropped. No byte made here exceeds 0x0F, so a parameter value cannot look
                // like the 0xFF terminator.
                for (int i = t.nibbles - 1; i >= 0; --i)
                    if (!visca_packet_append(packet, static_cast<uint8_t>((v >> (4 * i)) & 15)))
                        return false;
                return true;
            }
        }
        // Reached only by a kind that has no case above; it fails the build, so no packet goes out
        // with that token left out.
        return false;
    });
}

// Answers 255 without sending anything when the name is unknown or the number of parameters does
// not fit the pattern; otherwise the result is that of visca_run_packet. For example, "zoom_tele"
// with the single parameter 5 sends the command bytes 01 04 07 25.
uint8_t visca_family_run(ViscaContext& ctx, uint8_t receiver, const char* name,
                         const uint32_t* params, size_t count, uint32_t* value, uint8_t* out) {
    const ViscaFamilyEntry* entry = visca_family_find(name);
    ViscaPacket packet;
    // The null test has to stay on the left, since the build call dereferences the entry.
    if (!entry || !visca_family_build(*entry, params, count, packet)) return kViscaFail;
    // The entry's answer kind travels with the packet, so the caller does not need to know the
    // reply layout of each inquiry; value and out are passed on unchanged.
    return visca_run_packet(ctx, receiver, packet, entry->answer, value, out);
}
