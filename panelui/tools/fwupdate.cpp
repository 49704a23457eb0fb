// fwupdate: the firmware update roads without the screens, with the program's settings
// (PEMO_DEVICE_ROOT, PEMO_UPDATE_HOST, PEMO_TLS_CA, PEMO_UPDATE_PUBKEY, ...).
//
//   fwupdate info                 fetch the update information and compare the version
//   fwupdate download [--board N] fetch, download, verify, unpack over the SD card, boot image
//   fwupdate usb [--board N]      the USB disk road
//
// Prints the tips the screens would show, a failure's reason on the line below; exit status 0 only
// on success. The main board version (default 0) decides whether BOOT_OLD.BIN replaces BOOT.BIN
// (every version but 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panelui/cloud/cloud_http.h"
#include "panelui/cloud/firmware_update.h"
#include "platform/device_root.h"
#include "platform/port_settings.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: fwupdate info|download|usb [--board N]\n");
    return 2;
}

int tip(int id, const std::string& reason = "") {
    std::printf("%s\n", update_text_english(id));
    if (!reason.empty()) std::printf("%s\n", reason.c_str());
    return id == kTextUpdateDone ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // It links the code that reads the ports: a bad port setting is refused here as by every
    // program that does.
    if (!host::port_settings_usable("fwupdate")) return 2;
    // Off the device only a device root of its own keeps this off the PC's own files.
    if (!host::device_root_usable("fwupdate")) return 2;
    if (argc < 2) return usage();
    const std::string command = argv[1];
    int board = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--board") == 0 && i + 1 < argc)
            board = std::atoi(argv[++i]);
        else
            return usage();
    }
    cloud_http_global_init();
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (command == "usb") {
        std::string name;
        const int probe = firmware_update_usb_probe(&name);
        if (probe == kTextNoDigest) {
            std::printf("%s\n", update_probe_message(probe, name).c_str());
            return 1;
        }
        if (probe != kTextUpdateFile) return tip(probe), 1;
        std::printf("%s %s\n", update_text_english(kTextUpdateFile), name.c_str());
        std::string why;
        const int result = firmware_update_usb(board, &name, &why);
        return tip(result, why);
    }
    if (command != "info" && command != "download") return usage();
    UpdateInfo info;
    if (firmware_info_fetch(&info) != 0) {
        std::printf("%s\n", update_text_english(140));
        return 1;
    }
    const VersionCompare compare = update_version_compare(info.version_name);
    const int compare_text = compare == VersionCompare::Newer    ? kTextNewVersion
                             : compare == VersionCompare::Latest ? kTextLatest
                                                                 : kTextVersionError;
    std::printf("%s %s\n", update_text_english(compare_text), info.version_name.c_str());
    if (command == "info") return compare == VersionCompare::ParseError ? 1 : 0;
    int last = -1;
    std::string why;
    const int result = firmware_online_update(
        info, board,
        [&](int percent) {
            if (percent / 10 != last / 10) std::printf("%d%%\n", percent);
            last = percent;
        },
        &why);
    if (result == kTextUpdateDone) {
        std::printf("New firmware updated!\nPlease restart the power button.\n");
        return 0;
    }
    return tip(result, why);
}
