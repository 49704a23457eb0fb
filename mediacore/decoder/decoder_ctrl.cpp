/*
 * Runs the decoder application on one thread per channel and feeds it from a bounded packet queue.
 * AllocDecodeChannel starts DecodeThread, which turns the stream parameters into an argument
 * vector and blocks in the entry until the run ends; meanwhile PushData queues copies and PopData
 * or PopDataFor hands them to the consumer. A run ends through DecodeStop, which joins the thread,
 * or alone, in which case DecodeThread frees the channel itself. The stopping flag decides which
 * of the two cleans up.
 */
#include "mediacore/decoder/decoder_ctrl.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "mediacore/decoder/decoder_main.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

int64_t steady_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void ReleasePacket(DecodePacket** packet) {
    if (!packet || !*packet) return;
    std::free((*packet)->data);
    std::free(*packet);
    *packet = nullptr;
}

DecoderCtrl* DecoderCtrl::instance() {
    static DecoderCtrl* const object = new DecoderCtrl(decoder_main);
    return object;
}

DecoderCtrl::DecoderCtrl(DecoderEntry entry, std::function<int64_t()> now_ms)
    : entry_(std::move(entry)), now_ms_(now_ms ? std::move(now_ms) : steady_now_ms) {}

DecoderCtrl::~DecoderCtrl() {
    // Destroying a joinable std::thread would terminate the process, so a thread left over is
    // detached.
    for (Channel& channel : channels_)
        if (channel.thread.joinable()) channel.thread.detach();
}

int DecoderCtrl::StartQueues() {
    for (Channel& channel : channels_) {
        channel.queue.set_drop(ReleasePacket);
        channel.queue.set_enabled(true);
    }
    return 0;
}

int DecoderCtrl::AllocDecodeChannel(int index, int width, int height, int fps, int level) {
    if (!valid(index)) return -1;
    Channel& channel = channels_[index];
    std::lock_guard<std::mutex> control(channel.control);
    if (channel.allocated.load()) return -1;
    // INT64_MIN marks that no run ended alone and is tested first, as subtracting it would
    // overflow. After a run that ended at 5000 ms, a call at 6999 is refused (1999 < 2000) and one
    // at 7000 goes on.
    const int64_t ended = channel.ended_alone_ms.load();
    if (ended != INT64_MIN && now_ms_() - ended < kDecodeRestartPauseMs) return -1;
    // A run that ended on its own has returned; its thread only needs collecting.
    if (channel.thread.joinable()) channel.thread.join();

    channel.stopping = false;
    // The rate is kept 10 above the caller's: 30 becomes 40 in params, in the log and in the --fps
    // word.
    channel.params = {width, height, fps + 10, level};
    channel.allocated = 1;
    channel.queue.set_enabled(true);
    const DecodeStreamParams& p = channel.params;
    LOG_I("AllocDecodeChannel index:%d, w:%d, h:%d, fps:%d, level:%d", index, p.width, p.height,
          p.fps, p.level);
    channel.thread = host::thread_start(&DecoderCtrl::DecodeThread, this, index, p.fps);
    if (!channel.thread.joinable()) {
        LOG_I("AllocDecodeChannel index:%d: no decode thread", index);
        channel.allocated = 0;
        return -1;
    }
    return 0;
}

void DecoderCtrl::DecodeThread(int index, int fps) {
    Channel& channel = channels_[index];
    char index_text[16], fps_text[16], prealloc[96];
    std::snprintf(index_text, sizeof index_text, "%d", index);
    std::snprintf(fps_text, sizeof fps_text, "%d", fps);
    std::snprintf(prealloc, sizeof prealloc, "%dx%d:progr:420:8:AVC_HIGH:%d", channel.params.width,
                  channel.params.height, channel.params.level);
    // For 1920x1080 at level 42 the prealloc word is "1920x1080:progr:420:8:AVC_HIGH:42". The
    // strings live in this stack frame, which outlasts the entry's call, so argv may point into
    // them.
    std::string words[10] = {"",       "-avc",   "-in",      "test.h264", "--prealloc-args",
                             prealloc, "--chID", index_text, "--fps",     fps_text};
    char* argv[11];
    for (int i = 0; i < 10; ++i)
        argv[i] = words[i].data();
    argv[10] = nullptr;
    const int result = entry_ ? entry_(10, argv) : -1;

    if (channel.stopping.load()) return;  // DecodeStop joins and cleans up
    // Ended on its own: free the channel so that the next sequence parameter set starts a run.
    LOG_I("decoder ended index:%d, result:%d", index, result);
    // The end time is stored before allocated drops, so a producer that finds the channel free
    // also meets the restart pause.
    channel.ended_alone_ms = now_ms_();
    channel.consumer_ready = 0;
    channel.allocated = 0;
    channel.queue.clear();
}

int DecoderCtrl::PushData(int index, const void* data, int size) {
    if (!valid(index) || !data || size <= 0) return 0;
    Channel& channel = channels_[index];
    if (!channel.allocated.load() || !channel.consumer_ready.load()) return 0;
    if (channel.queue.size() >= kDecodeQueueLimit) return 0;  // cheap early refusal
    auto* packet = static_cast<DecodePacket*>(std::malloc(sizeof(DecodePacket)));
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!packet || !copy) {
        std::free(packet);
        std::free(copy);
        return 0;
    }
    std::memcpy(copy, data, static_cast<size_t>(size));
    *packet = DecodePacket{copy, 0, size};
    // The limit is applied again at the push because packets may have been queued since the check
    // above; a refused packet still belongs to this call and is freed here.
    if (!channel.queue.push_below(packet, kDecodeQueueLimit)) ReleasePacket(&packet);
    return 0;
}

DecodePacket* DecoderCtrl::PopData(int index) {
    if (!valid(index) || !channels_[index].allocated.load()) return nullptr;
    return channels_[index].queue.pop_wait();
}

DecodePacket* DecoderCtrl::PopDataFor(int index, std::chrono::milliseconds limit) {
    if (!valid(index) || !channels_[index].allocated.load()) return nullptr;
    return channels_[index].queue.pop_wait_for(limit);
}

int DecoderCtrl::QueueSize(int index) {
    if (!valid(index) || !channels_[index].allocated.load()) return 0;
    return channels_[index].queue.locked_size();
}

void DecoderCtrl::DecodeStop(int index) {
    if (!valid(index)) return;
    Channel& channel = channels_[index];
    // Held through the join, so a new allocation waits until the old run is gone. DecodeThread
    // itself takes no control lock; the join could not finish if it did.
    std::lock_guard<std::mutex> control(channel.control);
    LOG_I("DecodeStop index:%d start", index);
    // Raised first, so that a run returning from here on leaves the cleanup to this call.
    channel.stopping = true;
    channel.consumer_ready = 0;
    channel.allocated = 0;
    // Releases a consumer blocked in PopData; without it the join could wait for ever.
    channel.queue.set_enabled(false);
    if (channel.thread.joinable()) channel.thread.join();
    // Packets of the old stream must not feed the next run.
    channel.queue.clear();
    // A requested stop carries no restart pause: the next allocation may follow at once.
    channel.ended_alone_ms = INT64_MIN;
    LOG_I("DecodeStop index:%d end", index);
}

int DecoderCtrl::FreeDecodeChannel(int index) {
    if (valid(index)) channels_[index].allocated = 0;
    return 0;
}

// Until this is called PushData drops what it is given, so packets arriving between allocation and
// readiness are lost.
void DecoderCtrl::SetConsumerReady(int index) {
    if (valid(index)) channels_[index].consumer_ready = 1;
}

bool DecoderCtrl::Allocated(int index) const {
    return valid(index) && channels_[index].allocated.load();
}

bool DecoderCtrl::ConsumerReady(int index) const {
    return valid(index) && channels_[index].consumer_ready.load();
}

DecodeStreamParams DecoderCtrl::Params(int index) {
    if (!valid(index)) return {0, 0, 0, 0};
    std::lock_guard<std::mutex> control(channels_[index].control);
    return channels_[index].params;
}
