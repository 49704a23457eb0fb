/*
 * Runs the command link to the mixer over two byte rings in shared memory. A send goes through the
 * link port, which passes the frame's bytes to a53_byte_send and so into the outgoing ring;
 * incoming bytes are parsed from the other ring and the frames go to a53_link_handler.
 * mixer_link_attach sets up both rings and the port, and must succeed before a command can reach
 * the peer. The status query and the board version are built on these sends and requests.
 */
#include "panelui/mixer/mixer_link.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/folders.h"
#include "common/time_util.h"
#include "panelui/mixer/a53_link_handler.h"
#include "panelui/mixer/mixer_segment.h"
#include "platform/host_paths.h"

namespace {

constexpr uint8_t kAddr = 0;

std::mutex g_mutex;
LinkPort g_port;
ByteRing* g_incoming = nullptr;
ByteRing* g_outgoing = nullptr;
std::string g_key_path;
uint32_t g_status_time = 0;
bool g_status_sent = false;
uint8_t g_board_version = 1;

// The segments this process made, removed when it ends; -1 for none. Read by a signal handler.
std::atomic<int> g_made[2] = {{-1}, {-1}};

ByteRing* attach_segment(int id, std::atomic<int>& made, const char* shmget_error,
                         const char* shmat_error, const char* header_format) {
    const std::string path = mixer_link_key_path();
    // ftok needs the folder to exist; off the device the sandbox may not have it yet. A failure
    // shows at ftok.
    make_folders(path, 0777);
    const key_t key = ftok(path.c_str(), id);
    if (key == -1) {
        std::perror("ftok error");
        return nullptr;
    }
    // The peer's segment when it made one; otherwise this process makes it and removes it at its
    // end.
    int shm = mixer_segment_make(key, kMixerSegmentSize);
    if (shm != -1) {
        // Attaching again can make a new segment. The id it replaces is removed here, since the
        // exchange drops the only record of it.
        const int before = made.exchange(shm);
        if (before != -1 && before != shm) shmctl(before, IPC_RMID, nullptr);
    } else if (errno == EEXIST) {
        // The id found here is not noted in made, so mixer_link_remove_made leaves a segment of
        // the peer's alone.
        shm = shmget(key, kMixerSegmentSize, 0666);
    }
    if (shm == -1) {
        std::perror(shmget_error);
        return nullptr;
    }
    void* memory = shmat(shm, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        std::perror(shmat_error);
        return nullptr;
    }
    ByteRing* ring = ring_over(memory);
    // Printed before ring_init, which empties the ring; afterwards the positions left in the
    // segment would be gone.
    std::printf(header_format, ring->start, ring->end, ring->write, ring->read);
    ring_init(*ring);
    return ring;
}

// A byte that does not fit is dropped; the peer then sees a broken frame and the missing answer
// shows as a time-out.
void a53_byte_send(const uint8_t* bytes, size_t length) {
    if (!g_outgoing) return;
    for (size_t i = 0; i < length; ++i)
        ring_put(*g_outgoing, bytes[i]);
}

}  // namespace

void mixer_link_key_path_set(const std::string& path) {
    g_key_path = path;
}

std::string mixer_link_key_path() {
    return host::device_path(g_key_path.empty() ? kMixerKeyPathDefault : g_key_path);
}

bool mixer_link_attach() {
    std::lock_guard<std::mutex> guard(g_mutex);
    ByteRing* incoming = attach_segment(kMixerKeyIdIncoming, g_made[0], "shmget 1", "shmat 1",
                                        "read_from_a53_pipe:%d, %d, %d, %d\n");
    if (!incoming) {
        mixer_link_remove_made();
        return false;
    }
    ByteRing* outgoing = attach_segment(kMixerKeyIdOutgoing, g_made[1], "shmget 2", "shmat 2",
                                        "write_to_a53_pipe:%d, %d, %d, %d\n");
    if (!outgoing) {
        shmdt(incoming);
        mixer_link_remove_made();
        return false;
    }
    // Old mappings are released only once both new ones exist, so a failed attach leaves the ring
    // pointers and the port as they were.
    if (g_incoming) shmdt(g_incoming);
    if (g_outgoing) shmdt(g_outgoing);
    g_incoming = incoming;
    g_outgoing = outgoing;
    link_init(g_port, g_incoming, a53_link_handler, a53_byte_send);
    // Makes the next mixer_status_query_due query at once instead of waiting out the old period.
    g_status_sent = false;
    std::fflush(stdout);
    return true;
}

void mixer_link_detach() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_incoming) shmdt(g_incoming);
    if (g_outgoing) shmdt(g_outgoing);
    g_incoming = nullptr;
    g_outgoing = nullptr;
    // The test that detaches owns what is left; an id kept here could name another's segment later.
    for (std::atomic<int>& made : g_made)
        made.store(-1);
    link_init(g_port, nullptr, nullptr, nullptr);
    g_status_sent = false;
    g_board_version = 1;
}

void mixer_link_remove_made() {
    for (std::atomic<int>& made : g_made) {
        // The exchange takes the id and clears it in one step, so a signal handler that interrupts
        // this loop does not remove the same id twice.
        const int id = made.exchange(-1);
        if (id != -1) shmctl(id, IPC_RMID, nullptr);
    }
}

bool mixer_link_attached() {
    // Both ring pointers are set and cleared together, so testing one is enough.
    return g_incoming != nullptr;
}

void link_poll_a53() {
    std::lock_guard<std::mutex> guard(g_mutex);
    while (link_parse(g_port)) {
    }
}

bool link_send_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // While the link is down the plain send is used, so a silent peer does not cost the flow wait
    // of up to 3000 ms for each command.
    if (g_port.up) return link_send_flow(g_port, kAddr, cmd, sub, d1, d2, d3) != 0;
    return link_send(g_port, kAddr, cmd, sub, d1, d2, d3) != 0;
}

bool link_send_payload_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                           uint8_t* buffer, size_t length) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return link_send_payload(g_port, kAddr, cmd, sub, d1, d2, d3, buffer, length) != 0;
}

uint32_t link_request_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The mutex is held for the whole wait. A result of 0 can be a time-out or four zero data
    // bytes; link_request_answered_a53 tells them apart.
    return link_request(g_port, kAddr, cmd, sub, d1, d2, d3);
}

bool link_request_answered_a53(uint8_t cmd, uint8_t sub, uint8_t d1, uint8_t d2, uint8_t d3,
                               uint32_t& answer) {
    std::lock_guard<std::mutex> guard(g_mutex);
    return link_request_answered(g_port, kAddr, cmd, sub, d1, d2, d3, answer);
}

bool mixer_link_up() {
    return g_port.up != 0;
}

bool mixer_link_probe() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_outgoing || !ring_is_empty(*g_outgoing)) return false;
    // Nothing waits here; the answer is picked up when the incoming ring is next parsed, for
    // example by link_poll_a53.
    link_send(g_port, kAddr, 16, 137, 0, 0, 0);
    return true;
}

bool link_send_raw_a53(uint8_t* buffer, size_t length) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!buffer || length == 0) return false;
    return link_send_raw(g_port, buffer, length) != 0;
}

bool link_wait_ack_a53(uint32_t timeout_ms) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // The wait is for the last frame sent, and the mutex was free since that send, so the caller
    // must not let another send come in between.
    return link_wait_ack(g_port, kAddr, timeout_ms) != 0;
}

size_t link_read_bytes_a53(uint8_t* buffer, size_t count, uint32_t timeout_ms) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!buffer || !g_incoming) return 0;
    return link_read_bytes(g_port, buffer, count, timeout_ms);
}

uint32_t link_last_answer_a53() {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Different serials mean that a sent frame is still unacknowledged, so last_frame may belong
    // to an earlier exchange.
    if (g_port.ack_serial != g_port.tx_serial) return 0xFFFFFFFFu;
    return g_port.last_frame.data_word();
}

void mixer_status_query() {
    link_send_a53(241, 10, 0, 0, 0);
    link_send_a53(241, 10, 1, 0, 0);
    // Taken after both sends, so time they spend waiting does not shorten the period.
    g_status_time = static_cast<uint32_t>(now_ms());
    g_status_sent = true;
}

uint32_t mixer_status_query_time() {
    return g_status_time;
}

bool mixer_status_query_is_due() {
    return !g_status_sent || elapsed_ms(g_status_time, kMixerStatusPeriodMs);
}

void mixer_status_query_due() {
    if (mixer_status_query_is_due()) mixer_status_query();
}

void main_CheckBoadVersion() {
    uint32_t answer = 0;
    if (!link_request_answered_a53(16, 137, 0, 0, 0, answer)) {
        // No answer is no version: the one known (1 at start) stays.
        std::printf("main_CheckBoadVersion: no answer, kept %d\r\n", g_board_version);
        return;
    }
    // d1 is the second byte of the word: an answer of 0x00000100 gives version 1.
    const uint8_t version = static_cast<uint8_t>(answer >> 8);
    std::printf("main_CheckBoadVersion = %d\r\n", version);
    // A version of 2 or more is printed but not kept.
    if (version <= 1) g_board_version = version;
}

uint8_t main_board_version_get() {
    // Waits for the answer, up to 3000 ms while the link is up and 200 ms while it is down; after
    // a time-out the result is the version known before.
    main_CheckBoadVersion();
    return g_board_version;
}

LinkPort& mixer_link_port() {
    return g_port;
}
