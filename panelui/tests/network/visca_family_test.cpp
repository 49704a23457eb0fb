// The VISCA family table, byte for byte: every command and inquiry with sample parameters against
// the bytes written out by hand, every table entry checked by a row here, and the family on the
// wire to a fake camera (header, terminator, framing, the answers of the inquiries).
#include "panelui/network/visca_family.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "panelui/tests/support/camera_fixture.h"

using namespace camera_testing;

namespace {

// One expected packet. The name is looked up in the family table and the parameters are handed
// over in the order given. The expected text is compared as a string with the output of hex_of, so
// it needs the same form: two upper-case hex digits for each byte, one space between bytes and
// none at the ends.
struct Row {
    const char* name;
    // Some parameters go out as whole bytes and others as one nibble per byte, highest nibble
    // first. In pan_tilt_absolute the speeds 0x18 and 0x14 stay whole, while 0xFE00 becomes 0F 0E
    // 00 00. In register_set 0x71 stays whole and 0x8E becomes 08 0E. A five-nibble value such as
    // 0x12345 in cmd_01_04_73_00 becomes 01 02 03 04 05, and each part of network_address takes
    // two bytes: 192 is 0xC0 and becomes 0C 00.
    std::vector<uint32_t> params;
    // Some parameters share a byte with a fixed part: zoom_tele with 6 gives 26, and zoom_wide
    // with 9 gives 31, because only the low three bits are kept (9 & 7 = 1). The limit rows put a
    // 00 before each nibble pair's members: 0x0A0B becomes 00 0A 00 0B, since the value is sent as
    // four nibbles. Two entries may have the same bytes, as inq_09_04_26 and inq_09_04_26_2 do;
    // only the names have to differ.
    const char* bytes;  // after the header byte, without the terminator
};

// Parameters are chosen so that every field shows its place (no two halves alike).
const Row kRows[] = {
    // In use by the camera operations.
    {"pan_tilt_home", {}, "01 06 04"},
    {"move_up", {0x0C, 0x0D}, "01 06 01 0C 0D 03 01"},
    {"move_down", {0x0C, 0x0D}, "01 06 01 0C 0D 03 02"},
    {"move_left", {0x0C, 0x0D}, "01 06 01 0C 0D 01 03"},
    {"move_right", {0x0C, 0x0D}, "01 06 01 0C 0D 02 03"},
    {"move_up_left", {0x0C, 0x0D}, "01 06 01 0C 0D 01 01"},
    {"move_up_right", {0x0C, 0x0D}, "01 06 01 0C 0D 02 01"},
    {"move_down_left", {0x0C, 0x0D}, "01 06 01 0C 0D 01 02"},
    {"move_down_right", {0x0C, 0x0D}, "01 06 01 0C 0D 02 02"},
    {"pan_tilt_stop", {1, 1}, "01 06 01 01 01 03 03"},
    {"zoom_stop", {}, "01 04 07 00"},
    {"zoom_tele", {6}, "01 04 07 26"},
    {"zoom_wide", {9}, "01 04 07 31"},  // p = speed & 7
    {"zoom_direct", {0x1A2B}, "01 04 47 01 0A 02 0B"},
    {"focus_stop", {}, "01 04 08 00"},
    {"focus_far", {5}, "01 04 08 25"},
    {"focus_near", {7}, "01 04 08 37"},
    {"focus_direct", {0xC3D4}, "01 04 48 0C 03 0D 04"},
    {"focus_mode", {2}, "01 04 38 02"},
    {"preset_store", {12}, "01 04 3F 01 0C"},
    {"preset_recall", {3}, "01 04 3F 02 03"},
    {"tally", {3}, "01 7E 01 0A 00 03"},
    {"focus_mode_inquiry", {}, "09 04 38"},
    // The rest of the family.
    {"if_clear", {}, "01 00 01"},
    {"cmd_01_07_09", {}, "01 07 09"},
    {"pan_tilt_reset", {}, "01 06 05"},
    {"cmd_01_07_28", {0x21}, "01 07 28 21"},
    {"cmd_01_07_27", {0x22}, "01 07 27 22"},
    {"cmd_01_07_28_10", {}, "01 07 28 10"},
    {"cmd_01_07_27_10", {}, "01 07 27 10"},
    {"power", {3}, "01 04 00 03"},
    {"network_settings", {}, "0A 01 06 01"},
    {"cmd_01_04_17", {0x45}, "01 04 17 45"},
    {"zoom_tele_standard", {}, "01 04 07 02"},
    {"zoom_wide_standard", {}, "01 04 07 03"},
    {"digital_zoom", {2}, "01 04 06 02"},
    {"cmd_01_04_26", {0x46}, "01 04 26 46"},
    {"digital_zoom_mode", {0x47}, "01 04 36 47"},
    {"focus_far_standard", {}, "01 04 08 02"},
    {"focus_near_standard", {}, "01 04 08 03"},
    {"focus_one_push", {}, "01 04 18 01"},
    {"focus_infinity", {}, "01 04 18 02"},
    {"af_sensitivity_high", {}, "01 04 58 02"},
    {"af_sensitivity_low", {}, "01 04 58 03"},
    {"white_balance_mode", {0x48}, "01 04 35 48"},
    {"white_balance_one_push", {}, "01 04 10 05"},
    {"red_gain_up", {}, "01 04 03 02"},
    {"red_gain_down", {}, "01 04 03 03"},
    {"red_gain_reset", {}, "01 04 03 00"},
    {"blue_gain_up", {}, "01 04 04 02"},
    {"blue_gain_down", {}, "01 04 04 03"},
    {"blue_gain_reset", {}, "01 04 04 00"},
    {"shutter_up", {}, "01 04 0A 02"},
    {"shutter_down", {}, "01 04 0A 03"},
    {"shutter_reset", {}, "01 04 0A 00"},
    {"iris_up", {}, "01 04 0B 02"},
    {"iris_down", {}, "01 04 0B 03"},
    {"iris_reset", {}, "01 04 0B 00"},
    {"gain_up", {}, "01 04 0C 02"},
    {"gain_down", {}, "01 04 0C 03"},
    {"gain_reset", {}, "01 04 0C 00"},
    {"bright_up", {}, "01 04 0D 02"},
    {"bright_down", {}, "01 04 0D 03"},
    {"bright_reset", {}, "01 04 0D 00"},
    {"cmd_01_07_0A_10", {}, "01 07 0A 10"},
    {"menu_on", {}, "01 06 06 02"},
    {"menu_off", {}, "01 06 06 03"},
    {"menu_toggle", {}, "01 06 06 10"},
    {"cmd_01_06_08_02", {}, "01 06 08 02"},
    {"cmd_01_06_08_03", {}, "01 06 08 03"},
    {"cmd_01_06_08_10", {}, "01 06 08 10"},
    {"cmd_01_07_08_10", {}, "01 07 08 10"},
    {"cmd_01_07_08", {0x31}, "01 07 08 31"},
    {"cmd_01_07_05", {0x32}, "01 07 05 32"},
    {"cmd_01_07_06_10", {}, "01 07 06 10"},
    {"cmd_01_07_07", {0x33}, "01 07 07 33"},
    {"cmd_01_07_07_10", {}, "01 07 07 10"},
    {"cmd_01_07_15", {0x34}, "01 07 15 34"},
    {"cmd_01_07_10", {0x35}, "01 07 10 35"},
    {"cmd_01_07_01_10", {}, "01 07 01 10"},
    {"cmd_01_07_01", {0x36}, "01 07 01 36"},
    {"cmd_01_07_02_10", {}, "01 07 02 10"},
    {"cmd_01_07_02", {0x37}, "01 07 02 37"},
    {"cmd_01_07_03_10", {}, "01 07 03 10"},
    {"cmd_01_07_03", {0x38}, "01 07 03 38"},
    {"cmd_01_07_04_10", {}, "01 07 04 10"},
    {"cmd_01_07_04", {0x39}, "01 07 04 39"},
    {"cmd_01_07_05_10", {}, "01 07 05 10"},
    {"aperture_up", {}, "01 04 02 02"},
    {"aperture_down", {}, "01 04 02 03"},
    {"aperture_reset", {}, "01 04 02 00"},
    {"exposure_comp_up", {}, "01 04 0E 02"},
    {"exposure_comp_down", {}, "01 04 0E 03"},
    {"exposure_comp_reset", {}, "01 04 0E 00"},
    {"exposure_comp_switch", {2}, "01 04 3E 02"},
    {"exposure_mode", {0x0D}, "01 04 39 0D"},
    {"cmd_01_04_5A", {0x51}, "01 04 5A 51"},
    {"backlight", {3}, "01 04 33 03"},
    {"cmd_01_04_01", {0x52}, "01 04 01 52"},
    {"cmd_01_04_31", {0x53}, "01 04 31 53"},
    {"cmd_01_04_60", {0x54}, "01 04 60 54"},
    {"mirror", {0x55}, "01 04 61 55"},
    {"freeze", {0x56}, "01 04 62 56"},
    {"picture_effect", {0x57}, "01 04 63 57"},
    {"cmd_01_04_64", {0x58}, "01 04 64 58"},
    {"cmd_01_04_65", {0x59}, "01 04 65 59"},
    {"cmd_01_04_34", {0x5A}, "01 04 34 5A"},
    {"cmd_01_04_15", {0x5B}, "01 04 15 5B"},
    {"cmd_01_04_71", {0x5C}, "01 04 71 5C"},
    {"cmd_01_04_72", {0x5D}, "01 04 72 5D"},
    {"cmd_01_04_74", {0x5E}, "01 04 74 5E"},
    {"cmd_01_04_74_00", {}, "01 04 74 00"},
    {"cmd_01_04_59_02", {}, "01 04 59 02"},
    {"cmd_01_04_59_03", {}, "01 04 59 03"},
    {"preset_reset", {9}, "01 04 3F 00 09"},
    {"cmd_01_07_0C_00", {0x61}, "01 07 0C 00 61"},
    {"cmd_01_07_0D_00", {0x62}, "01 07 0D 00 62"},
    {"cmd_01_06_20_07_20", {}, "01 06 20 07 20"},
    {"cmd_01_06_20_07_21", {}, "01 06 20 07 21"},
    {"cmd_01_07_0B_00", {0x63}, "01 07 0B 00 63"},
    {"cmd_01_07_0B_00_2", {0x64}, "01 07 0B 00 64"},
    {"cmd_01_07_0F_00", {0x65}, "01 07 0F 00 65"},
    {"cmd_01_07_26_00", {0x66}, "01 07 26 00 66"},
    {"register_set", {0x71, 0x8E}, "01 04 24 71 08 0E"},
    {"brightness", {14}, "01 04 A1 00 00 00 0E"},
    {"cmd_01_04_29", {0x1234}, "01 04 29 01 02 03 04"},
    {"cmd_01_04_22", {0x5678}, "01 04 22 05 06 07 08"},
    {"pan_tilt_limit_clear_down_left", {}, "01 06 07 01 00 07 0F 0F 0F 07 0F 0F 0F"},
    {"pan_tilt_limit_clear_up_right", {}, "01 06 07 01 01 07 0F 0F 0F 07 0F 0F 0F"},
    {"aperture_direct", {0x0102}, "01 04 42 00 01 00 02"},
    {"exposure_comp_direct", {0x0304}, "01 04 4E 00 03 00 04"},
    {"bright_direct", {0x0506}, "01 04 4D 00 05 00 06"},
    {"focus_near_limit", {0x7000}, "01 04 28 07 00 00 00"},
    {"red_gain_direct", {0x00A5}, "01 04 43 00 00 0A 05"},
    {"blue_gain_direct", {0x00B6}, "01 04 44 00 00 0B 06"},
    {"shutter_direct", {0x0011}, "01 04 4A 00 00 01 01"},
    {"iris_direct", {0x0022}, "01 04 4B 00 00 02 02"},
    {"gain_direct", {0x0033}, "01 04 4C 00 00 03 03"},
    {"cmd_01_04_73_00", {0x12345, 0x6789A}, "01 04 73 00 01 02 03 04 05 06 07 08 09 0A"},
    {"cmd_01_04_73_02", {0xABCDE, 0xF0123}, "01 04 73 02 0A 0B 0C 0D 0E 0F 00 01 02 03"},
    {"network_address", {192, 168, 5, 163}, "0A 01 23 0C 00 0A 08 00 05 0A 03"},
    {"cmd_01_04_70", {0x13579, 0x2468A}, "01 04 70 01 03 05 07 09 02 04 06 08 0A"},
    {"zoom_focus_direct", {0x1234, 0xABCD}, "01 04 47 01 02 03 04 0A 0B 0C 0D"},
    {"pan_tilt_absolute", {0x18, 0x14, 0xFE00, 0x0120}, "01 06 02 18 14 0F 0E 00 00 00 01 02 00"},
    {"pan_tilt_relative", {5, 6, 0x0123, 0xFFFE}, "01 06 03 05 06 00 01 02 03 0F 0F 0F 0E"},
    {"pan_tilt_limit_set_up_right", {0x0A0B, 0x0C0D}, "01 06 07 00 01 00 0A 00 0B 00 0C 00 0D"},
    {"pan_tilt_limit_set_down_left", {0xF0F1, 0xE0E1}, "01 06 07 00 00 0F 00 0F 01 0E 00 0E 01"},
    // Inquiries.
    {"inq_09_04_26", {}, "09 04 26"},
    {"inq_09_04_26_2", {}, "09 04 26"},
    {"power_inquiry", {}, "09 04 00"},
    {"inq_09_06_23", {}, "09 06 23"},
    {"menu_inquiry", {}, "09 06 06"},
    {"inq_09_04_17", {}, "09 04 17"},
    {"inq_09_07_10", {}, "09 07 10"},
    {"inq_09_07_15", {}, "09 07 15"},
    {"inq_09_07_22", {}, "09 07 22"},
    {"mirror_inquiry", {}, "09 04 61"},
    {"freeze_inquiry", {}, "09 04 62"},
    {"picture_effect_inquiry", {}, "09 04 63"},
    {"inq_09_04_64", {}, "09 04 64"},
    {"preset_inquiry", {}, "09 04 3F"},
    {"inq_09_04_15", {}, "09 04 15"},
    {"digital_zoom_inquiry", {}, "09 04 06"},
    {"af_sensitivity_inquiry", {}, "09 04 58"},
    {"white_balance_mode_inquiry", {}, "09 04 35"},
    {"exposure_mode_inquiry", {}, "09 04 39"},
    {"inq_09_04_5A", {}, "09 04 5A"},
    {"exposure_comp_switch_inquiry", {}, "09 04 3E"},
    {"backlight_inquiry", {}, "09 04 33"},
    {"inq_09_04_01", {}, "09 04 01"},
    {"inq_09_04_31", {}, "09 04 31"},
    {"inq_09_04_60", {}, "09 04 60"},
    {"inq_09_07_0C", {}, "09 07 0C"},
    {"inq_09_07_0D", {}, "09 07 0D"},
    {"inq_09_07_0F", {}, "09 07 0F"},
    {"inq_09_07_0B", {}, "09 07 0B"},
    {"inq_09_07_11", {}, "09 07 11"},
    {"inq_09_06_11", {}, "09 06 11"},
    {"inq_09_06_10", {}, "09 06 10"},
    {"inq_09_07_24", {}, "09 07 24"},
    {"inq_09_07_23", {}, "09 07 23"},
    {"brightness_inquiry", {}, "09 04 A1"},
    {"register_inquiry", {0x72}, "09 04 24 72"},
    {"inq_09_07_20", {}, "09 07 20"},
    {"inq_09_07_21", {}, "09 07 21"},
    {"exposure_comp_position_inquiry", {}, "09 04 4E"},
    {"aperture_position_inquiry", {}, "09 04 42"},
    {"focus_near_limit_inquiry", {}, "09 04 28"},
    {"red_gain_position_inquiry", {}, "09 04 43"},
    {"blue_gain_position_inquiry", {}, "09 04 44"},
    {"inq_09_04_65", {}, "09 04 65"},
    {"inq_09_04_22", {}, "09 04 22"},
    {"zoom_position_inquiry", {}, "09 04 47"},
    {"focus_position_inquiry", {}, "09 04 48"},
    {"shutter_position_inquiry", {}, "09 04 4A"},
    {"iris_position_inquiry", {}, "09 04 4B"},
    {"gain_position_inquiry", {}, "09 04 4C"},
    {"bright_position_inquiry", {}, "09 04 4D"},
    {"pan_tilt_position_inquiry", {}, "09 06 12"},
    {"version_inquiry", {}, "09 00 02"},
};

// Builds the packet of a row without sending it and returns it as text. Failures come back as text
// too, in words that no row's bytes can equal, so the comparison in the caller fails and prints
// the reason next to the row's name.
std::string built_hex(const Row& row) {
    const ViscaFamilyEntry* entry = visca_family_find(row.name);
    if (!entry) return "(not in the table)";
    ViscaPacket packet;
    // For a row without parameters the count is 0 and data() may be null. The builder has to
    // accept this for entries that take none, while it refuses a null pointer when a count is
    // given.
    if (!visca_family_build(*entry, row.params.data(), row.params.size(), packet))
        return "(refused)";
    // Byte 0 is the header, which depends on the addresses and is checked on the wire instead. The
    // length counts that header byte but no terminator, so the range from 1 up to the length is
    // exactly what the rows write out.
    return hex_of(Bytes(packet.bytes + 1, packet.bytes + packet.length));
}

// Compares in both directions. Each row must be found in the table and give its bytes, and each
// table entry must have a row. An entry added to the table without a row here fails the test, and
// so does a row whose entry was renamed or removed.
TEST(ViscaFamilyTable, EveryEntryByteForByte) {
    std::set<std::string> rows;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        // The insert reports false for a name already in the set. The set is also what the second
        // loop looks the table's names up in, so it has to be complete before that loop starts.
        EXPECT_TRUE(rows.insert(row.name).second) << "row given twice";
        EXPECT_EQ(built_hex(row), row.bytes);
    }
    // Every entry of the table is checked by a row above, and every name is unique.
    size_t count = 0;
    const ViscaFamilyEntry* table = visca_family_table(&count);
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        // The lookup goes by name alone, so with a name used twice it could not tell the two
        // entries apart.
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name << " named twice";
        EXPECT_TRUE(rows.count(table[i].name)) << table[i].name << " has no row";
        EXPECT_GE(visca_family_param_count(table[i]), 0) << table[i].name;
    }
}

// The number of parameters has to match the entry exactly. Power takes one, so none and two are
// both refused: a missing one is not filled in with zero, and a surplus one is not dropped.
// Unknown and null names give a null entry.
TEST(ViscaFamilyTable, WrongParametersAreRefused) {
    const ViscaFamilyEntry* power = visca_family_find("power");
    // Stops the test here if the entry is absent, because it is dereferenced below.
    ASSERT_NE(power, nullptr);
    ViscaPacket packet;
    const uint32_t two[] = {2, 3};
    EXPECT_FALSE(visca_family_build(*power, nullptr, 0, packet));  // its parameter is missing
    EXPECT_FALSE(visca_family_build(*power, two, 2, packet));
    // The count is right but there is no array behind it. This must be refused before the first
    // parameter is read.
    EXPECT_FALSE(visca_family_build(*power, nullptr, 1, packet));
    EXPECT_EQ(visca_family_find("no such command"), nullptr);
    EXPECT_EQ(visca_family_find(nullptr), nullptr);
    ViscaContext ctx;
    EXPECT_EQ(visca_family_run(ctx, 1, "no such command"), kViscaFail);
    // Leaving out the parameter arguments means none are given, so the builder's refusal comes
    // back as kViscaFail, the same result as for an unknown name.
    EXPECT_EQ(visca_family_run(ctx, 1, "power"), kViscaFail);
}

// Sends family entries by name through visca_family_run to the fake camera on channel 0, so that
// framing, sending and the reading of replies are tested together. The table test above covers the
// bytes in between.
class ViscaFamilyWire : public OneCameraTest {
  protected:
    // Value receives an answer that is read as one number; out receives answers that stay as
    // bytes. No size is passed for out, so the caller must provide room for the whole answer: nine
    // bytes for the pan-tilt position, seven for the version.
    uint8_t run(const char* name, std::vector<uint32_t> params, int wait_mode,
                uint32_t* value = nullptr, uint8_t* out = nullptr) {
        // Held from the clearing of the slot to the end of the wait, so that no other user of the
        // lock can send or take a reply in between. The mutex is recursive, so code called from
        // here may lock it again on the same thread.
        std::lock_guard<std::recursive_mutex> guard(camera_lock());
        ViscaContext ctx;
        ctx.wait_mode = wait_mode;
        ctx.reply_timeout_ms = kReplyComesWithinMs;  // every case is answered
        // Has to come before the send; cleared afterwards, the slot could lose the reply that this
        // very command brought in.
        camera_slot_clear(0);  // no late reply of an earlier case is taken for this one
        return visca_family_run(ctx, 1, name, params.data(), params.size(), value, out);
    }
};

TEST_F(ViscaFamilyWire, CommandsCarryHeaderAndTerminator) {
    // The parts are split into nibbles: 10 becomes 00 0A and 255 becomes 0F 0F. A whole byte of
    // 255 would be FF, the terminator, and would end the message early.
    EXPECT_EQ(run("network_address", {10, 0, 0, 255}, kViscaSendOnly), kViscaOk);
    EXPECT_EQ(run("pan_tilt_limit_clear_up_right", {}, kViscaSendOnly), kViscaOk);
    // Sending does not wait for the camera to receive. Without this wait, and the stop when it
    // fails, the indexes below could reach past the end of the list.
    ASSERT_TRUE(camera.wait_received(2));
    // The leading 81 is the header for camera address 1 from sender 0, and FF ends the message.
    // Neither belongs to the table entry; both are added on the way out.
    EXPECT_EQ(packets_hex(camera)[0], "81 0A 01 23 00 0A 00 00 00 00 0F 0F FF");
    EXPECT_EQ(packets_hex(camera)[1], "81 01 06 07 01 01 07 0F 0F 0F 07 0F 0F 0F FF");
}

// Each answer form read from a scripted reply.
TEST_F(ViscaFamilyWire, InquiryAnswers) {
    struct Case {
        const char* name;
        std::vector<uint32_t> params;
        Bytes reply;
        uint32_t value;
    };
    // The replies differ in how their data becomes a number. Power reads one byte. For
    // inq_09_07_11 the data 01 07 gives 7, so the first byte is not part of the value. For
    // inq_09_06_11 whole bytes are joined: 12 34 gives 0x1234. The register inquiry joins three
    // bytes to 0x010203, and the zoom position joins four nibbles: 01 02 03 04 gives 0x1234, not
    // 0x01020304.
    const Case cases[] = {
        {"power_inquiry", {}, {0x90, 0x50, 0x02, 0xFF}, 2},
        {"inq_09_07_11", {}, {0x90, 0x50, 0x01, 0x07, 0xFF}, 7},
        {"inq_09_06_11", {}, {0x90, 0x50, 0x12, 0x34, 0xFF}, 0x1234},
        {"register_inquiry", {0x72}, {0x90, 0x50, 0x01, 0x02, 0x03, 0xFF}, 0x010203},
        {"zoom_position_inquiry", {}, {0x90, 0x50, 0x01, 0x02, 0x03, 0x04, 0xFF}, 0x1234},
        {"brightness_inquiry", {}, {0x90, 0x50, 0x00, 0x00, 0x00, 0x0B, 0xFF}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script must be in place before the command goes out, because the camera answers as
        // soon as it receives it.
        camera.script_next({c.reply});
        // None of the expected values is 0, so an answer that was never stored shows as a
        // mismatch.
        uint32_t value = 0;
        EXPECT_EQ(run(c.name, c.params, kViscaWaitReply, &value), kViscaOk);
        EXPECT_EQ(value, c.value);
    }
    // A reply too short for its answer fails.
    camera.script_next({{0x90, 0x50, 0x12, 0xFF}});
    // This answer needs two data bytes and the reply holds only 12. The message is well framed, so
    // the failure has to come from the length check and not from the wait.
    EXPECT_EQ(run("inq_09_06_11", {}, kViscaWaitReply), kViscaFail);

    // Nine bytes of the pan-tilt position.
    camera.script_next({{0x90, 0x50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF}});
    uint8_t nine[9] = {};
    // The reply has twelve bytes; without the leading 90 50 and the closing FF, nine remain. They
    // are copied as they are and not joined into a number, so no value pointer is passed.
    EXPECT_EQ(run("pan_tilt_position_inquiry", {}, kViscaWaitReply, nullptr, nine), kViscaOk);
    EXPECT_EQ(hex_of(Bytes(nine, nine + 9)), "01 02 03 04 05 06 07 08 09");
}

// The version inquiry goes without the VISCA-over-IP header even to a camera that needs it.
TEST_F(ViscaFamilyWire, VersionInquiryIsAlwaysRaw) {
    // With this flag other inquiries on the channel get an eight-byte header in front. The exact
    // comparison of the received datagram below shows that this one goes out without it.
    camera_protocol_set(0, 1);
    camera.script_next({{0x90, 0x50, 0x00, 0x20, 0x05, 0x11, 0x01, 0x02, 0x02, 0xFF}});
    // The version reply has a fixed length of ten bytes: two at the start, seven of data and the
    // terminator.
    uint8_t version[7] = {};
    EXPECT_EQ(run("version_inquiry", {}, kViscaWaitReply, nullptr, version), kViscaOk);
    EXPECT_EQ(hex_of(Bytes(version, version + 7)), "00 20 05 11 01 02 02");
    ASSERT_TRUE(camera.wait_received(1));
    EXPECT_EQ(hex_of(camera.received()[0]), "81 09 00 02 FF");
    camera.script_next({{0x90, 0x50, 0x00, 0xFF}});  // not ten bytes
    EXPECT_EQ(run("version_inquiry", {}, kViscaWaitReply), kViscaFail);
}

}  // namespace
