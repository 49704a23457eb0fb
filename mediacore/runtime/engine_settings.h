// The command module's own settings records: raw little-endian images in files whose names are
// appended to the prefix "/tmp/commonsn" without a separator. Everything here runs on the command
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct UserPref {
    uint32_t id;   // 0x06247638
    uint8_t flag;  // 0 or 1
    uint8_t unused5;
    uint16_t save_interval_ms;  // user-settings auto-save; 0 = none
    uint8_t flag8;
    uint8_t flag9;
    uint8_t address[4];  // dotted order
    uint8_t gateway[4];
    uint8_t mask[4];
    uint8_t name_server1[4];
    uint8_t name_server2[4];
    uint8_t unused30[6];
};

struct DevInfo {
    uint32_t id;  // 0x4BCD365C
    uint32_t word;
    uint8_t byte8;
    uint8_t unused9[3];
    uint32_t version;  // 0x3200
    uint32_t unused16;
};

struct UserSetting_TypeDef {
    uint32_t userSettingId;  // 0x20211130
    uint8_t workMode;
    char inputURL[9][256];
    uint16_t word2309;
    uint8_t unused2311;
    uint32_t endId;  // 0x123456
};
#pragma pack(pop)

static_assert(sizeof(UserPref) == 36, "UserPref layout");
static_assert(sizeof(DevInfo) == 20, "DevInfo layout");
static_assert(sizeof(UserSetting_TypeDef) == 2316, "UserSetting_TypeDef layout");

constexpr uint32_t kUserPrefId = 0x06247638;
constexpr uint32_t kDevInfoId = 0x4BCD365C;
constexpr uint32_t kDevInfoVersion = 0x3200;
constexpr uint32_t kUserSettingId = 0x20211130;
constexpr uint32_t kUserSettingEndId = 0x123456;

// Name servers that a reset of UserPref puts in (public resolvers).
constexpr uint8_t kDefaultNameServer1[4] = {8, 8, 8, 8};
constexpr uint8_t kDefaultNameServer2[4] = {8, 8, 4, 4};

// File helpers under the prefix (names relative to it).
// Creates every missing folder named before the prefix's last '/'.
void engine_settings_folder_make();
// Reads at most `size` bytes of the file into `record`: the count, 0 when it cannot be opened.
size_t engine_read_file_whole(const char* name, void* record, size_t size);
// Writes the record, truncating the file: 1, or 0 when it cannot be written.
int engine_write_file_whole(const char* name, const void* record, size_t size);

// Live settings operations.
void engine_settings_alloc();
void engine_settings_load_all();
void engine_pref_defaults();
void engine_devinfo_load();
void engine_usersetting_read(int slot);
void WriteUserSetting(int slot);
void engine_usersetting_defaults();
void engine_usersetting_load(int slot);
UserPref& engine_pref_get();
UserSetting_TypeDef* engine_usersetting_get();
DevInfo& engine_devinfo_get();

// Drops the working and shadow blocks (tests use it to start the engine again).
void engine_settings_discard();

// Operations that nothing in the engine calls.
void engine_pref_read();
int engine_pref_save();
void engine_pref_load(bool write_back);
const uint8_t* engine_pref_address();
uint8_t engine_pref_flag_get();
void engine_pref_flag_set(uint8_t value);
void engine_pref_address_set(const uint8_t bytes[4]);
void engine_pref_mask_set(const uint8_t bytes[4]);
void engine_pref_gateway_set(const uint8_t bytes[4]);
const uint8_t* engine_pref_mask();
const uint8_t* engine_pref_gateway();
void engine_pref_flag9_set(bool on);
void engine_devinfo_read();
int engine_devinfo_save();
uint32_t engine_devinfo_word_get();
void engine_devinfo_word_set(uint32_t value);
void engine_usersetting_save(int slot);
void engine_usersetting_load_nosave(int slot);
UserSetting_TypeDef* engine_usersetting_shadow();
void engine_usersetting_auto_save();

// Seven operations of this module that nothing calls: four that do nothing and three that answer
// a constant whatever the records hold.
void engine_settings_noop_1();
void engine_settings_noop_2();
void engine_settings_noop_3();
void engine_settings_noop_4();
int engine_settings_answer_zero_1();
int engine_settings_answer_zero_2();
int engine_settings_answer_one();
