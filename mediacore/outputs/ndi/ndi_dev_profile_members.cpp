// The profile members of the NDI device's public operations (see ndi_dev_profile.h).
#include <cstdio>
#include <cstring>

#include "mediacore/outputs/ndi/ndi_dev.h"
#include "mediacore/outputs/ndi/ndi_dev_profile.h"
#include "mediacore/outputs/ndi/ndi_dev_state.h"

namespace {

// Accepts a null ctrl and then uses the standard path without a device copy. The result holds a
// pointer to the device's own buffer, so it must not be kept longer than the device.
NdiProfileRef profile_of(NDI_Dev_Ctrl* ctrl) {
    NdiProfileRef ref;
    ref.path = ctrl && !ctrl->profile_path.empty() ? ctrl->profile_path : kNdiProfilePath;
    ref.device_text = ctrl && ctrl->device ? ctrl->device->profile_text : nullptr;
    return ref;
}
}  // namespace

// The length 0 tells ndi_profile_set to read up to the NUL. An empty text is refused, so the name
// can be replaced here but not cleared.
int NDI_Dev_Set_Machine_Name(NDI_Dev_Ctrl* ctrl, const char* text) {
    if (!text || !text[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiMachineName, text, 0, false);
}

int NDI_Dev_Set_Metadata(NDI_Dev_Ctrl* ctrl, const char* text) {
    if (!text || !text[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiSendMetadata, text, 0, false);
}

// With which at 0 both groups are set, with 1 the send group, with 2 the receive group. The result
// 1 says that the arguments were accepted, not that the profile was written.
int NDI_Dev_Set_Groups(NDI_Dev_Ctrl* ctrl, int which, const char* text) {
    if (!text || !text[0] || which < 0 || which > 2) return 0;
    if (which != 2) ndi_profile_set(profile_of(ctrl), kNdiGroupsSend, text, 0, false);
    if (which != 1) ndi_profile_set(profile_of(ctrl), kNdiGroupsRecv, text, 0, false);
    return 1;
}

// Off needs no server and removes the setting; on needs a non-empty server text.
int NDI_Dev_Set_Discovery(NDI_Dev_Ctrl* ctrl, uint8_t on, const char* server) {
    if (!on) return ndi_profile_set(profile_of(ctrl), kNdiNetworksDiscovery, nullptr, 0, true);
    if (!server || !server[0]) return 0;
    return ndi_profile_set(profile_of(ctrl), kNdiNetworksDiscovery, server, 0, false);
}

// Multicast and unicast are set as opposites: on switches both unicast members off and both
// multicast members on, and off does the reverse.
int NDI_Dev_Set_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t on, int ttl, const char* prefix,
                          const char* mask) {
    // Stays zeroed for off; enable 0 then makes the setter keep the stored ttl, mask and prefix.
    NdiMulticastSend send{};
    const uint8_t member_on = 1, member_off = 0;
    const NdiProfileRef ref = profile_of(ctrl);
    if (on) {
        // Refused before the first write, so a text that is too long changes nothing. A full
        // dotted IPv4 text has 15 characters and just fits with its NUL.
        if (!prefix || !mask || strnlen(prefix, 16) > 15 || strnlen(mask, 16) > 15) return 0;
        send.ttl = ttl;
        send.enable = 1;
        std::snprintf(send.netmask, sizeof send.netmask, "%s", mask);
        std::snprintf(send.netprefix, sizeof send.netprefix, "%s", prefix);
    }
    // Four separate load, change and store rounds, each building on the text the one before it
    // left. Their results are not passed on.
    ndi_profile_set(ref, kNdiUnicastSendEnable, on ? &member_off : &member_on, 1, false);
    ndi_profile_set(ref, kNdiUnicastRecvEnable, on ? &member_off : &member_on, 1, false);
    ndi_profile_set(ref, kNdiMulticastSend, &send, sizeof send, false);
    ndi_profile_set(ref, kNdiMulticastRecvEnable, on ? &member_on : &member_off, 1, false);
    return 1;
}

// Gives 0 and leaves the buffer alone when the name does not fit with its NUL.
int NDI_Dev_Get_Machine_Name(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiMachineName, buffer, length);
}

int NDI_Dev_Get_Metadata(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiSendMetadata, buffer, length);
}

int NDI_Dev_Get_Discovery(NDI_Dev_Ctrl* ctrl, char* buffer, int length) {
    return ndi_profile_get(profile_of(ctrl), kNdiNetworksDiscovery, buffer, length);
}

// Handles the two groups independently; a null buffer or a length of 0 or less skips that group.
// The result is 1 as soon as one buffer was filled.
int NDI_Dev_Get_Groups(NDI_Dev_Ctrl* ctrl, char* send, int send_length, char* recv,
                       int recv_length) {
    const NdiProfileRef ref = profile_of(ctrl);
    int copied = 0;
    const struct {
        int code;
        char* buffer;
        int length;
    } groups[] = {{kNdiGroupsSend, send, send_length}, {kNdiGroupsRecv, recv, recv_length}};
    for (const auto& g : groups) {
        if (!g.buffer || g.length <= 0) continue;
        if (ndi_profile_get(ref, g.code, g.buffer, g.length)) {
            ++copied;
        } else if (g.length > 6) {
            // Fallback when the profile gives no text or the text does not fit. The 7 bytes
            // include the NUL, hence the test for a length above 6.
            std::memcpy(g.buffer, "Public", 7);
            ++copied;
        }
    }
    return copied > 0 ? 1 : 0;
}

// Each output pointer may be null. A prefix or mask that does not fit its buffer is left out
// without changing the result, so 1 does not prove that both texts were copied.
int NDI_Dev_Get_Multicast(NDI_Dev_Ctrl* ctrl, uint8_t* enable, int* ttl, char* prefix,
                          int prefix_length, char* mask, int mask_length) {
    NdiMulticastSend send{};
    if (!ndi_profile_get(profile_of(ctrl), kNdiMulticastSend, &send, sizeof send)) return 0;
    if (enable) *enable = send.enable;
    if (ttl) *ttl = send.ttl;
    if (prefix && std::strlen(send.netprefix) < static_cast<size_t>(prefix_length))
        std::memcpy(prefix, send.netprefix, std::strlen(send.netprefix) + 1);
    if (mask && std::strlen(send.netmask) < static_cast<size_t>(mask_length))
        std::memcpy(mask, send.netmask, std::strlen(send.netmask) + 1);
    return 1;
}
