// The NDI profile file of the NDI device test harness: "/tmp/NDI6/ndi6-config.v1.json" below the
// device root, a JSON text of at most 2047 bytes (a longer file, or a change that would make it
// longer, is refused and the file stays as it was). Getters and setters address single members
// by code; each one first makes sure the file exists with the default text.
//
// Not thread-safe: the harness's caller uses it from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kNdiProfileFolder = "/tmp/NDI6";
constexpr const char* kNdiProfilePath = "/tmp/NDI6/ndi6-config.v1.json";
constexpr size_t kNdiProfileBytes = 2048;

enum NdiProfileMember : int {
    kNdiMachineName = 0,
    kNdiSendMetadata = 1,
    kNdiNetworksIps = 2,
    kNdiNetworksDiscovery = 3,
    kNdiGroupsSend = 4,
    kNdiGroupsRecv = 5,
    kNdiAdaptersAllowed = 6,
    kNdiRudpSendEnable = 7,
    kNdiRudpRecvEnable = 8,
    kNdiMulticastSend = 9,
    kNdiMulticastRecvEnable = 10,
    kNdiTcpSendEnable = 11,
    kNdiTcpRecvEnable = 12,
    kNdiUnicastSendEnable = 13,
    kNdiUnicastRecvEnable = 14,
};

struct NdiMulticastSend {
    int32_t ttl;
    uint8_t enable;
    char netmask[16];
    char netprefix[16];
};
static_assert(sizeof(NdiMulticastSend) == 40, "the value length of member 9 is 40");

// Where a profile lives and, when a device holds one, its in-memory copy (kNdiProfileBytes).
struct NdiProfileRef {
    std::string path;             // absolute device path; resolved below the device root
    char* device_text = nullptr;  // the device's profile text, or null without a device
};

// Creates the folder (mkdir) and the file with the default text and its NUL when missing; 1, or
// 0 with "Error: Failed to create default profile!".
int ndi_profile_make_default(const std::string& path);
// Changes one member (see the member codes) and writes the document back; 1, or 0. A text value
// is read up to its NUL or `value_length` bytes when that is positive; a boolean is one byte;
// member 9 takes an NdiMulticastSend of exactly 40 bytes.
int ndi_profile_set(const NdiProfileRef& ref, int code, const void* value, int value_length,
                    bool remove);
// Copies one member into `buffer`; 1 when something was copied, else 0.
int ndi_profile_get(const NdiProfileRef& ref, int code, void* buffer, int length);
// Parses a profile text; prints "[Error] The profile format error" or "The profile format is
// correct" and answers whether it is an object with an "ndi" object.
bool ndi_profile_check(const char* text);
