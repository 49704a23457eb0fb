// Access units from the network or a camera through a decode channel's input thread with a small
// input pool (first byte: the pool's buffer size less 8; then units, each a length byte and that
// many bytes): every unit handed to the decoder is one of the fed units, whole, in order, and fits
// its buffer; a unit larger than the buffer is never cut.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "mediacore/decoder/async_file_input.h"
#include "mediacore/decoder/decode_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t buffer_size = 8 + data[0];
    std::vector<AccessUnit> fed;
    for (size_t at = 1; at < size && fed.size() < QueueFeed::kMaxQueued;) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        fed.emplace_back(data + at, data + at + take);
        at += take;
    }
    BufPool pool;
    if (pool.Init(AL_GetDefaultAllocator(), BufPoolConfig{2, buffer_size, "input_pool", nullptr}) !=
        0)
        return 0;
    QueueFeed feed;
    feed.allocate(0);
    std::mutex lock;
    std::vector<AccessUnit> pushed;
    DECODER::AsyncFileInput input;
    input.Init(
        0, &feed, &pool, buffer_size, [] {},
        [&](AL_TBuffer* b, size_t n, uint8_t) {
            if (n > AL_Buffer_GetSize(b)) std::abort();
            std::lock_guard<std::mutex> guard(lock);
            pushed.emplace_back(AL_Buffer_GetData(b), AL_Buffer_GetData(b) + n);
            return true;
        },
        [](const std::string&) {});
    input.ConfigureStreamInput(DECODER::kFeedInputName, "", false, 0, false);
    input.Start();
    for (const AccessUnit& unit : fed)
        feed.push(0, unit.data(), unit.size());
    // The thread takes every queued unit before the channel goes (then it pushes no more).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (feed.queue_size(0) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    feed.stop(0);
    input.Stop();
    size_t next = 0;
    for (const AccessUnit& unit : pushed) {
        while (next < fed.size() && fed[next] != unit)
            ++next;
        if (next == fed.size()) std::abort();  // cut, merged or out of order
        if (unit.size() > buffer_size) std::abort();
        ++next;
    }
    return 0;
}
