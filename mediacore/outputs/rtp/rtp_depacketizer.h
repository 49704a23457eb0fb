// Rebuilds H.264 / H.265 access units and audio frames from RTP packets and keeps the stream's
// parameter sets. The first packet fixes the payload type and SSRC: a new stream needs a new
// depacketizer. Sequence numbers are not used (no reordering, no loss detection); a frame ends
// with the packet that carries the marker bit.
//
// Input and PopFrame take the depacketizer's mutex; GetParameterSets and destruction do not, so
// the owner destroys it only after its feeding and consuming threads have stopped. Frames are
// shared with the callers through shared pointers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "mediacore/outputs/rtp/rtp_payload.h"

class RtpDepacketizer {
  public:
    RtpDepacketizer() = default;
    RtpDepacketizer(const RtpDepacketizer&) = delete;
    RtpDepacketizer& operator=(const RtpDepacketizer&) = delete;

    // 0, or -1 for no bytes or a packet shorter than its header (CSRC list and extension
    // included). Dispatches by the payload type fixed at the first packet.
    int InputPacket(const uint8_t* packet, int length);
    // The same, but format 0 reads H.264 and 1 reads H.265 whatever the payload type; other
    // formats are read and dropped.
    int InputPacketAs(const uint8_t* packet, int length, int format);
    // 0 with the oldest complete frame removed from the queue; -1 when none is ready.
    int PopFrame(std::shared_ptr<PacketData>& frame);
    // 0 with the parameter-set block (SPS and PPS, or VPS, SPS and PPS) once complete; else -1.
    int GetParameterSets(std::shared_ptr<PacketData>& block) const;

    uint32_t ssrc() const { return ssrc_; }
    int payload_type() const { return m_payloadType; }
    int codec_id() const { return codec_id_; }

  private:
    enum class Reader { ByPayloadType, H264, H265, Drop };
    int Input(const uint8_t* packet, int length, Reader reader);
    void ReadAudio(const uint8_t* payload, int size, uint32_t timestamp);
    void ReadH264(const uint8_t* payload, int size, uint32_t timestamp, bool marker);
    void ReadH265(const uint8_t* payload, int size, uint32_t timestamp, bool marker);
    // The newest frame when it is still incomplete, else nullptr.
    PacketData* OpenFrame();
    PacketData* NewFrame(uint32_t timestamp, uint32_t nal_type);
    // Appends a whole NAL unit (start code first) to the open frame or a new one.
    void JoinUnit(const uint8_t* nal, int size, uint32_t timestamp, uint32_t nal_type, bool marker,
                  bool key);
    void JoinFragment(const uint8_t* header, int header_size, const uint8_t* fragment, int size,
                      bool start, uint32_t timestamp, uint32_t nal_type, bool marker, bool key);
    void KeepParameterSet(const uint8_t* nal, int size, uint32_t nal_type, bool h265);

    uint32_t ssrc_ = 0;
    int m_payloadType = -1;
    int codec_id_ = -1;
    bool locked_ = false;
    std::mutex mutex_;
    std::deque<std::shared_ptr<PacketData>> frames_;
    std::shared_ptr<PacketData> parameter_sets_;
};
