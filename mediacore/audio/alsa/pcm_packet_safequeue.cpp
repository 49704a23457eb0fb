/*
 * Holds PCM blocks in arrival order under one mutex. A push copies the caller's bytes into a
 * packet of their own, and a pop hands back one packet scaled to a volume. Packet boundaries are
 * kept, so a pop never joins two packets.
 */
#include "mediacore/audio/alsa/pcm_packet_safequeue.h"

#include <cstdio>
#include <cstring>

#include "mediacore/audio/alsa/audio_mixer.h"

void PcmPacketSafeQueue::push(const uint8_t* data, size_t size) {
    if (!data || size == 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (packets_.size() >= kPcmSafeQueueLimit) {
        printf("audio_dev_push_vector_pcm_data error... %d %d audio_display_hdmi_flag=%d\n",
               int(packets_.size()), int(size), 0);
        packets_.clear();
    }
    packets_.emplace_back(data, data + size);
    ready_.notify_one();
}

size_t PcmPacketSafeQueue::pop_with_volume(uint8_t* out, size_t capacity, int volume) {
    std::vector<uint8_t> packet;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (packets_.empty() || !out) return 0;
        packet = std::move(packets_.front());
        packets_.pop_front();
    }
    // The packet has already left the queue, so what exceeds capacity is lost with it: 4096 bytes
    // popped into 1024 drop 3072.
    const size_t length = packet.size() < capacity ? packet.size() : capacity;
    std::vector<int16_t> samples(length / 2);
    memcpy(samples.data(), packet.data(), samples.size() * 2);
    audio_volume_apply(samples.data(), samples.size(), kVolumeFormatS16, volume);
    memcpy(out, samples.data(), samples.size() * 2);
    // An odd last byte is no full sample and goes out unscaled.
    if (length & 1) out[length - 1] = packet[length - 1];
    printf("audio_dev_pop_vector_pcm_data ret = %d length=%d audio_dev_get_volume()=%d\n", 0,
           int(length), volume);
    return length;
}

size_t PcmPacketSafeQueue::count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return packets_.size();
}

void PcmPacketSafeQueue::flush() {
    std::lock_guard<std::mutex> hold(lock_);
    packets_.clear();
}
