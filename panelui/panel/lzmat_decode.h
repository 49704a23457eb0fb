// The LZMAT decompressor of the keypad board tools' compressed blocks.
//
// A block is read through a cursor that moves in bytes and half bytes: a tag byte says for up to
// eight tokens whether each is a literal byte or a match (a distance back into the output and a
// count); a match whose count field is all ones copies words of the input verbatim instead.
//
// Every read and write is checked against its buffer: a field that runs past the end of the input
// is inconsistent data (257), whatever the compressed bytes say. Pure function, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The decoder's codes (0 is success).
enum LzmatCode : int {
    kLzmatOk = 0,
    kLzmatInputShort = 257,      // a field runs past the end of the input
    kLzmatCountShort = 258,      // an 8-bit count runs past the end
    kLzmatLongCountShort = 259,  // a 16-bit count runs past the end
    kLzmatDistanceTooFar = 260,  // a match reaches before the start of the output
    kLzmatWordsTooLarge = 272,   // a word chunk would grow the output past its capacity
    kLzmatMatchTooLarge = 273,   // a match would grow the output past its capacity
    kLzmatIntegrityFirst = kLzmatInputShort,
    kLzmatIntegrityLast = kLzmatDistanceTooFar,
};

// Decodes `in` (length `in_length`) into at most `out_capacity` bytes at `out`; sets *out_length
// to the decoded length and answers kLzmatOk, or answers one of the codes above (then
// *out_length holds what was decoded before the fault).
int lzmat_decode(const uint8_t* in, size_t in_length, uint8_t* out, size_t out_capacity,
                 size_t* out_length);
