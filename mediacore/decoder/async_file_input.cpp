/*
 * Carries access units from a channel's feed to the decoder on a thread of its own. The owner
 * calls Init, ConfigureStreamInput and Start in that order, then Stop. In between, Run pops a
 * unit, decides whether to drop it, copies it into a pool buffer and pushes it through the
 * callback given to Init. The stop flag and the feed's allocation state are the two outside
 * signals that end the loop, and they end it differently. Two helpers size and create the input
 * pool.
 */
#include "mediacore/decoder/async_file_input.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/time_util.h"
#include "mediacore/decoder/drop_report.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace DECODER {

namespace {

constexpr int kCatchUpStart = 60;       // queued units that start catching up
constexpr int kCatchUpMaxWaiting = 10;  // a picture is taken only with at most this many waiting

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

AsyncFileInput::~AsyncFileInput() {
    Stop();
}

// The feed and pool are borrowed and must outlive the thread. Init comes before
// ConfigureStreamInput, which hands buffer_size_ to the splitter, and clears the stop flag so that
// a new run can start.
void AsyncFileInput::Init(int channel, DecodeFeed* feed, BufPool* pool, size_t buffer_size,
                          Flush flush, Push push, OnError on_error) {
    channel_ = channel;
    feed_ = feed;
    pool_ = pool;
    buffer_size_ = buffer_size;
    flush_ = std::move(flush);
    push_ = std::move(push);
    on_error_ = std::move(on_error);
    stop_ = false;
}

void AsyncFileInput::ConfigureStreamInput(const std::string& path, const std::string& sizes_path,
                                          bool split_input, int codec, bool decoding_units) {
    if (path != kFeedInputName) {
        input_.open(path, std::ios::binary);
        if (!input_.is_open())
            throw std::runtime_error("Can't open file for reading: '" + path + "'");
    }
    configured_ = true;
    if (!sizes_path.empty()) {
        sizes_.open(sizes_path);
        if (!sizes_.is_open())
            throw std::runtime_error("Can't open file for reading: '" + sizes_path + "'");
        loader_ = std::make_unique<SplitInputFromSizes>(sizes_);
    }
    if (split_input) {
        if (codec == 0 || codec == 1 || codec == 5)
            loader_ = std::make_unique<SplitInput>(buffer_size_, codec, decoding_units);
    } else {
        loader_ = std::make_unique<BasicLoader>();
    }
}

void AsyncFileInput::Start() {
    if (!configured_)
        throw std::runtime_error(
            "Stream input must be set (call AsyncFileInput::ConfigureStreamInput)");
    thread_ = host::thread_start([this] { Run(); });
    if (!thread_.joinable()) throw std::runtime_error("No thread for the stream input");
}

// The join comes before the loader and streams are released, so the thread has ended by then. A
// second call finds nothing to join, which lets the destructor follow an explicit Stop. The
// callbacks must not call it: they run on the very thread it joins.
void AsyncFileInput::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    loader_.reset();
    sizes_.close();
    input_.close();
}

void AsyncFileInput::Run() {
    pthread_setname_np(pthread_self(), "FileInput");
    const int n = channel_;
    if (!feed_) {
        if (on_error_) on_error_("No decode feed installed");
        return;
    }
    feed_->set_consumer_ready(n);
    LOG_I("AsyncFileInput DecodeStart chId:%d", n);
    bool catch_up = false;
    bool sps_seen = false;
    int passes = 0;
    // Units let go here never become pictures: said, so a short picture count has its cause.
    DropReport drops("access unit(s)");
    const auto dropped = [&](const char* reason) {
        const std::string line = drops.count(now_ms(), reason);
        if (!line.empty()) LOG_I("decode chId:%d: %s", n, line.c_str());
    };
    // Declared after drops, so it is destroyed first and can still read it. Its destructor logs
    // the totals on whichever return ends the loop.
    struct SaySummary {
        const DropReport& drops;
        int channel;
        ~SaySummary() {
            const std::string line = drops.summary();
            if (!line.empty()) LOG_I("decode chId:%d: %s", channel, line.c_str());
        }
    } say_summary{drops, n};
    for (;;) {
        // Tested before the allocation, so a requested stop leaves without flushing the decoder.
        if (stop_) {
            LOG_I("AsyncFileInput DecodeStart chId:%d exit", n);
            return;
        }
        // The channel was given up by its feed: the flush lets the decoder finish what it already
        // has. Units still queued at this point are not popped any more.
        if (!feed_->allocated(n)) {
            flush_();
            std::printf("decode break chId:%d\n", n);
            std::fflush(stdout);
            LOG_I("AsyncFileInput DecodeStart chId:%d exit", n);
            return;
        }
        if (++passes >= 100) {
            LOG_I("decode m_chId:%d, queue size:%d", n, feed_->queue_size(n));
            passes = 0;
        }
        std::unique_ptr<AccessUnit> unit = feed_->pop(n);
        // A unit too short to hold a start code and a NAL header carries nothing: dropped.
        if (unit && unit->size() < 5) unit.reset();
        if (catch_up) {
            if (!unit) {
                sleep_ms(20);
                continue;
            }
            // Byte 4 is the NAL header after a four-byte start code. The mask 0x1D ignores bit 1,
            // so H.264 types 5 (IDR slice) and 7 (sequence parameter set) both pass: 0x65 and 0x67
            // give 5, while 0x41 gives 1. Decoding can resume at such a unit without the dropped
            // ones.
            if (((*unit)[4] & 0x1D) != 5 || feed_->queue_size(n) > kCatchUpMaxWaiting) {
                dropped("catching up with the source");
                sleep_ms(2);
                continue;
            }
            // At most 10 units were waiting a moment ago, so this normally ends the catching up;
            // it goes on only if the queue has refilled to 60 meanwhile.
            catch_up = feed_->queue_size(n) >= kCatchUpStart;
        } else {
            // Reaching 60 here affects the next pass; the unit already popped still goes to the
            // decoder.
            catch_up = feed_->queue_size(n) >= kCatchUpStart;
            if (!unit) continue;
        }
        if (!sps_seen && ((*unit)[4] & 0x1F) != 7) {
            dropped("no sequence parameter set yet");
            continue;
        }

        AL_TBuffer* buffer = pool_->GetBuffer();
        if (!buffer) {
            std::printf("decode GetSharedBuffer chId:%d, error\n", n);
            std::fflush(stdout);
            dropped("no input buffer");
            continue;
        }
        // A unit cut to fit would decode into broken pictures: it is let go whole instead.
        if (unit->size() > AL_Buffer_GetSize(buffer)) {
            // Each path after GetBuffer gives its reference back; a missed one would keep the
            // buffer out of the pool.
            AL_Buffer_Unref(buffer);
            dropped("larger than the input buffer");
            continue;
        }
        std::memcpy(AL_Buffer_GetData(buffer), unit->data(), unit->size());
        const bool pushed = push_(buffer, unit->size(), 6);
        AL_Buffer_Unref(buffer);
        if (!pushed) {
            if (on_error_) on_error_("Failed to push buffer");
            return;
        }
        // Set only after an accepted push: if the first parameter set was dropped for want of a
        // buffer or for its size, the thread keeps waiting for another.
        sps_seen = true;
    }
}

// Run this before CreateInputPool, which takes both values as they stand. A stack size of 5 with 2
// buffers requested gives 5; a size of 40000 is left alone, as is 32768 without a preallocation.
void AdjustInputBuffers(DecoderChannelConfig& config) {
    config.inputBufferCount =
        std::max(static_cast<uint32_t>(config.settings.iStackSize), config.inputBufferCount);
    if (config.inputBufferSize <= 1)
        config.inputBufferSize = 1;
    else if (config.inputBufferSize == 32768 && config.preallocation)
        config.inputBufferSize = static_cast<uint64_t>(AL_GetMaxAuSize(config.settings.tStream));
}

void CreateInputPool(const DecoderChannelConfig& config, AL_TAllocator* dma, BufPool& pool) {
    AL_TAllocator* allocator =
        config.settings.eInputMode == AL_DEC_SPLIT_INPUT ? dma : AL_GetDefaultAllocator();
    const BufPoolConfig pool_config{config.inputBufferCount,
                                    static_cast<size_t>(config.inputBufferSize), "input_pool",
                                    nullptr};
    // A null allocator is caught first, so the pool is not initialised with it.
    if (!allocator || pool.Init(allocator, pool_config) != 0)
        throw std::runtime_error("Can't create BufPool");
}

}  // namespace DECODER
