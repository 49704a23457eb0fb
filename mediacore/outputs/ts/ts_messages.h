// Console messages of the MPEG-TS muxer. Each line is "[function][number]" followed by the
// message, on standard output; the numbers are fixed so that log readers can find a message.
// A hook (tests, tools) also receives every finished line; it runs on the reporting thread.
#pragma once

#include <functional>
#include <string>

enum TsMessageId : int {
    kTsPesParamsIllegal,
    kTsPesBufferTooSmall,
    kTsPesToTsParamsIllegal,
    kTsSectionParamsIllegal,
    kTsPatParamsErr,
    kTsPmtParamsErr,
    kTsFrameParamsErr,
    kTsNoBufferPat,
    kTsNoBufferPmt,
    kTsNoBufferVideo,
    kTsNoBufferAudio,
    kTsReadTooSmallA,
    kTsReadTooSmallB,
    kTsVideoNotAligned,
    kTsAudioNotAligned,
    kTsVideoWaitsAudio,
    kTsAudioWaitsVideo,
    kTsAudioTooLate,
    kTsEntryDropped,
};

// printf-style report of one message of the table (a TsMessageId).
void ts_report(int id, ...);

// Receives every reported line (without its line end); an empty function removes the hook.
void ts_set_message_hook(std::function<void(const std::string&)> hook);
