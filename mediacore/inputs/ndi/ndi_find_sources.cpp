// Search and probe of NDI sources, and the table of found sources.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/ndi_search_time.h"
#include "common/time_util.h"
#include "mediacore/inputs/ndi/ndi_receiver_config.h"
#include "mediacore/inputs/ndi/ndi_rx_ctrl.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/ndi/ndi_lib.h"

namespace {

constexpr int kProbeTries = 300;
constexpr uint32_t kProbePauseMs = 15;
constexpr uint32_t kSearchLimitSeconds = 10;
constexpr uint32_t kSettleMs = 1000;
constexpr uint32_t kListenStepMs = 1000;
// The probes end this long before the search's answer is due: the list still has to be built
// and sent.
constexpr uint32_t kAnswerReserveMs = 500;
constexpr uint32_t kProbesEndMs = kNdiSearchAnswerMs - kAnswerReserveMs;
static_assert(kSettleMs + (kSearchLimitSeconds * 1000 + kListenStepMs) < kProbesEndMs,
              "the listening alone outlasts the search's answer time");

struct SourceTable {
    std::mutex lock;
    ndi_found_source records[kNdiSourcesMax] = {};
    uint32_t count = 0;
};

SourceTable& table() {
    static SourceTable* const t = new SourceTable();
    return *t;
}

void copy_cut(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text) std::strncpy(field, text, size - 1);
}

char fourcc_char(uint32_t fourcc, int i) {
    const char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return c ? c : ' ';
}

// Probes one source for its video format: up to 300 captures 15 ms apart, and none after the
// search's probe time (counted from `search_start`) is up. False when that time was up first.
bool probe(ndi_found_source* record, const NDIlib_source_t& source, uint32_t search_start) {
    if (engine_elapsed_ms(search_start, kProbesEndMs)) return false;
    const NDIlib_recv_create_v3_t settings = ndi_receiver_settings(kNdiColorFormatCompressed);
    NDIlib_recv_instance_t receiver = NDIlib_recv_create_v4(&settings, kNdiReceiverConfig);
    if (!receiver) return true;
    NDIlib_recv_connect(receiver, &source);
    NDIlib_framesync_instance_t sync = NDIlib_framesync_create(receiver);
    bool in_time = true;
    for (int i = 0; sync && i < kProbeTries; ++i) {
        if (engine_elapsed_ms(search_start, kProbesEndMs)) {
            in_time = false;
            break;
        }
        NDIlib_video_frame_v2_t frame;
        NDIlib_framesync_capture_video(sync, &frame, kNdiFrameFormatProgressive);
        if (frame.p_data) {
            LOG_I(
                "==dbg %s,%d,name:%s, metadata:%s, type:%c%c%c%c,fps:%d-%d,res:(%d,%d),"
                "data_size_in_bytes:%d",
                "ndi_find_source", 108, record->name, frame.p_metadata ? frame.p_metadata : "",
                fourcc_char(frame.FourCC, 0), fourcc_char(frame.FourCC, 1),
                fourcc_char(frame.FourCC, 2), fourcc_char(frame.FourCC, 3), frame.frame_rate_N,
                frame.frame_rate_D, frame.xres, frame.yres, frame.data_size_in_bytes);
            record->fourcc = frame.FourCC;
            record->width = frame.xres;
            record->height = frame.yres;
            record->fps = frame.frame_rate_D != 0
                              ? static_cast<float>(frame.frame_rate_N) / frame.frame_rate_D
                              : 0.0f;
            NDIlib_framesync_free_video(sync, &frame);
            break;
        }
        NDIlib_framesync_free_video(sync, &frame);
        delay_ms(kProbePauseMs);
    }
    if (sync) NDIlib_framesync_destroy(sync);
    NDIlib_recv_destroy(receiver);
    return in_time;
}

// Publishes a search result; the lock is held only while the table is rewritten, so a look-up
// of the command thread never waits for a whole search.
void publish(const ndi_found_source* records, uint32_t count) {
    SourceTable& t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    std::memcpy(t.records, records, sizeof t.records);
    t.count = count;
}

}  // namespace

uint32_t ndi_find_source(uint32_t seconds) {
    const uint32_t search_start = static_cast<uint32_t>(now_ms());
    NDIlib_find_instance_t finder = NDIlib_find_create_v3(nullptr);
    if (!finder) return 0;
    static ndi_found_source records[kNdiSourcesMax];  // one search runs at a time
    uint32_t count = 0;
    std::memset(records, 0, sizeof records);
    // The last search's table stays until this one has listed the network: a source picked from
    // the list the page shows is still found while the next search runs.
    delay_ms(kSettleMs);
    const uint32_t listen_start = static_cast<uint32_t>(now_ms());
    const uint32_t listen_ms = std::min(seconds, kSearchLimitSeconds) * 1000;
    while (!engine_elapsed_ms(listen_start, listen_ms)) {
        if (!NDIlib_find_wait_for_sources(finder, kListenStepMs)) {
            console_print("No change to the sources found.\n");
            break;
        }
        uint32_t found = 0;
        const NDIlib_source_t* sources = NDIlib_find_get_current_sources(finder, &found);
        count = 0;
        std::memset(records, 0, sizeof records);
        LOG_I("Network sources (%u found)", found);
        for (uint32_t i = 0; i < found && sources; ++i) {
            console_print("%u. %s -- %s\n", i + 1,
                          sources[i].p_ndi_name ? sources[i].p_ndi_name : "",
                          sources[i].p_url_address ? sources[i].p_url_address : "");
            if (i >= kNdiSourcesMax) break;  // the 21st is printed only
            ndi_found_source& r = records[i];
            r.position = i;
            copy_cut(r.name, sizeof r.name, sources[i].p_ndi_name);
            copy_cut(r.address, sizeof r.address, sources[i].p_url_address);
            ++count;
        }
        publish(records, count);
    }
    publish(records, count);  // also a network with no source: the last table goes
    if (count == 0) {
        NDIlib_find_destroy(finder);
        return 0;
    }
    // The probes share what is left of the search's time, so the list is answered in time
    // however many sources stay silent; a source not probed keeps format 0 (received
    // uncompressed) as a silent one does.
    uint32_t unprobed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ndi_found_source& r = records[i];
        console_print("%u. %s -- %s\n", i + 1, r.name, r.address);
        const NDIlib_source_t source{r.name, r.address};
        if (!probe(&r, source, search_start)) ++unprobed;
    }
    if (unprobed)
        LOG_I(
            "ndi search: %u of %u sources not probed (or not to the end): the search's time "
            "was up",
            unprobed, count);
    NDIlib_find_destroy(finder);
    publish(records, count);
    for (uint32_t i = 0; i < count; ++i) {
        const ndi_found_source& r = records[i];
        LOG_I("%u. %s -- %s,  res:%dx%d@%0.2f format:%c%c%c%c", r.position + 1, r.name, r.address,
              r.width, r.height, static_cast<double>(r.fps), fourcc_char(r.fourcc, 0),
              fourcc_char(r.fourcc, 1), fourcc_char(r.fourcc, 2), fourcc_char(r.fourcc, 3));
    }
    return count;
}

bool ndi_source_at(uint32_t position, ndi_found_source* out) {
    SourceTable& t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    if (position >= t.count) return false;
    if (out) *out = t.records[position];
    return true;
}

bool ndi_source_lookup(const char* name, ndi_found_source* out, const char* address) {
    if (!name) return false;
    const bool any_address = !address || !address[0];
    SourceTable& t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    for (uint32_t i = 0; i < t.count; ++i)
        if (std::strcmp(t.records[i].name, name) == 0 &&
            (any_address || std::strcmp(t.records[i].address, address) == 0)) {
            if (out) *out = t.records[i];
            return true;
        }
    return false;
}

void ndi_sources_clear() {
    SourceTable& t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    t.count = 0;
    std::memset(t.records, 0, sizeof t.records);
}
