// Fuzzes the NDI profile reader and writer: the input is the profile file; every getter and
// setter runs on it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "mediacore/outputs/ndi/ndi_dev.h"
#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "platform/host_paths.h"

namespace {

// Set once in LLVMFuzzerInitialize; write_profile then replaces this file for every input.
std::string g_file;
std::string g_folder;

// Runs at exit; the error_code overload keeps a failed removal from throwing there.
void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// Mode wb empties the file first, so nothing that an earlier input's setters wrote carries over.
void write_profile(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when it can be: every call reads and writes the file.
    char shm_folder[] = "/dev/shm/fuzz-ndi-profile-XXXXXX";
    std::string tmp_made = host::device_path("/tmp") + "/fuzz-ndi-profile-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so both candidates are writable arrays;
    // g_folder takes a copy because they end with this function.
    char* folder = access("/dev/shm", W_OK) == 0 ? shm_folder : tmp_made.data();
    if (!mkdtemp(folder)) std::abort();
    g_folder = folder;
    std::atexit(remove_folder);
    // Comes after tmp_made is built and before g_file is, so that the profile path resolves below
    // the new folder.
    host::set_device_root(folder);
    ndi_profile_make_default(kNdiProfilePath);
    g_file = host::device_path(kNdiProfilePath);
    // The profile's error lines would drown the fuzzer's own output.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NDI_Dev_Ctrl ctrl;
    ctrl.profile_path = kNdiProfilePath;
    char a[64], b[8], c[16], d[16];
    uint8_t enable = 0;
    int ttl = 0;
    write_profile(data, size);
    NDI_Dev_Get_Machine_Name(&ctrl, a, sizeof a);
    NDI_Dev_Get_Metadata(&ctrl, b, sizeof b);
    NDI_Dev_Get_Discovery(&ctrl, a, sizeof a);
    NDI_Dev_Get_Groups(&ctrl, a, sizeof a, b, sizeof b);
    NDI_Dev_Get_Multicast(&ctrl, &enable, &ttl, c, sizeof c, d, sizeof d);
    NdiProfileRef ref;
    ref.path = kNdiProfilePath;
    // Codes 0 to 15 match the range of data[0] % 16 in the setters below; the second read leaves
    // room for one byte only.
    for (int code = 0; code <= 15; ++code) {
        ndi_profile_get(ref, code, a, sizeof a);
        ndi_profile_get(ref, code, b, 1);
    }
    // Three setters chosen by the input, on the file as given.
    const std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    const uint8_t on = size > 2 ? data[2] & 1 : 1;
    // Selectors are read from the last byte backwards: a last byte of 13 picks case 5, two bytes
    // of input run two setters and empty input runs none. The file is not rewritten in between, so
    // a later setter meets what an earlier one left.
    for (size_t i = 0; i < 3 && i < size; ++i) {
        switch (data[size - 1 - i] % 8) {
            case 0:
                NDI_Dev_Set_Machine_Name(&ctrl, text.c_str());
                break;
            case 1:
                NDI_Dev_Set_Metadata(&ctrl, "<m/>");
                break;
            case 2:
                NDI_Dev_Set_Groups(&ctrl, static_cast<int>(size % 3), "Cams");
                break;
            case 3:
                NDI_Dev_Set_Discovery(&ctrl, on, "10.0.0.5");
                break;
            case 4:
                NDI_Dev_Set_Multicast(&ctrl, on, 4, "239.1.0.0", "255.255.0.0");
                break;
            case 5:
                // The loop condition i < size means that data[0] exists here.
                ndi_profile_set(ref, data[0] % 16, &on, 1, false);
                break;
            case 6:
                ndi_profile_set(ref, kNdiNetworksDiscovery, "x", 1, true);
                break;
            default:
                // Passes the length, so zero bytes inside the text go along, while c_str() in case
                // 0 ends at the first one.
                ndi_profile_set(ref, data[0] % 16, text.data(), static_cast<int>(text.size()),
                                false);
                break;
        }
    }
    return 0;
}
