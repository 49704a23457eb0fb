// The stream URL file as a USB disk or the SD card may bring it: any bytes are read into the
// table without overrunning an entry, and only entries that pass the push URL rule count as
// valid; an entry that is not valid and not blank has its reason.
// The same bytes as the file the USB reader thread finds on the disk are taken the same way.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/push_url.h"
#include "panelui/engine/stream_urls.h"
#include "platform/host_paths.h"

namespace {

const std::string& root() {
    static const std::string r = [] {
        std::string tmpl = host::device_path("/tmp") + "/fuzz_stream_urls_XXXXXX";
        const char* made = mkdtemp(tmpl.data());
        if (!made) std::abort();
        host::set_device_root(made);
        return std::string(made);
    }();
    return r;
}

void table_check() {
    for (int i = 0; i < kStreamUrlCount; ++i) {
        const std::string url = page_output_stream_url_get(i);
        if (url.size() > kStreamUrlMax) std::abort();
        const bool valid = page_output_stream_url_valid(i) != 0;
        if (valid && (!push_url_usable(url) || push_url_blank(url))) std::abort();
        if (!valid && !push_url_blank(url) && page_output_stream_url_problem(i) == nullptr)
            std::abort();
        if (!url.empty() && url.back() == '\r') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    root();
    page_output_stream_urls_reset();
    page_output_stream_ini_save();  // makes the folder and a file to overwrite
    FILE* f = std::fopen(stream_ini_path().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    page_output_stream_ini_load();
    table_check();
    const std::string usb = root() + "/run/media/udisk-sda1";
    mkdir((root() + "/run").c_str(), 0755);
    mkdir((root() + "/run/media").c_str(), 0755);
    mkdir(usb.c_str(), 0755);
    f = std::fopen((usb + "/PEMO_DAX_RTMP.ini").c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    page_output_stream_urls_reset();
    page_output_stream_local_run();
    page_output_stream_local_apply();
    table_check();
    return 0;
}
