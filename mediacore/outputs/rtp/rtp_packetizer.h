// Cuts H.264 / H.265 access units (Annex B) and audio frames into RTP packets of at most 1500
// bytes (RFC 3550; FU-A of RFC 6184, fragmentation units of RFC 7798) and hands each to a send
// callback. The packet bytes are valid only during the callback.
//
// One thread uses a packetizer; no lock. The SSRC comes from a process-wide counter starting at
// 0x60000000; the sequence number is incremented before each packet, so the first carries 1.
#pragma once

#include <cstdint>
#include <functional>

#include "mediacore/outputs/rtp/rtp_payload.h"

class RtpPacketizer {
  public:
    using SendCallback = std::function<void(int kind, const uint8_t* packet, int length)>;

    RtpPacketizer();

    void SetPayloadType(int payload_type);  // also the codec of that type
    void SetCodec(int codec_id);            // also the payload type of that codec
    void SetTimestampIncrement(uint32_t ticks) { timestamp_increment_ = ticks; }
    void SetSendCallback(SendCallback callback) { send_ = std::move(callback); }

    // 0; -1 for no bytes, a length of 0 or less, or an audio frame longer than one packet holds.
    int SendFrame(const uint8_t* data, int length);

    uint32_t ssrc() const { return ssrc_; }
    uint16_t sequence() const { return sequence_; }
    uint32_t timestamp() const { return timestamp_; }
    int payload_type() const { return payload_type_; }
    int codec_id() const { return codec_id_; }

    static constexpr int kMaxPayload = 1420;

  private:
    void SendNalUnits(const uint8_t* data, int length, bool h265);
    void SendNal(const uint8_t* nal, int size, bool last, bool h265);
    // Writes the header for the next packet (sequence incremented first).
    void PutHeader(bool marker);
    void Send(int kind, int length);

    int payload_type_ = -1;
    int codec_id_ = -1;
    uint8_t packet_[kRtpPacketSize] = {};
    uint16_t sequence_ = 0;
    uint32_t ssrc_ = 0;
    uint32_t timestamp_increment_ = 0;
    uint32_t timestamp_ = 0;
    SendCallback send_;
};
