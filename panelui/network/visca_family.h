// The VISCA command and inquiry family as one table of byte patterns.
//
// A pattern lists the command bytes after the header byte (the send adds the header and 0xFF),
// one token per byte or per parameter:
//   "01"         a fixed byte (two hexadecimal digits)
//   "pp" "VV" "WW"  one parameter byte (pan and tilt speeds are VV and WW)
//   "2p" "3p"    a fixed high half with the parameter's low three bits (zoom and focus speeds)
//   "n2" .. "n5" one parameter spread over 2-5 bytes, one half byte in each, highest first
// Parameters are taken in pattern order. Inquiries say how their answer is read from the reply.
//
// The builders in visca.h that the program calls run through the same table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panelui/network/visca.h"

struct ViscaFamilyEntry {
    const char* name;     // the key callers and tools use
    const char* pattern;  // see above
    ViscaAnswer answer;   // ViscaAnswer::None for a command
};

// The whole family, and one entry by name (nullptr when none has it).
const ViscaFamilyEntry* visca_family_table(size_t* count);
const ViscaFamilyEntry* visca_family_find(const char* name);

// How many parameters an entry's pattern takes.
int visca_family_param_count(const ViscaFamilyEntry& entry);

// The command bytes of an entry with its parameters into packet bytes 1.. (length set); false
// when the parameter count is wrong. A parameter wider than its field keeps its low bits (a
// speed of 9 in "2p" is 1, a pan of -2 in "n4" is 0xFFFE).
bool visca_family_build(const ViscaFamilyEntry& entry, const uint32_t* params, size_t count,
                        ViscaPacket& packet);

// Builds, sends and waits as the context says; an inquiry's answer goes to *value (and for the
// nine-byte and version answers, their bytes to `out`: 9 bytes, or vendor, model, ROM version
// (two bytes each, high first) and socket count, 7 bytes). 255 for an unknown name, wrong
// parameters, a failed send or an unaccepted reply.
uint8_t visca_family_run(ViscaContext& ctx, uint8_t receiver, const char* name,
                         const uint32_t* params = nullptr, size_t count = 0,
                         uint32_t* value = nullptr, uint8_t* out = nullptr);
