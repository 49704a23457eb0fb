/*
 * Checks how the settings records are loaded, replaced by defaults and saved in the data folder of
 * a sandbox root. A typical test writes a byte image as the stored file, runs a load, then
 * compares the record in memory and the file left behind with expected images. The records and the
 * language are global state that outlives a test, so the fixture clears both before each one.
 * Expected defaults come from running the default routines themselves, so most comparisons show
 * when defaults are used, and the byte-image test at the end pins some of their contents.
 */
#include "panelui/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "panelui/runtime/lang.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "platform/testing/sandbox.h"

namespace {

const std::string kStoreData = "run/media/udisk-mmcblk0p1/sddata/";

// Takes the record's bytes as they lie in memory, so comparing two images also compares unused
// fields and any padding.
template <typename T>
std::string image_of(const T& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// The record starts zeroed and at most its own size is copied: a shorter text leaves the tail
// zero, a longer one is cut.
template <typename T>
T record_from(const std::string& bytes) {
    T record{};
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

class SettingsStore : public ::testing::Test {
  protected:
    // Writing the .keep file is what makes the data folder exist; without that folder the saves
    // answer 0, as the no-card test shows.
    void SetUp() override {
        settings_records_clear();
        lang_set(0);
        root_.write(kStoreData + ".keep", "");
    }
    std::string file(const std::string& name) const {
        return root_.read(kStoreData + "variva" + name);
    }
    bool exists(const std::string& name) const {
        return root_.exists(kStoreData + "variva" + name);
    }
    void put(const std::string& name, const std::string& bytes) {
        root_.write(kStoreData + "variva" + name, bytes);
    }
    // A file replaced through a rename gets another inode even when its bytes are equal, so this
    // shows a rewrite that a comparison of contents would miss.
    ino_t inode(const std::string& name) const {
        struct stat st {};
        stat((root_.path() + "/" + kStoreData + "variva" + name).c_str(), &st);
        return st.st_ino;
    }

    // The default routine works on the live record, so that record is set aside and put back. A
    // test can therefore call this in the middle of a comparison without changing what it
    // compares.
    static std::string defaults_image() {
        UserSetting saved = *settings_get();
        settings_defaults();
        std::string image = image_of(*settings_get());
        *settings_get() = saved;
        return image;
    }
    static std::string user_pref_defaults_image() {
        UserPref saved = *user_pref_record();
        user_pref_defaults();
        std::string image = image_of(*user_pref_record());
        *user_pref_record() = saved;
        return image;
    }

    testing_support::SandboxRoot root_;
};

// With no files present, the user setting and the user preferences are written to disk as
// defaults, while devInfo gets its id and version in memory alone. The shadow copy must equal the
// record after the load, and no temporary file may stay beside save0.sav.
TEST_F(SettingsStore, MissingFilesGiveDefaultsWrittenBackExceptDevInfo) {
    settings_load_all();
    EXPECT_EQ(file("save0.sav"), defaults_image());
    EXPECT_EQ(image_of(*settings_get()), defaults_image());
    EXPECT_EQ(file("UserPref.sav"), user_pref_defaults_image());
    EXPECT_FALSE(exists("devInfo_0.sav")) << "devInfo is corrected in memory only";
    EXPECT_EQ(dev_info_get()->id, kDevInfoId);
    EXPECT_EQ(dev_info_get()->version, kDevInfoVersion);
    EXPECT_EQ(std::memcmp(settings_shadow_get(), settings_get(), sizeof(UserSetting)), 0);
    EXPECT_FALSE(exists("save0.sav.tmp"));
}

// Each case breaks one condition for accepting a stored record: its end marker, its identifying
// word or its length. The two short cases carry correct markers in the struct, but the cut at 1000
// or 0 bytes removes the end marker from the file.
TEST_F(SettingsStore, ForeignUserSettingIsReplacedByDefaults) {
    UserSetting good = record_from<UserSetting>(defaults_image());
    good.transition_effect = 7;
    const struct {
        const char* what;
        uint32_t id, end;
        size_t length;
    } cases[] = {
        {"wrong end marker", kUserSettingId, 0x654321, sizeof(UserSetting)},
        {"wrong identifying word", 0x20250896, kUserSettingEndMarker, sizeof(UserSetting)},
        {"short file without end marker", kUserSettingId, kUserSettingEndMarker, 1000},
        {"empty file", kUserSettingId, kUserSettingEndMarker, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After the first case memory already holds the defaults, so without this clearing a load
        // that did nothing would pass the later cases.
        settings_records_clear();
        UserSetting foreign = good;
        foreign.id = c.id;
        foreign.end_marker = c.end;
        put("save0.sav", image_of(foreign).substr(0, c.length));
        settings_load(0);
        EXPECT_EQ(image_of(*settings_get()), defaults_image());
        EXPECT_EQ(file("save0.sav"), defaults_image());
    }
}

// The counterpart of the foreign records: both markers are right, so the changed field and even a
// byte of an unused area must come back as stored, and the file must stay the same inode.
TEST_F(SettingsStore, ValidUserSettingIsKeptAndNotRewritten) {
    UserSetting good = record_from<UserSetting>(defaults_image());
    good.transition_effect = 7;
    good.unused_1416[3] = 0x5A;  // carried unchanged
    put("save0.sav", image_of(good));
    ino_t before = inode("save0.sav");
    settings_load(0);
    EXPECT_EQ(image_of(*settings_get()), image_of(good));
    EXPECT_EQ(inode("save0.sav"), before);
}

TEST_F(SettingsStore, ShortUserPrefKeepsTheBytesItLacks) {
    UserPref stored = record_from<UserPref>(user_pref_defaults_image());
    stored.ip[3] = 42;
    stored.language = 1;
    stored.time_zone = 8;
    user_pref_record()->time_zone = -5;  // what memory held before the load
    // The first 44 bytes hold the address and the language (byte 40) but not the time zone. The
    // load takes only what the file has, so time_zone stays at the -5 from memory and does not
    // become the stored 8.
    put("UserPref.sav", image_of(stored).substr(0, 44));
    user_pref_load();
    EXPECT_EQ(user_pref_record()->ip[3], 42);
    EXPECT_EQ(user_pref_record()->time_zone, -5);
    EXPECT_EQ(lang_get(), 1);
    EXPECT_EQ(file("UserPref.sav").size(), 44u) << "an accepted file is not rewritten";
}

TEST_F(SettingsStore, ForeignUserPrefKeepsNoForeignByte) {
    std::string foreign(sizeof(UserPref), '\xAB');
    put("UserPref.sav", foreign);
    // Both the language set here and bit 0 of the foreign byte 0xAB are 1, so ending at language 0
    // shows that the default preference was applied and neither of these survived.
    lang_set(1);
    user_pref_load();
    EXPECT_EQ(image_of(*user_pref_record()), user_pref_defaults_image());
    EXPECT_EQ(file("UserPref.sav"), user_pref_defaults_image());
    EXPECT_EQ(lang_get(), 0);
}

TEST_F(SettingsStore, LanguageFollowsBitZeroOfByte40) {
    // Only the lowest bit counts: 2 is binary 10 and gives language 0, 3 is binary 11 and gives 1.
    // The second to fourth cases each expect the other language than the case before, so a load
    // that left the language alone would fail.
    const struct {
        uint8_t byte40;
        int lang;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {0xFF, 1}};
    for (const auto& c : cases) {
        UserPref p = record_from<UserPref>(user_pref_defaults_image());
        p.language = c.byte40;
        put("UserPref.sav", image_of(p));
        user_pref_load();
        EXPECT_EQ(lang_get(), c.lang) << int(c.byte40);
    }
}

// Only the version word is wrong here. The load keeps the serial, zeroes word_4 and byte_8, and
// puts the right version in memory without touching the file.
TEST_F(SettingsStore, DevInfoWithWrongVersionKeepsSerialInMemoryOnly) {
    devInfo stored{};
    stored.id = kDevInfoId;
    stored.word_4 = 0x11223344;
    stored.byte_8 = 9;
    stored.version = 0x4104;
    std::memcpy(stored.serial, "PX2026A0000000012345", kSerialLength);
    put("devInfo_0.sav", image_of(stored));

    dev_info_load();
    const devInfo* d = dev_info_get();
    EXPECT_EQ(d->id, kDevInfoId);
    EXPECT_EQ(d->word_4, 0u);
    EXPECT_EQ(d->byte_8, 0);
    EXPECT_EQ(d->version, kDevInfoVersion);
    // The serial fills all 20 characters of its length, so it is read with an explicit length and
    // not as a zero-terminated text.
    EXPECT_EQ(std::string(d->serial, kSerialLength), "PX2026A0000000012345");
    EXPECT_EQ(file("devInfo_0.sav"), image_of(stored)) << "the wrong word stays on disk";
}

TEST_F(SettingsStore, DevInfoSaveWritesTheRecord) {
    dev_info_load();
    std::memcpy(dev_info_get()->serial, "SN000000000000000001", kSerialLength);
    EXPECT_EQ(dev_info_save(), 1);
    EXPECT_EQ(file("devInfo_0.sav"), image_of(*dev_info_get()));
    // Clears the record in memory so that the serial found afterwards can only come from the file.
    settings_records_clear();
    dev_info_load();
    EXPECT_EQ(std::string(dev_info_get()->serial, kSerialLength), "SN000000000000000001");
}

// Nothing is loaded explicitly: the fixture left the record cleared, and the getter must read the
// file by itself before it answers. Setting the language must then reach the file too.
TEST_F(SettingsStore, UserPrefGetLoadsAForeignRecordFirst) {
    UserPref p = record_from<UserPref>(user_pref_defaults_image());
    p.fan_speed = 77;
    put("UserPref.sav", image_of(p));
    EXPECT_EQ(user_pref_get()->fan_speed, 77);
    EXPECT_EQ(user_pref_language_set(1), 1);
    EXPECT_EQ(record_from<UserPref>(file("UserPref.sav")).language, 1);
}

// Stands outside the fixture, whose SetUp would create the folder. Loading must still leave valid
// identifying words in memory, while both saves answer 0.
TEST(SettingsStoreNoCard, MissingDataFolderReportsFailureAndKeepsDefaultsInMemory) {
    testing_support::SandboxRoot root;  // no SD card folder at all
    settings_records_clear();
    settings_load_all();
    EXPECT_EQ(settings_get()->id, kUserSettingId);
    EXPECT_EQ(user_pref_record()->id, kUserPrefId);
    EXPECT_EQ(settings_save(0), 0);
    EXPECT_EQ(user_pref_save(), 0);
}

}  // namespace

namespace {

// The unchecked load answers the number of bytes it read, 100 here and 0 for a missing file. Bytes
// that the checked load would replace by defaults land in the record unchanged.
TEST_F(SettingsStore, UncheckedLoadTakesAForeignRecordAsItIs) {
    put("save1.sav", std::string(100, '\x55'));
    EXPECT_EQ(settings_load_unchecked(1), 100u);
    const std::string image = image_of(*settings_get());
    EXPECT_EQ(image.substr(0, 100), std::string(100, '\x55'));
    EXPECT_EQ(file("save1.sav"), std::string(100, '\x55'));  // nothing written back
    EXPECT_EQ(settings_load_unchecked(7), 0u);               // missing
}

TEST_F(SettingsStore, ByteImagesOfTheSmallDefaults) {
    pgm_view_layer_slot_reset(2);
    pgm_view_layer_slot_reset(4);  // no such slot
    const std::string image = image_of(*settings_get());
    // Slots count from 0, so slot 2 starts after the 1164 bytes before the block, 16 bytes ahead
    // of the slots, and two whole slots.
    const size_t layer2 = 1164 + 16 + 2 * sizeof(LayerState);
    EXPECT_EQ(image[layer2 + 26], 0);
    EXPECT_EQ(static_cast<uint8_t>(image[layer2 + 28]), 50);

    // Filling the block with 0xEE first makes any byte the default routine fails to write show up
    // in the comparison.
    std::memset(&settings_get()->scaler, 0xEE, sizeof(OutputScalerBlock));
    output_scaler_defaults();
    const std::string scaler = image_of(*settings_get()).substr(488, sizeof(OutputScalerBlock));
    std::string expected(sizeof(OutputScalerBlock), '\0');
    expected[0] = 100;
    // 1000 is 0x03E8 and is stored low byte first: 0xE8 at offset 22, 0x03 at offset 23.
    expected[22] = static_cast<char>(1000 & 0xFF);
    expected[23] = static_cast<char>(1000 >> 8);
    EXPECT_EQ(scaler, expected);

    clock_fields_default_with_flag(3);
    const std::string clock = image_of(*settings_get()).substr(1406, 10);
    // The length 10 is needed because the text starts with zero bytes; without it the string would
    // end up empty.
    EXPECT_EQ(clock, std::string("\x00\x00\x00\x01\x04\x01\xea\x07\x03\x01", 10));
}

}  // namespace
