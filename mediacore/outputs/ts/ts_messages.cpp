/*
 * Turns a message id and its arguments into one text line, prints it and hands the same line to an
 * optional hook. The id picks a row of a constant table, whose format fixes the arguments to pass.
 * One mutex guards both replacing the hook and calling it.
 */
#include "mediacore/outputs/ts/ts_messages.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
struct TsMessage {
    const char* function;
    int number;
    const char* format;
};

// Indexed by TsMessageId.
constexpr TsMessage kTsMessages[] = {
    {"make_es_to_pes", 452, "pes params ilegal"},
    {"make_es_to_pes", 510, "pes buffer too small"},
    {"make_pes_to_ts", 604, "ts params ilegal"},
    {"make_section_to_ts", 755, "ts params ilegal"},
    {"make_pat_table", 824, "pat params err"},
    {"make_pmt_table", 897, "pat params err"},
    {"h264_frame_to_ts", 1176, "frame to ts params err"},
    {"h264_frame_to_ts", 1248, "no ts buffer to save header data"},
    {"h264_frame_to_ts", 1292, "no ts buffer to save header data"},
    {"h264_frame_to_ts", 1351, "no ts buffer to save video data"},
    {"aac_frame_to_ts", 1440, "no ts buffer to save audio data"},
    {"ReadRingBuffer", 1599, "Save Data Buffer Too Small A, %d, %d\n"},
    {"ReadRingBuffer", 1631, "Save Data Buffer Too Small B, %d, %d\n"},
    {"VidEsToTs", 1711, "H264 Frame Not Align, 0x%02x, 0x%02x, 0x%02x, 0x%02x\n"},
    {"AudEsToTs", 1733, "AAC Frame Not Align, 0x%02x, 0x%02x\n"},
    {"TsBuilder", 1818, "Av Sync VES Wait AES, V:0x%llx, A:0x%llx\n"},
    {"TsBuilder", 1839, "Av Sync AES Wait VES, V:0x%llx, A:0x%llx\n"},
    // The builder drops an audio entry too far behind the video, and an entry larger than its
    // reading buffer, instead of waiting on it for ever.
    {"TsBuilder", 1850, "Av Sync AES Too Late, drop, V:0x%llx, A:0x%llx\n"},
    {"TsBuilder", 1860, "Entry Too Large, drop, %d\n"},
};

std::mutex hook_mutex;
std::function<void(const std::string&)> message_hook;
}  // namespace

void ts_report(int id, ...) {
    const TsMessage& m = kTsMessages[id];
    // Longer text is cut to 255 characters. Arguments must match the row's format by type, hence
    // the callers' casts to unsigned long long for %llx.
    char text[256];
    va_list args;
    va_start(args, id);
    std::vsnprintf(text, sizeof text, m.format, args);
    va_end(args);
    std::string line = std::string("[") + m.function + "][" + std::to_string(m.number) + "]" + text;
    // Some formats end in a newline, others do not; this leaves one line end on the console and
    // none for the hook.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::printf("%s\n", line.c_str());
    // The lock is held while the hook runs, so a hook must not call ts_report or
    // ts_set_message_hook: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(hook_mutex);
    if (message_hook) message_hook(line);
}

void ts_set_message_hook(std::function<void(const std::string&)> hook) {
    // Once this returns, the previous hook is no longer running.
    std::lock_guard<std::mutex> lock(hook_mutex);
    message_hook = std::move(hook);
}
