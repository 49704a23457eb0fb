/*
 * Serialises FLV tag bodies and the AMF0 values inside them, big-endian. Each writer stores at the
 * given position and returns the next one, so calls chain. The writers check no bounds: a body
 * function must size its vector before the first write.
 */
#include "mediacore/outputs/rtmp/rtmp_flv.h"

#include <cstring>

uint8_t* flv_put_byte(uint8_t* p, uint8_t v) {
    *p = v;
    return p + 1;
}
uint8_t* flv_put_be16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
    return p + 2;
}
uint8_t* flv_put_be24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
    return p + 3;
}
uint8_t* flv_put_be32(uint8_t* p, uint32_t v) {
    p = flv_put_be16(p, v >> 16);
    return flv_put_be16(p, v & 0xFFFF);
}
uint8_t* flv_put_be64(uint8_t* p, uint64_t v) {
    p = flv_put_be32(p, static_cast<uint32_t>(v >> 32));
    return flv_put_be32(p, static_cast<uint32_t>(v));
}
// Writes no type marker, because object keys have none; for a string value the caller puts 0x02
// first. The text must stay below 65536 bytes to fit the length field.
uint8_t* flv_put_amf_string(uint8_t* p, const char* text) {
    const size_t len = std::strlen(text);
    p = flv_put_be16(p, static_cast<uint32_t>(len));
    std::memcpy(p, text, len);
    return p + len;
}
uint8_t* flv_put_amf_double(uint8_t* p, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    p = flv_put_byte(p, 0x00);
    return flv_put_be64(p, bits);
}

namespace {
uint8_t* put_named_number(uint8_t* p, const char* name, double v) {
    p = flv_put_amf_string(p, name);
    return flv_put_amf_double(p, v);
}
}  // namespace

std::vector<uint8_t> flv_metadata_body(const rtmp_pusher_stream_info& info) {
    // Scratch room, cut to the written length at the end. A numeric property takes 2 + name length
    // + 9 bytes ("stereo": 17), and 34 of the 256 bytes are spare, so check this size when adding
    // one.
    std::vector<uint8_t> body(256);
    uint8_t* p = body.data();
    p = flv_put_byte(p, 0x02);
    p = flv_put_amf_string(p, "@setDataFrame");
    p = flv_put_byte(p, 0x02);
    p = flv_put_amf_string(p, "onMetaData");
    p = flv_put_byte(p, 0x03);
    p = flv_put_amf_string(p, "copyright");
    p = flv_put_byte(p, 0x02);
    p = flv_put_amf_string(p, "vaskolt");
    p = put_named_number(p, "width", info.width);
    p = put_named_number(p, "height", info.height);
    p = put_named_number(p, "framerate", info.framerate);
    p = put_named_number(p, "videocodecid", 7);
    p = put_named_number(p, "audiosamplerate", info.audio_sample_rate);
    p = put_named_number(p, "audiosamplesize", info.audio_sample_size);
    p = put_named_number(p, "stereo", info.stereo);
    p = put_named_number(p, "audiocodecid", info.audio_codec_id);
    // The object ends with an empty name (00 00) and the end marker 09.
    p = flv_put_be24(p, 0x000009);
    body.resize(static_cast<size_t>(p - body.data()));
    return body;
}

std::vector<uint8_t> flv_avc_header_body(const uint8_t* sps, size_t sps_len, const uint8_t* pps,
                                         size_t pps_len) {
    // The fixed part is exactly 16 bytes: 5 of tag header, 6 of record start, 2 of SPS length, 1
    // of PPS count and 2 of PPS length.
    std::vector<uint8_t> body(16 + sps_len + pps_len);
    uint8_t* p = body.data();
    p = flv_put_byte(p, 0x17);
    p = flv_put_byte(p, 0x00);
    p = flv_put_be24(p, 0);
    p = flv_put_byte(p, 0x01);
    // Profile, compatibility and level follow the NAL header byte; a shorter SPS gives zeros
    // instead of a read past its end.
    p = flv_put_byte(p, sps_len > 1 ? sps[1] : 0);
    p = flv_put_byte(p, sps_len > 2 ? sps[2] : 0);
    p = flv_put_byte(p, sps_len > 3 ? sps[3] : 0);
    // The low two bits, 3, announce four-byte NAL lengths; the video payloads must use the same
    // width.
    p = flv_put_byte(p, 0xFF);
    p = flv_put_byte(p, 0xE1);
    p = flv_put_be16(p, static_cast<uint32_t>(sps_len));
    if (sps_len) std::memcpy(p, sps, sps_len);
    p += sps_len;
    p = flv_put_byte(p, 0x01);
    p = flv_put_be16(p, static_cast<uint32_t>(pps_len));
    if (pps_len) std::memcpy(p, pps, pps_len);
    return body;
}

std::vector<uint8_t> flv_aac_header_body() {
    // 11 90 is 00010 0011 0010 000 in bits: object type 2, rate index 3, two channels.
    return {0xAF, 0x00, 0x11, 0x90};
}

std::vector<uint8_t> flv_video_body(bool key, const uint8_t* payload, size_t size) {
    std::vector<uint8_t> body(5 + size);
    // High nibble 1 marks a key frame, 2 an inter frame; 7 is AVC. Bytes 2 to 4 stay zero from the
    // vector, the composition time.
    body[0] = key ? 0x17 : 0x27;
    body[1] = 0x01;
    if (size) std::memcpy(body.data() + 5, payload, size);
    return body;
}

std::vector<uint8_t> flv_aac_body(const uint8_t* frame, size_t size) {
    std::vector<uint8_t> body(2 + size);
    body[0] = 0xAF;
    body[1] = 0x01;
    if (size) std::memcpy(body.data() + 2, frame, size);
    return body;
}
