// Buffered AAC codec classes: PCM to AAC frames (FAAC interface) and ADTS AAC to PCM (FAAD2).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "faac.h"
#include "platform/repeat_limit.h"

class PcmToAac {
  public:
    PcmToAac(int pcm_max_size, int aac_max_queue_size);
    ~PcmToAac();
    PcmToAac(const PcmToAac&) = delete;
    PcmToAac& operator=(const PcmToAac&) = delete;

    int Init(int channels, int sample_rate, int bits);
    int InitLtp(int channels, int sample_rate, int bits);
    int PushPcm(const uint8_t* pcm, int len);
    std::string PopAac();

  private:
    int open(int channels, int sample_rate, int bits, unsigned object_type, unsigned input_format);

    faacEncHandle handle_ = nullptr;
    faacEncConfigurationPtr config_ = nullptr;
    int bits_ = 16;
    unsigned long in_samples_ = 0;
    unsigned long max_out_ = 0;
    int in_bytes_ = 0;
    int pcm_max_size_;
    int aac_max_queue_size_;
    std::vector<uint8_t> pcm_;
    std::deque<std::string> aac_;
    std::vector<uint8_t> out_;
};

// Length of the ADTS frame at p (at least 7 bytes readable).
int adts_frame_length(const uint8_t* p);

class AacToPcm {
  public:
    explicit AacToPcm(int max_parse_size);
    ~AacToPcm();
    AacToPcm(const AacToPcm&) = delete;
    AacToPcm& operator=(const AacToPcm&) = delete;

    int Open();
    int PushAac(const uint8_t* data, int size);
    std::string PopPcm();

  private:
    int ParseFrames();
    std::string DecodeFrame(const uint8_t* frame, int size);

    int max_parse_size_;
    std::vector<std::pair<size_t, int>> frames_;  // offset and length in buffer_
    std::deque<std::string> pcm_;
    long pending_ = 0;
    std::vector<uint8_t> buffer_;
    bool ready_ = false;
    void* decoder_ = nullptr;
};

class AAC2PCM {
  public:
    static constexpr uint64_t kFrameLinePeriodMs = 5000;

    AAC2PCM();
    virtual ~AAC2PCM();
    AAC2PCM(const AAC2PCM&) = delete;
    AAC2PCM& operator=(const AAC2PCM&) = delete;

    static int FindFrame(const uint8_t* src, int len, uint8_t* dst, int* out_len);
    int Open(int object_type, int sample_rate);
    void Close();
    int Probe(const uint8_t* data, int len);
    // Every frame's PCM overwrites the previous in dst (dst_capacity bytes); -1 at the first frame
    // the decoder refuses. The per-frame lines are printed for the first frame, then at most once
    // per kFrameLinePeriodMs with a count.
    int DecodeAll(const uint8_t* src, int len, uint8_t* dst, int* out_len, int dst_capacity);
    int DecodeOne(const uint8_t* data, int len, uint8_t* dst, int* out_len, int dst_capacity);
    int GetState() const { return state_; }
    void SetState(int state) { state_ = state; }

  private:
    // NeAACDecInit on the first frame; false when the library refuses it.
    bool InitDecoder(const uint8_t* data, int len);

    int sample_rate_ = 48000;
    int channels_ = 2;
    void* decoder_ = nullptr;
    int state_ = 0;  // 0 new, 1 not AAC, 2 ready
    bool ready_ = false;
    std::vector<uint8_t> work_;
    // DecodeAll's per-frame lines, each bounded on its own.
    RepeatLimit size_lines_{kFrameLinePeriodMs};
    RepeatLimit info_lines_{kFrameLinePeriodMs};
};
