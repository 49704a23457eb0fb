// What the answers, the status and the log say when the system could not start a thread for work
// the engine answers for: one text per kind, so that every view gives the same true reason.
#pragma once

// Encode channel 0 should run and has no thread; the command thread tries it again every
// kMainChannelRetryMs.
constexpr unsigned kMainChannelRetryMs = 3000;
constexpr const char kMainChannelNoThread[] =
    "no thread could be started for encode channel 0, trying again every 3 s";
constexpr const char kNdiNoThread[] = "no thread could be started for the NDI|HX sender";
constexpr const char kPushNoThread[] = "no thread could be started for the push";
