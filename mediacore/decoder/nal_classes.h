// NAL unit classes of H.264 and HEVC as the stream splitter needs them: the type from the header
// byte(s), and whether a type is an access-unit delimiter, a picture slice (VCL), an end of
// sequence or stream, or a unit that starts a new access unit (parameter sets, SEI and the like).
#pragma once

#include <cstdint>

struct INalParser {
    virtual ~INalParser() = default;
    virtual int headerSize() const = 0;
    // The type from the first header byte.
    virtual int ReadNalType(uint8_t first_byte) const = 0;
    virtual bool IsAUD(int type) const = 0;
    virtual bool IsVcl(int type) const = 0;
    virtual bool IsEosOrEob(int type) const = 0;
    virtual bool CheckNewAU(int type) const = 0;
};

struct AvcParser : INalParser {
    int headerSize() const override { return 1; }
    int ReadNalType(uint8_t b) const override { return b & 0x1F; }
    bool IsAUD(int t) const override { return t == 9; }
    bool IsVcl(int t) const override { return t == 1 || t == 5; }
    bool IsEosOrEob(int t) const override { return t == 10 || t == 11; }
    bool CheckNewAU(int t) const override {
        return t == 6 || t == 7 || t == 8 || t == 14 || t == 15;
    }
};

struct HevcParser : INalParser {
    int headerSize() const override { return 2; }
    int ReadNalType(uint8_t b) const override { return (b >> 1) & 0x3F; }
    bool IsAUD(int t) const override { return t == 35; }
    bool IsVcl(int t) const override { return (t >= 0 && t <= 9) || (t >= 16 && t <= 21); }
    bool IsEosOrEob(int t) const override { return t == 36 || t == 37; }
    bool CheckNewAU(int t) const override {
        return t == 32 || t == 33 || t == 34 || t == 39 || (t >= 41 && t <= 44) ||
               (t >= 48 && t <= 55);
    }
};
