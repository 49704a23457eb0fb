// The engine's device identifier: the 20 characters (digits and capital letters) that every JSON
// answer carries as "deviceUuid". It is fixed at build time (the CMake setting
// PEMO_DEVICE_UUID, checked when the build is configured and again here) and is not the serial
// number that the control program keeps.
#pragma once

#include <cstddef>

#ifndef ENGINE_DEVICE_UUID
#define ENGINE_DEVICE_UUID "PD20260000000000001A"
#endif

constexpr size_t kDeviceUuidLength = 20;

// True for exactly 20 digits and capital letters.
constexpr bool device_uuid_valid(const char* text) {
    size_t n = 0;
    for (; text[n] != '\0'; ++n) {
        const char c = text[n];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return n == kDeviceUuidLength;
}

constexpr char device_uuid[] = ENGINE_DEVICE_UUID;
static_assert(device_uuid_valid(device_uuid),
              "the device identifier has 20 characters, digits and capital letters");

// The name the command code has used for it.
constexpr const char* kDeviceUuid = device_uuid;
