/*
 * Wraps FAAC and FAAD2 in three classes that turn PCM into AAC frames and ADTS AAC back into PCM.
 * PcmToAac and AacToPcm accept input cut at arbitrary places: they keep the bytes short of a whole
 * frame for the next push and queue finished results until the caller pops them. AAC2PCM has no
 * such queue and keeps no input between calls; it works on the caller's buffers. Each object must
 * be opened before it is fed. AAC2PCM::DecodeAll also needs state 2, which Probe sets when it
 * finds a frame, while Open puts the state back to 0.
 */
#include "mediacore/audio/aac_codec_classes.h"

#include <neaacdec.h>

#include <cstdio>
#include <cstring>

#include "common/time_util.h"

// ---- PcmToAac ----

PcmToAac::PcmToAac(int pcm_max_size, int aac_max_queue_size)
    : pcm_max_size_(pcm_max_size), aac_max_queue_size_(aac_max_queue_size) {
    printf("PcmToAac() m_PcmMaxSize=%d m_AacMaxQueueSize=%d\n", pcm_max_size, aac_max_queue_size);
}

PcmToAac::~PcmToAac() {
    printf("~PcmToAac()\n");
    aac_.clear();
    if (handle_) faacEncClose(handle_);
}

// Shared by Init and InitLtp, which differ in the object type and the input sample format. An
// encoder left from an earlier call is closed first, so the object can be set up again.
// faacEncOpen fills in_samples_ and max_out_, from which both buffer sizes below are derived.
int PcmToAac::open(int channels, int sample_rate, int bits, unsigned object_type,
                   unsigned input_format) {
    if (handle_) faacEncClose(handle_);
    handle_ = faacEncOpen(static_cast<unsigned long>(sample_rate), static_cast<unsigned>(channels),
                          &in_samples_, &max_out_);
    if (!handle_) {
        printf("faac enc open failed\n");
        return -1;
    }
    bits_ = bits;
    // FAAC counts samples over all channels, so no factor for channels is needed: 2048 samples at
    // 16 bits give 2048 * 16 / 8 = 4096 bytes per encoder call.
    in_bytes_ = static_cast<int>(in_samples_ * static_cast<unsigned long>(bits) / 8);
    out_.assign(max_out_, 0);
    config_ = faacEncGetCurrentConfiguration(handle_);
    config_->mpegVersion = MPEG2;
    config_->aacObjectType = object_type;
    config_->useLfe = 0;
    config_->useTns = 0;
    // Raw frames carry no ADTS header; whoever writes them to a file for a player must put one in
    // front of each, as pcm_to_aac_file_test does.
    config_->outputFormat = RAW_STREAM;
    config_->inputFormat = input_format;
    if (!faacEncSetConfiguration(handle_, config_)) return -1;
    return 0;
}

int PcmToAac::Init(int channels, int sample_rate, int bits) {
    return open(channels, sample_rate, bits, LOW, FAAC_INPUT_16BIT);
}

// The AAC-LC stand-in has no LTP profile; the encoder refuses it.
int PcmToAac::InitLtp(int channels, int sample_rate, int bits) {
    return open(channels, sample_rate, bits, LTP, FAAC_INPUT_32BIT);
}

// Takes PCM of any length, encodes as many whole frames as have gathered and leaves the rest in
// pcm_. A push that would take pcm_ above pcm_max_size_ is refused whole and nothing of it is
// kept.
int PcmToAac::PushPcm(const uint8_t* pcm, int len) {
    if (!handle_ || !pcm || len < 0) return -1;
    if (static_cast<int>(pcm_.size()) + len > pcm_max_size_) {
        printf("Input pcm data is too large\n");
        return -1;
    }
    pcm_.insert(pcm_.end(), pcm, pcm + len);
    // The PCM is already in pcm_ at this point, so -1 here does not mean it was dropped: a later
    // push encodes it once PopAac has made room. Pushing the same data again would double it.
    if (static_cast<int>(aac_.size()) > aac_max_queue_size_) {
        printf("Aac queue is full\n");
        return -1;
    }
    size_t offset = 0;
    // The test for in_bytes_ > 0 prevents an endless loop, since a zero frame size would never
    // move offset. With 4096-byte frames and 1024-byte pushes, the loop body runs on every fourth
    // push.
    while (in_bytes_ > 0 && pcm_.size() - offset >= static_cast<size_t>(in_bytes_)) {
        std::fill(out_.begin(), out_.end(), 0);
        const int n = faacEncEncode(handle_, reinterpret_cast<int32_t*>(pcm_.data() + offset),
                                    static_cast<unsigned>(in_samples_), out_.data(),
                                    static_cast<unsigned>(max_out_));
        // A result of 0 means that the encoder took the PCM but has no frame to give yet, because
        // of its look-ahead. Nothing is queued then, so the queue holds no empty strings.
        if (n > 0) aac_.emplace_back(reinterpret_cast<const char*>(out_.data()), n);
        offset += static_cast<size_t>(in_bytes_);
    }
    // Erasing once behind the loop moves the remaining tail a single time instead of once per
    // frame.
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<long>(offset));
    return 0;
}

// An empty string means that the queue is empty. Queued frames have at least one byte, so a caller
// can pop until it gets an empty one.
std::string PcmToAac::PopAac() {
    if (aac_.empty()) return {};
    std::string f = std::move(aac_.front());
    aac_.pop_front();
    return f;
}

// ---- ADTS ----

int adts_frame_length(const uint8_t* p) {
    // The 13-bit length is spread over three bytes: the low 2 bits of p[3], all of p[4] and the
    // top 3 bits of p[5]. For 0x41, 0x02, 0x60 that is 2048 + 16 + 3 = 2067. It counts the header
    // as well as the payload.
    return ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
}

// ---- AacToPcm ----

AacToPcm::AacToPcm(int max_parse_size) : max_parse_size_(max_parse_size) {
    printf("AacToPcm() maxParseSize = %d\n", max_parse_size);
}

AacToPcm::~AacToPcm() {
    pcm_.clear();
    if (decoder_) NeAACDecClose(static_cast<NeAACDecHandle>(decoder_));
}

int AacToPcm::Open() {
    NeAACDecHandle dec = NeAACDecOpen();
    if (!dec) return -1;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(dec);
    cfg->defObjectType = 5;
    cfg->defSampleRate = 48000;
    cfg->outputFormat = FAAD_FMT_16BIT;
    cfg->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(dec, cfg);
    // Stored last, so DecodeFrame sees a decoder only after it has been configured.
    decoder_ = dec;
    return 0;
}

// Between pushes, pending_ tells what to do with buffer_: above 0 it is the offset of the first
// byte still needed, and 0 means keep everything. ParseFrames also uses -1, for data that ended
// exactly with a frame, and that is turned back into 0 before this method returns 0.
int AacToPcm::PushAac(const uint8_t* data, int size) {
    if (!data || size <= 0) return -1;
    if (pending_ > 0) {
        if (static_cast<size_t>(pending_) >= buffer_.size())
            buffer_.clear();
        else
            buffer_.erase(buffer_.begin(), buffer_.begin() + pending_);
    }
    pending_ = 0;
    // When old and new bytes together reach the limit, the old ones are given up and parsing
    // restarts with the new data. With a limit of 102400, 102000 kept bytes and a push of 1024
    // make 103024, so the kept bytes go. A push larger than the limit is itself dropped.
    if (static_cast<int>(buffer_.size()) + size < max_parse_size_)
        buffer_.insert(buffer_.end(), data, data + size);
    else if (size <= max_parse_size_)
        buffer_.assign(data, data + size);
    else
        printf("data Size(%d) is too large to contain\n", size);
    // No whole frame yet also ends here, with the bytes kept. If a 1500-byte frame arrives in
    // 1024-byte pieces, the first push returns -1 and the second completes the frame, so -1 need
    // not stop the caller.
    if (ParseFrames() < 0) return -1;
    for (const auto& f : frames_) {
        // frames_ holds offsets into buffer_, so buffer_ must not change until this loop is done.
        // That is why the used bytes are removed at the start of the next push.
        std::string pcm = DecodeFrame(buffer_.data() + f.first, f.second);
        if (!pcm.empty()) pcm_.push_back(std::move(pcm));
    }
    if (pending_ < 0) {  // the last frame ended exactly at the buffer's end
        buffer_.clear();
        pending_ = 0;
    }
    frames_.clear();
    return 0;
}

// Lists the whole ADTS frames in buffer_ and sets pending_ to where the next push has to continue.
// Expects pending_ to be 0 on entry, because the check behind the loop takes 0 as "not set by the
// loop".
int AacToPcm::ParseFrames() {
    frames_.clear();
    size_t i = 0;
    const size_t n = buffer_.size();
    while (i < n) {
        if (buffer_[i] != 0xFF) {
            ++i;
            continue;
        }
        // Seven bytes are the shortest ADTS header, and the length cannot be read without them.
        // The bytes from here on wait for more data.
        if (n - i < 7) {
            pending_ = static_cast<long>(i);
            break;
        }
        // The mask checks the last four sync bits and the two layer bits, which must be 0. It
        // leaves the MPEG version and CRC bits open, so 0xF0, 0xF1, 0xF8 and 0xF9 pass.
        if ((buffer_[i + 1] & 0xF6) == 0xF0) {
            const int len = adts_frame_length(&buffer_[i]);
            if (len < 7 || i + static_cast<size_t>(len) > n) {
                if (len < 7) {  // a corrupt length would never advance
                    ++i;
                    continue;
                }
                // The frame runs past the data: at offset 700 with length 400 it would need 1100
                // bytes of, say, 1000. The next push then drops the first 700 bytes and appends
                // behind the rest.
                pending_ = static_cast<long>(i);
                break;
            }
            frames_.emplace_back(i, len);
            i += static_cast<size_t>(len);
            if (i == n) pending_ = -1;
            continue;
        }
        ++i;
    }
    // Behind the last whole frame: keep from there on the next push.
    if (pending_ == 0 && !frames_.empty())
        pending_ =
            static_cast<long>(frames_.back().first + static_cast<size_t>(frames_.back().second));
    return frames_.empty() ? -1 : 0;
}

std::string AacToPcm::DecodeFrame(const uint8_t* frame, int size) {
    auto* dec = static_cast<NeAACDecHandle>(decoder_);
    if (!dec) return {};
    // FAAD2 learns the sample rate and channel count from the first frame, so this happens once
    // per object. If it refuses the frame, ready_ stays false and the next frame is tried.
    if (!ready_) {
        unsigned long rate = 0;
        unsigned char channels = 0;
        if (NeAACDecInit(dec, const_cast<uint8_t*>(frame), static_cast<unsigned long>(size), &rate,
                         &channels) < 0)
            return {};
        ready_ = true;
    }
    NeAACDecFrameInfo info{};
    void* out =
        NeAACDecDecode(dec, &info, const_cast<uint8_t*>(frame), static_cast<unsigned long>(size));
    // info.samples covers all channels at two bytes each, so 2048 samples make a 4096-byte block.
    // A frame that decodes without samples falls through to the message below, with error 0.
    if (info.error == 0 && out && info.samples > 0)
        return std::string(static_cast<const char*>(out), info.samples * 2);
    printf("NeAACDecDecode error(%d)\n", info.error);
    return {};
}

std::string AacToPcm::PopPcm() {
    if (pcm_.empty()) return {};
    std::string b = std::move(pcm_.front());
    pcm_.pop_front();
    return b;
}

// ---- AAC2PCM ----

AAC2PCM::AAC2PCM() = default;

AAC2PCM::~AAC2PCM() {
    Close();
}

// Finds the first ADTS frame and returns its offset, or -1 if there is none or it is cut off by
// the end of the data. dst may be null when just the offset and length matter; otherwise it needs
// room for the frame, at most 8191 bytes.
int AAC2PCM::FindFrame(const uint8_t* src, int len, uint8_t* dst, int* out_len) {
    if (!src || len < 7) return -1;
    for (int i = 0; i + 1 < len; ++i) {
        if (len - i < 7) return -1;
        if (src[i] == 0xFF && src[i + 1] >= 0xF0) {
            const int frame = adts_frame_length(src + i);
            if (frame < 7 || len - i < frame) return -1;
            if (dst) std::memcpy(dst, src + i, static_cast<size_t>(frame));
            if (out_len) *out_len = frame;
            return i;  // offset of the frame (0 when it starts the data)
        }
    }
    return -1;
}

// Puts the state back to 0, so Probe or SetState has to follow before DecodeAll works. Clearing
// ready_ makes the new decoder go through InitDecoder again.
int AAC2PCM::Open(int object_type, int sample_rate) {
    state_ = 0;
    NeAACDecHandle dec = NeAACDecOpen();
    if (!dec) return -1;
    NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(dec);
    cfg->defObjectType = static_cast<unsigned char>(object_type);
    cfg->defSampleRate = static_cast<unsigned long>(sample_rate);
    cfg->outputFormat = FAAD_FMT_16BIT;
    cfg->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(dec, cfg);
    decoder_ = dec;
    ready_ = false;
    return 0;
}

void AAC2PCM::Close() {
    if (decoder_) NeAACDecClose(static_cast<NeAACDecHandle>(decoder_));
    // Without this the destructor, which calls Close again, would close the same decoder twice.
    decoder_ = nullptr;
}

int AAC2PCM::Probe(const uint8_t* data, int len) {
    int frame = 0;
    if (FindFrame(data, len, nullptr, &frame) >= 0) {
        state_ = 2;
        return 0;
    }
    state_ = 1;
    return -1;
}

bool AAC2PCM::InitDecoder(const uint8_t* data, int len) {
    if (ready_) return true;
    unsigned long rate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit(static_cast<NeAACDecHandle>(decoder_), const_cast<uint8_t*>(data),
                     static_cast<unsigned long>(len), &rate, &channels) < 0)
        return false;
    sample_rate_ = static_cast<int>(rate);
    channels_ = channels;
    printf("samplerate %lu, channels %d\n", rate, channels);
    ready_ = true;
    return true;
}

// Hands data to the decoder as it stands, without searching for a frame or looking at state_. A
// frame that yields no samples, or more PCM than dst_capacity, returns -1 and leaves dst and
// out_len untouched.
int AAC2PCM::DecodeOne(const uint8_t* data, int len, uint8_t* dst, int* out_len, int dst_capacity) {
    auto* dec = static_cast<NeAACDecHandle>(decoder_);
    if (!dec || !data || len <= 0) return -1;
    if (!InitDecoder(data, len)) return -1;
    NeAACDecFrameInfo info{};
    void* out =
        NeAACDecDecode(dec, &info, const_cast<uint8_t*>(data), static_cast<unsigned long>(len));
    if (info.error) {
        printf(" %s\n", NeAACDecGetErrorMessage(info.error));
        return -1;
    }
    if (!out || info.samples == 0) return -1;
    const int bytes = static_cast<int>(info.samples * 2);
    if (bytes > dst_capacity || !dst) return -1;
    std::memcpy(dst, out, static_cast<size_t>(bytes));
    if (out_len) *out_len = bytes;
    return 0;
}

int AAC2PCM::DecodeAll(const uint8_t* src, int len, uint8_t* dst, int* out_len, int dst_capacity) {
    if (state_ != 2) return -1;
    if (!src || len <= 0) return 0;
    auto* dec = static_cast<NeAACDecHandle>(decoder_);
    if (!dec) return -1;
    // An ADTS length has 13 bits and so is at most 8191; 8192 bytes hold any frame.
    work_.resize(8192);
    int pos = 0;
    for (;;) {
        int frame = 0;
        const int at = FindFrame(src + pos, len - pos, nullptr, &frame);
        // The normal end: no further whole frame. A cut-off frame at the end of src is not kept
        // for the next call, unlike in AacToPcm.
        if (at < 0 || frame > static_cast<int>(work_.size())) return 0;
        std::memcpy(work_.data(), src + pos + at, static_cast<size_t>(frame));
        // A line per frame would flood the console: the first, then one per period with a count.
        uint64_t count = 0;
        if (size_lines_.note(now_ms(), &count))
            printf("frame size %d%s\n", frame, repeat_suffix(count, "frames").c_str());
        if (!InitDecoder(work_.data(), frame)) {
            printf("11 %s\n", "decoder init failed");
            return -1;
        }
        NeAACDecFrameInfo info{};
        void* out = NeAACDecDecode(dec, &info, work_.data(), static_cast<unsigned long>(frame));
        if (info.error) {
            printf("11 %s\n", NeAACDecGetErrorMessage(info.error));
            return -1;
        }
        if (out && info.samples > 0) {
            if (info_lines_.note(now_ms(), &count))
                printf(
                    "frame info: bytesconsumed %lu, channels %d, header_type %d\t\t\t\t   "
                    "object_type %d, samples %lu, samplerate %lu%s\n",
                    info.bytesconsumed, info.channels, info.header_type, info.object_type,
                    info.samples, info.samplerate, repeat_suffix(count, "frames").c_str());
            // The decoder's 16-bit output: two bytes per sample of all channels.
            const int bytes = static_cast<int>(info.samples * 2);
            // PCM that does not fit is skipped and decoding goes on, so dst and *out_len still
            // describe the last frame that did fit.
            if (dst && bytes <= dst_capacity) {
                std::memcpy(dst, out, static_cast<size_t>(bytes));
                if (out_len) *out_len = bytes;
            }
        }
        // The offset is relative to pos, so skipped bytes count too: 3 stray bytes before a
        // 400-byte frame advance pos by 403.
        pos += at + frame;
    }
}
