/*
 * Pins the default contents of the settings and preference records down to single bytes, and the
 * rules by which the view working copy and the shadow follow the settings record. The records are
 * shared by the whole process, so each test begins by clearing them and then fills in what it
 * needs. Records are overwritten with garbage before the defaults are applied, which exposes a
 * byte that the defaults forget to set. Fields are read by offset and not by member name, so a
 * change in the struct layout fails here even when the code still compiles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"

namespace {

// Builds the value from its highest byte down, so the result depends neither on the host's byte
// order nor on alignment. For 4400 at offset 12 the bytes are 0x30, 0x11: v becomes 0x11, then
// 0x1130. Widths go up to 4, the size of the result.
uint32_t read_le(const void* record, size_t offset, int width) {
    const uint8_t* p = static_cast<const uint8_t*>(record) + offset;
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

struct Field {
    size_t offset;
    int width;
    uint32_t value;
    const char* what;
};

class SettingsDefaults : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing also empties the view working copy, which would otherwise keep what an earlier
        // test put there.
        settings_records_clear();
        // Garbage first: the defaults must not depend on what the record held.
        std::memset(settings_get(), 0xAA, sizeof(UserSetting));
        settings_defaults();
    }
};

// The bytes that the mixer peer, the media engine commands and the stored files rely on.
TEST_F(SettingsDefaults, BytesAtTheOffsetsPeersAndFilesUse) {
    // Sums in the offsets are a base plus stride times index: inputs lie 24 bytes apart, outputs
    // 40, windows 20 and audio entries 32, so input 5's format is at 10 + 24 * 5 = 130. The view
    // blocks start at 924 and 1164, and their layers lie 34 bytes apart from +16, which puts layer
    // 3 at +118. Some entries check neighbouring bytes in one read: 0x0300 at 1458 means 0 there
    // and 3 at 1459.
    const Field fields[] = {
        {0, 4, 0x20260896, "identifying word"},
        {4, 1, 1, "input 0 flag"},
        {9, 1, 1, "input 5 flag"},
        {10, 1, 76, "input 0 format"},
        {12, 2, 4400, "input 0 h-total"},
        {18, 2, 81, "input 0 v-start (one less)"},
        {20, 2, 3840, "input 0 width"},
        {22, 2, 2160, "input 0 height"},
        {30, 1, 60, "input 0 rate"},
        {10 + 24 * 5, 1, 76, "input 5 format"},
        {156, 1, 76, "output format id"},
        {164, 2, 82, "output v-start"},
        {166, 2, 3840, "output width"},
        {168, 2, 2160, "output height"},
        {180, 4, 1000, "transition ms"},
        {184, 4, 0xD0000000u, "output slot tail"},
        {192, 1, 1, "output slot valid"},
        {156 + 40 * 3, 1, 76, "output 3 format"},
        {317, 1, 1, "output adjust +1"},
        {316 + 16 * 3 + 1, 1, 1, "output adjust 3 +1"},
        {384, 1, 0, "test pattern"},
        {400, 2, 1000, "auto-save interval"},
        {402, 1, 1, "transition effect"},
        {404, 1, 50, "byte 404"},
        {412, 4, 0, "window 0 x"},
        {416, 4, 3840, "window 0 width"},
        {424, 4, 2160, "window 0 height"},
        {408 + 20 * 3 + 8, 4, 3840, "window 3 width"},
        {488, 2, 100, "scaler 488"},
        {496, 4, 7680, "scaler 496"},
        {500, 4, 4320, "scaler 500"},
        {505, 1, 2, "scaler 505"},
        {506, 1, 2, "scaler 506"},
        {510, 2, 1000, "scaler 510"},
        {512, 1, 1, "scaler 512"},
        {520 + 32 * 4 + 8, 1, 2, "audio 4 type"},
        {520 + 32 * 4 + 12, 4, 7, "audio 4 gain 0"},
        {520 + 32 * 4 + 20, 4, 3, "audio 4 gain 2"},
        {520 + 32 * 5 + 8, 1, 1, "audio 5 type"},
        {520 + 32 * 5 + 16, 4, 8, "audio 5 gain 1"},
        {520 + 32 * 6 + 8, 1, 3, "audio 6 type"},
        {520 + 32 * 6 + 12, 4, 0, "audio 6 gain 0"},
        {872, 1, 4, "audio source 0"},
        {873, 1, 5, "audio source 1"},
        {874, 1, 0, "mute 0"},
        {887, 1, 100, "volume 0"},
        {899, 1, 100, "volume 12"},
        {900, 2, 0x07FF, "mix mask"},
        {908, 4, 3840, "custom width"},
        {912, 4, 2160, "custom height"},
        {916, 4, 50, "custom rate"},
        {920, 4, 0, "custom class"},
        {1164 + 16, 1, 0, "pgm layer 0 source"},
        {1164 + 16 + 2, 2, 3840, "pgm layer 0 source width"},
        {1164 + 16 + 14, 2, 3840, "pgm layer 0 crop width"},
        {1164 + 16 + 22, 2, 3840, "pgm layer 0 scale width"},
        {1164 + 16 + 24, 2, 2160, "pgm layer 0 scale height"},
        {1164 + 16 + 28, 2, 50, "pgm layer 0 +28"},
        {1164 + 16 + 30, 1, 50, "pgm layer 0 +30"},
        {1164 + 16 + 32, 1, 50, "pgm layer 0 +32"},
        {1164 + 16 + 33, 1, 0, "pgm layer 0 +33"},
        {1164 + 50, 1, 1, "pgm layer 1 source"},
        {1164 + 118, 1, 3, "pgm layer 3 source"},
        {1164 + 152, 4, 0x00010203, "alpha positions"},
        {1164 + 156, 4, 0, "layers off"},
        {1164 + 162, 2, 100, "view +162"},
        {1164 + 168, 2, 1023, "view +168"},
        {1164 + 192, 2, 100, "view +192"},
        {1164 + 212, 2, 100, "view +212"},
        {1164 + 215, 1, 1, "logo index"},
        {1164 + 221, 1, 1, "still index"},
        {1164 + 226, 1, 1, "background on"},
        {1164 + 227, 1, 1, "background index"},
        {924 + 16 + 2, 2, 3840, "pst layer 0 source width"},
        {924 + 227, 1, 1, "pst background index"},
        {1404, 1, 10, "input format reference"},
        {1409, 1, 1, "day"},
        {1410, 1, 4, "byte 1410"},
        {1411, 1, 1, "month"},
        {1412, 2, 2026, "year"},
        {1415, 1, 1, "time sync on"},
        {1452, 4, 0, "port types 0-3"},
        {1457, 1, 1, "port type 5"},
        {1458, 2, 0x0300, "test pattern state and bit-rate choice"},
        {1460, 1, 1, "display mode"},
        {1464, 4, 1, "encode 0 enabled"},
        {1468, 4, 76, "encode 0 format"},
        {1472, 4, 3, "encode 0 bit-rate"},
        {1476, 2, 3840, "encode 0 width"},
        {1478, 2, 2160, "encode 0 height"},
        {1480, 1, 60, "encode 0 rate"},
        {1484, 4, 0, "encode 1 enabled"},
        {1488, 4, 10, "encode 1 format"},
        {1596, 2, 1920, "encode 6 width"},
        {1598, 2, 1080, "encode 6 height"},
        {1604, 4, 0, "chroma key"},
        {1632, 4, 0, "custom key 0"},
        {1676, 1, 1, "safe source"},
        {1680, 4, 0x123456, "end marker"},
    };
    // Mismatches do not end the loop, so one run lists all the fields that moved or changed, each
    // with its offset.
    for (const Field& f : fields)
        EXPECT_EQ(read_le(settings_get(), f.offset, f.width), f.value)
            << f.what << " @" << f.offset;
}

TEST_F(SettingsDefaults, UnusedBytesAreZeroAndTheImageRepeats) {
    // Ranges are half open: {154, 156} covers bytes 154 and 155. These bytes belong to the image
    // that goes into the settings file, so stray values in them would make equal settings give
    // different files.
    const struct {
        size_t from, to;
    } unused[] = {{154, 156},   {388, 396},   {397, 400},   {403, 404},   {405, 408},
                  {517, 520},   {902, 908},   {1405, 1406}, {1416, 1452}, {1461, 1464},
                  {1622, 1632}, {1672, 1676}, {1677, 1680}};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(settings_get());
    for (const auto& r : unused)
        for (size_t i = r.from; i < r.to; ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;

    // The copy has to be taken before the refill, because `bytes` keeps pointing at the live
    // record. The second fill is 0x55 where the fixture used 0xAA, so a byte left unset would
    // differ between the two images.
    std::vector<uint8_t> first(bytes, bytes + sizeof(UserSetting));
    std::memset(settings_get(), 0x55, sizeof(UserSetting));
    settings_defaults();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(UserSetting)), first);
}

TEST_F(SettingsDefaults, ViewBlocksAndWorkingCopyMatchAndOutputSize) {
    EXPECT_EQ(std::memcmp(settings_pst_view_get(), settings_view_get(), sizeof(ViewSave)), 0);
    // The copy was emptied before the defaults were set, so it has to be filled from them and
    // cannot match by old content.
    EXPECT_EQ(std::memcmp(view_working_copy_get(), settings_view_get(), sizeof(ViewSave)), 0);
    EXPECT_EQ(settings_output_width(), 3840);
    EXPECT_EQ(settings_output_height(), 2160);
}

TEST(ViewWorkingCopy, FilledOnceAndSeparateFromTheProgramView) {
    settings_records_clear();
    // Set before the first request, since that request is what fills the copy from the record.
    settings_view_get()->logo_index = 7;
    ViewWorkingCopy* copy = view_working_copy_get();
    EXPECT_EQ(copy->logo_index, 7);
    EXPECT_EQ(view_working_copy_get(), copy);

    // From here the two go separate ways: the copy holds 3 and the record 7, then 9. Asking for
    // the copy again still gives 3, so an edit in progress is not lost when the record changes.
    copy->logo_index = 3;
    EXPECT_EQ(settings_view_get()->logo_index, 7);
    settings_view_get()->logo_index = 9;
    EXPECT_EQ(view_working_copy_get()->logo_index, 3) << "filled only on the first call";

    // A reload replaces the copy's 3 by the record's 9 and so discards the edit.
    view_working_copy_reload();
    EXPECT_EQ(view_working_copy_get()->logo_index, 9);
}

TEST(SettingsShadow, FilledFromTheRecordOnlyWhileItsWordIsWrong) {
    settings_records_clear();
    settings_defaults();
    UserSetting* shadow = settings_shadow_get();
    EXPECT_EQ(std::memcmp(shadow, settings_get(), sizeof(UserSetting)), 0);
    // The shadow was filled by the first call and now carries the right identifying word, so the
    // next call leaves it alone: it still gives the default 1 and not the 9 just stored.
    settings_get()->transition_effect = 9;
    EXPECT_EQ(settings_shadow_get()->transition_effect, 1);
}

TEST(SettingsZeroAnswer, ZeroForEmptyAndDefaultRecords) {
    settings_records_clear();
    EXPECT_EQ(settings_zero_answer(), 0);
    settings_defaults();
    // With all bits set in the preference record, an answer of 0 cannot come from reading zeros
    // there.
    std::memset(user_pref_record(), 0xFF, sizeof(UserPref));
    EXPECT_EQ(settings_zero_answer(), 0);
}

TEST(UserPrefDefaults, EveryByteOfTheTable) {
    settings_records_clear();
    // Zeros in the table count as well: a byte that the defaults skipped would still hold 0xAB and
    // fail the comparison.
    std::memset(user_pref_record(), 0xAB, sizeof(UserPref));
    user_pref_defaults();
    const uint8_t expected[48] = {0x48, 0x76, 0xA2, 0x45, 43,  0,   0,   0, 0x44, 0x02, 0,   0,
                                  0,    192,  168,  5,    100, 192, 168, 5, 254,  255,  255, 255,
                                  0,    0,    0,    0,    0,   0,   0,   0, 0,    0,    0,   0,
                                  0,    0,    0,    0,    0,   1,   50,  0, 12,   0,    0,   0};
    // Byte 44 is the time zone index: 12 is UTC.
    EXPECT_EQ(std::memcmp(user_pref_record(), expected, sizeof expected), 0);
}

}  // namespace
