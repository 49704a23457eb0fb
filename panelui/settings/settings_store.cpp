/*
 * Moves three in-memory records between memory and their files: UserSetting, UserPref and devInfo.
 * Loads read straight into the live record and check its identifying fields afterwards, resetting
 * it when they do not match. Saves of the three standard files go through a SaveMark shared with
 * the auto-save, which gets the same marks and write functions through the SavedRecord getters.
 */
#include "panelui/settings/settings_store.h"

#include <cstdio>
#include <cstring>

#include "panelui/runtime/lang.h"
#include "panelui/runtime/user_setting.h"
#include "panelui/settings/settings_defaults.h"
#include "panelui/settings/settings_files.h"

namespace {

// File names are formatted into a buffer of this size.
constexpr size_t kNameBuffer = 16;

// Returned by value, so the text lives in the caller's object and not in a shared buffer. The 16
// bytes hold "devInfo_0.sav" (13 characters and the terminator) and slots of up to seven digits;
// snprintf cuts longer names.
struct FileName {
    char text[kNameBuffer];
};

FileName settings_file_name(int slot) {
    FileName n{};
    std::snprintf(n.text, sizeof n.text, "save%d.sav", slot);
    return n;
}

FileName dev_info_file_name() {
    FileName n{};
    std::snprintf(n.text, sizeof n.text, "devInfo_%d.sav", 0);
    return n;
}

const char kUserPrefFile[] = "UserPref.sav";

SaveMark g_settings_mark;
SaveMark g_user_pref_mark;
SaveMark g_dev_info_mark;

// Fixed to slot 0 and without parameters, because the mark and the auto-save call it later without
// knowing a slot.
int settings_write() {
    return write_file_whole(settings_file_name(0).text, settings_get(), sizeof(UserSetting));
}

int user_pref_write() {
    return write_file_whole(kUserPrefFile, user_pref_record(), sizeof(UserPref));
}

int dev_info_write() {
    return write_file_whole(dev_info_file_name().text, dev_info_get(), sizeof(devInfo));
}

}  // namespace

void settings_load_all() {
    // Comes before the loads, which may themselves write a reset record back. The shadow is taken
    // last so that it starts from the loaded settings.
    settings_temporaries_remove();
    user_pref_load();
    dev_info_load();
    settings_load(0);
    settings_shadow_get();
}

void settings_load(int slot) {
    FileName name = settings_file_name(slot);
    UserSetting* s = settings_get();
    // The count is not used: a missing file leaves the record as it was in memory, and the id and
    // end marker alone decide whether it is kept.
    read_file_whole(name.text, s, sizeof *s);
    if (s->id == kUserSettingId && s->end_marker == kUserSettingEndMarker) return;
    std::printf("reset user save\r");
    settings_defaults();
    settings_save(slot);
}

size_t settings_load_unchecked(int slot) {
    FileName name = settings_file_name(slot);
    return read_file_whole(name.text, settings_get(), sizeof(UserSetting));
}

int settings_save(int slot) {
    FileName name = settings_file_name(slot);
    std::printf("save %s\n", name.text);
    // Only slot 0 has a mark; a failed write of another slot is reported to the caller and not
    // repeated by the auto-save.
    if (slot == 0) return g_settings_mark.save(settings_write) ? 1 : 0;
    return write_file_whole(name.text, settings_get(), sizeof(UserSetting));
}

UserPref* user_pref_get() {
    if (user_pref_record()->id != kUserPrefId) user_pref_load();
    return user_pref_record();
}

void user_pref_load() {
    UserPref* p = user_pref_record();
    read_file_whole(kUserPrefFile, p, sizeof *p);
    if (p->id != kUserPrefId) {
        std::printf("UserPref ID = 0x%x\r\n", p->id);
        user_pref_defaults();
        std::printf("reset userPref\r");
        user_pref_save();
    }
    // Runs after a possible reset, so the default language is applied too. Only bit 0 selects: a
    // stored 3 sets language 1, and the byte itself stays 3.
    lang_set(p->language & 1);
}

int user_pref_save() {
    return g_user_pref_mark.save(user_pref_write) ? 1 : 0;
}

int user_pref_language_set(int lang) {
    // Changes the record and its file only; this function does not call lang_set.
    user_pref_record()->language = static_cast<uint8_t>(lang);
    return user_pref_save();
}

void dev_info_load() {
    FileName name = dev_info_file_name();
    devInfo* d = dev_info_get();
    read_file_whole(name.text, d, sizeof *d);
    if (d->id == kDevInfoId && d->version == kDevInfoVersion) return;
    std::printf("Device ID = 0x%x\r\n", d->id);
    // Only these four fields are replaced; the rest of the record keeps what was read, and the
    // file is not touched until dev_info_save.
    d->id = kDevInfoId;
    d->word_4 = 0;
    d->byte_8 = 0;
    d->version = kDevInfoVersion;
    std::printf("reset Device info\r");
}

int dev_info_save() {
    FileName name = dev_info_file_name();
    std::printf("device %s\n", name.text);
    return g_dev_info_mark.save(dev_info_write) ? 1 : 0;
}

SavedRecord settings_saved_record() {
    // Static so that name.text still points to live storage after the return.
    static const FileName name = settings_file_name(0);
    return {name.text, &g_settings_mark, settings_write};
}

SavedRecord user_pref_saved_record() {
    return {kUserPrefFile, &g_user_pref_mark, user_pref_write};
}

SavedRecord dev_info_saved_record() {
    static const FileName name = dev_info_file_name();
    return {name.text, &g_dev_info_mark, dev_info_write};
}
