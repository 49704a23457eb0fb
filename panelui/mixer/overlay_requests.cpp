/*
 * Turns an OverlayRequest into a mixer link request by looking up its command, subcommand and
 * argument byte in one table.
 */
#include "panelui/mixer/overlay_requests.h"

#include "panelui/mixer/mixer_link.h"

namespace {

// Which data byte of the request carries the caller's value, if either does.
enum class Arg { None, D1, D2 };

struct Row {
    OverlayRequest request;
    uint8_t cmd;
    uint8_t sub;
    Arg arg;
};

constexpr Row kRows[] = {
    {OverlayRequest::LogoFileExists, 146, 3, Arg::D1},
    {OverlayRequest::StillSelect, 146, 32, Arg::D1},
    {OverlayRequest::StillFileExists, 146, 35, Arg::D1},
    {OverlayRequest::Logo48, 146, 48, Arg::D2},
    {OverlayRequest::Logo49, 146, 49, Arg::None},
    {OverlayRequest::Logo50, 146, 50, Arg::D2},
    {OverlayRequest::Logo51, 146, 51, Arg::None},
    {OverlayRequest::BgFileExists, 147, 3, Arg::D1},
    {OverlayRequest::Bg16, 147, 16, Arg::D2},
    {OverlayRequest::Bg17, 147, 17, Arg::None},
    {OverlayRequest::Bg18, 147, 18, Arg::D2},
    {OverlayRequest::Bg19, 147, 19, Arg::None},
};

const Row* row_of(OverlayRequest request) {
    for (const Row& r : kRows)
        if (r.request == request) return &r;
    return nullptr;
}

}  // namespace

uint32_t overlay_request(OverlayRequest request, uint8_t value) {
    const Row* r = row_of(request);
    if (!r) return 0;
    const uint8_t d1 = r->arg == Arg::D1 ? value : 0;
    const uint8_t d2 = r->arg == Arg::D2 ? value : 0;
    return link_request_a53(r->cmd, r->sub, d1, d2, 0);
}

bool overlay_file_exists_request(OverlayRequest request, uint8_t index) {
    // The file flag belongs to these three requests, so any other returns false with nothing sent.
    if (request != OverlayRequest::LogoFileExists && request != OverlayRequest::StillFileExists &&
        request != OverlayRequest::BgFileExists)
        return false;
    // The flag d2 is bits 16 to 23 of the answer word: 0x00010000 gives 1, and a silent mixer's 0
    // gives false.
    return ((overlay_request(request, index) >> 16) & 0xFF) != 0;
}
