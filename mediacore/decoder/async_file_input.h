// The stream input of one decode channel run: its "FileInput" thread takes the channel's access
// units from the decode feed, starts at the first unit that carries a sequence parameter set
// before its first slice (unit_delimiter.h), drops pictures while the queue has fallen far behind,
// and pushes each unit to the decoder in a buffer of the run's input pool, telling the feed of
// each unit the decoder took. When the channel is no longer allocated the thread flushes the
// decoder (which then completes the run); when the run stops the input it ends without a flush.
//
// The channel run owns the input and calls Configure, Start and Stop from its own thread. An error
// on the FileInput thread (a refused push) is handed to `on_error` and ends the thread; it never
// leaves the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mediacore/decoder/decode_feed.h"
#include "mediacore/decoder/decoder_command_line.h"
#include "mediacore/decoder/input_loader.h"
#include "platform/vcu/kit_pool.h"

namespace DECODER {

// The path that selects the channel's feed instead of a file.
constexpr const char* kFeedInputName = "test.h264";

class AsyncFileInput {
  public:
    using Push = std::function<bool(AL_TBuffer* buffer, size_t size, uint8_t flags)>;
    using Flush = std::function<void()>;
    using OnError = std::function<void(const std::string& message)>;

    AsyncFileInput() = default;
    ~AsyncFileInput();
    AsyncFileInput(const AsyncFileInput&) = delete;
    AsyncFileInput& operator=(const AsyncFileInput&) = delete;

    void Init(int channel, DecodeFeed* feed, BufPool* pool, size_t buffer_size, Flush flush,
              Push push, OnError on_error);
    void ConfigureStreamInput(const std::string& path, const std::string& sizes_path,
                              bool split_input, int codec, bool decoding_units);
    void Start();
    void Stop();

  private:
    void Run();

    int channel_ = 0;
    DecodeFeed* feed_ = nullptr;
    BufPool* pool_ = nullptr;
    size_t buffer_size_ = 0;
    Flush flush_;
    Push push_;
    OnError on_error_;
    std::ifstream input_;
    std::ifstream sizes_;
    bool configured_ = false;
    std::unique_ptr<InputLoader> loader_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// Input buffer count := max(stack size, requested); size 0 or 1 := 1; the default 32768 with a
// preallocation := the largest access unit of the preallocated stream.
void AdjustInputBuffers(DecoderChannelConfig& config);
// The pool "input_pool"; DMA memory for split input, process memory otherwise.
void CreateInputPool(const DecoderChannelConfig& config, AL_TAllocator* dma, BufPool& pool);

}  // namespace DECODER
