/*
 * Carries messages over UDP as numbered datagrams and reports losses without resending. udp_send
 * cuts a message into chunks, each behind its own header. On the other side udp_recv_thread
 * receives into a ring of slots, file_slot checks header and sequence and publishes the slot, and
 * udp_recv or udp_recv_poll hands out one datagram's payload at a time, leaving reassembly to the
 * caller. The state is process-wide: one sender and one receiver, with a single thread filing and
 * a single thread taking.
 */
#include "mediacore/outputs/udp/udp_chunk_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <thread>

#include "platform/thread_start.h"

namespace {
// Message numbers start at 1, one above the receiver's initial last_message_sn. Opening the socket
// again does not restart them.
struct Sender {
    int socket = -1;
    uint32_t next_message_sn = 1;
    uint64_t total_bytes = 0;
    sockaddr_in destination{};
};

// Both indices count on without being reduced to slot numbers: their difference is the number of
// packets waiting, and equal means empty. stop is the local request to end, exit_flag the one that
// came in a packet.
struct Receiver {
    int socket = -1;
    uint8_t ring[kUdpChunkSlots][kUdpChunkPacket] = {};
    uint16_t lengths[kUdpChunkSlots] = {};  // datagram length of each filed packet
    std::atomic<uint32_t> write_index{0};
    std::atomic<uint32_t> read_index{0};
    uint32_t last_message_sn = 0;
    uint32_t last_packet_sn = 0;
    std::atomic<uint32_t> error_count{0};
    std::atomic<uint32_t> exit_flag{0};
    std::atomic<bool> thread_running{false};
    std::atomic<bool> stop{false};
    uint64_t total_bytes = 0;
    std::thread thread;
};

std::atomic<int> run_flag{1};
Sender sender;
Receiver& receiver() {
    // Never destroyed, so a thread still joinable at process exit does not reach the std::thread
    // destructor, which would terminate.
    static Receiver* r = new Receiver;  // large; lives for the process
    return *r;
}

#define UDP_WHERE __func__, __LINE__
}  // namespace

void sig_handler(int signal) {
    if (signal == SIGINT) {
        std::printf("Get ctrl+c signal and set exit flag at func:%s, line:%d.\n", UDP_WHERE);
        run_flag = 0;
    }
}

void udp_chunk_set_run_flag(int value) {
    run_flag = value;
}

int udp_send_init(const char* ip, int port) {
    std::printf("Create socket for remote IP:%s Port:%d at func: %s, line: %d.\n", ip ? ip : "",
                port, UDP_WHERE);
    if (!ip) return 1;
    sender.destination = sockaddr_in{};
    sender.destination.sin_family = AF_INET;
    sender.destination.sin_addr.s_addr = inet_addr(ip);
    sender.destination.sin_port = htons(static_cast<uint16_t>(port));
    if (sender.socket >= 0) close(sender.socket);
    sender.socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (sender.socket < 0) {
        std::printf("Failed to create socket at func: %s, line: %d.\n", UDP_WHERE);
        return 1;
    }
    return 0;
}

int udp_send(const uint8_t* data, int length) {
    const uint32_t message_sn = sender.next_message_sn++;
    if (!data || length <= 0) return 0;
    uint8_t packet[kUdpChunkPacket];
    int sent = 0;
    uint16_t packet_sn = 1;
    while (sent < length) {
        if (run_flag != 1) {
            std::printf("Get ctrl+c signal and exit at func: %s, line: %d.\n", UDP_WHERE);
            return sent;
        }
        // With a chunk payload of P, a message of 2P + 10 bytes goes out as packets 1, 2 and 3 at
        // offsets 0, P and 2P, the last holding 10 bytes.
        const int n = length - sent < kUdpChunkPayload ? length - sent : kUdpChunkPayload;
        sender.total_bytes += static_cast<uint64_t>(n);
        UdpChunkHeader h{};
        h.magic = kUdpChunkMagic;
        h.total_bytes = sender.total_bytes;
        h.message_sn = message_sn;
        h.message_length = static_cast<uint32_t>(length);
        h.packet_sn = packet_sn++;
        h.packet_length = static_cast<uint16_t>(kUdpChunkHeader + n);
        h.offset = static_cast<uint32_t>(sent);
        // The header travels in host byte order and struct layout, so both ends must agree on
        // them.
        std::memcpy(packet, &h, sizeof h);
        std::memcpy(packet + kUdpChunkHeader, data + sent, static_cast<size_t>(n));
        const ssize_t r = sendto(sender.socket, packet, static_cast<size_t>(kUdpChunkHeader + n), 0,
                                 reinterpret_cast<const sockaddr*>(&sender.destination),
                                 sizeof sender.destination);
        if (r < 0) {
            std::printf("Failed to send packet at func: %s, line: %d.\n", UDP_WHERE);
            return sent;
        }
        if (r != kUdpChunkHeader + n) {
            std::printf("Failed to send all data in packet at func: %s, line: %d.\n", UDP_WHERE);
            return sent;
        }
        sent += n;
        usleep(10);
    }
    return sent;
}

int udp_send_close() {
    if (sender.socket < 0) return 1;
    close(sender.socket);
    sender.socket = -1;
    return 0;
}

// Compares a packet number with the last one taken. After 4, a 5 is in order; a 7 reports 2 lost
// and moves last to 7, so the same gap is counted once; a 3 leaves last alone. A -1 passes up
// through file_slot and udp_recv_store and ends the loop in udp_recv_thread.
int udp_check_pkt_sn(uint32_t p, uint32_t* last) {
    Receiver& r = receiver();
    const uint32_t l = *last;
    if (p == l) {
        std::printf("Warning: repeat packet at func: %s, line:%d.\n", UDP_WHERE);
        ++r.error_count;
        return 0;
    }
    if (p == l + 1) {
        *last = p;
        return 0;
    }
    if (p > l + 1) {
        std::printf("Warning: %d packet are lost at func: %s, line: %d.\n",
                    static_cast<int>(p - l - 1), UDP_WHERE);
        *last = p;
    } else if (p < l) {
        std::printf("Warning: out of order packet at func: %s, line: %d.\n", UDP_WHERE);
    } else {
        std::printf("Warning: Unknow packet SN at func: %s, line: %d.\n", UDP_WHERE);
    }
    ++r.error_count;
    return -1;
}

namespace {
// Checks the packet filed in the write slot (its datagram length `length`) and moves the write
// index past it when it is good.
int file_slot(size_t length) {
    Receiver& r = receiver();
    // Every early return leaves the write index where it is, so the next datagram overwrites this
    // slot.
    const uint32_t w = r.write_index.load(std::memory_order_relaxed);
    const uint32_t slot = w % kUdpChunkSlots;
    if (length < kUdpChunkHeader) return 0;  // too short for a header: not a link packet
    UdpChunkHeader h;
    std::memcpy(&h, r.ring[slot], sizeof h);
    if (h.magic != kUdpChunkMagic) {
        std::printf("packet magic is wrong at func: %s, line: %d.\n", UDP_WHERE);
        return 0;
    }
    r.total_bytes += length - kUdpChunkHeader;
    if (h.message_sn == 0 && h.message_length == 0 && h.packet_sn == 0) {
        std::printf("Get exit packet and exit at func: %s, line: %d.\n", UDP_WHERE);
        r.exit_flag = 1;
        ++r.error_count;
        return 0;
    }
    // The payload handed out is the datagram's; a packet that claims another length is forged
    // or damaged.
    if (h.packet_length != length) {
        std::printf("packet length %u is not the datagram's %zu at func: %s, line: %d.\n",
                    h.packet_length, length, UDP_WHERE);
        ++r.error_count;
        return 0;
    }
    const uint32_t s = h.message_sn, m = r.last_message_sn;
    // A new message restarts the packet numbers, so that its first packet, 1, follows 0. After
    // message 5, an 8 is reported as 2 lost and becomes the current message.
    if (s == m + 1) {
        r.last_message_sn = s;
        r.last_packet_sn = 0;
    } else if (s > m + 1) {
        std::printf("Warning: %d message are lost at func: %s, line: %d.\n",
                    static_cast<int>(s - m - 1), UDP_WHERE);
        ++r.error_count;
        r.last_message_sn = s;
        r.last_packet_sn = 0;
    } else if (s != m) {
        if (s < m)
            std::printf("Warning: out of order message at func: %s, line: %d.\n", UDP_WHERE);
        else
            std::printf("Warning: Unknow message SN at func: %s, line: %d.\n", UDP_WHERE);
        ++r.error_count;
        return -1;
    }
    // Runs before the ring test, so a packet dropped for lack of room still counts as seen and
    // causes no gap at the next one.
    if (udp_check_pkt_sn(h.packet_sn, &r.last_packet_sn) < 0) return -1;
    // A reader 999 packets behind would have its oldest slots overwritten: drop instead.
    if (w - r.read_index.load(std::memory_order_acquire) >= kUdpChunkSlots - 1) {
        // One slot stays spare because the next datagram is received into the write slot before
        // this test runs; that slot must not be one still waiting.
        std::printf("receive ring full, packet dropped at func: %s, line: %d.\n", UDP_WHERE);
        ++r.error_count;
        return 0;
    }
    r.lengths[slot] = static_cast<uint16_t>(length);
    r.write_index.store(w + 1, std::memory_order_release);
    return 0;
}

// Call only while waiting() holds. dst comes without a size and must have room for a full payload;
// when it is null the packet is still consumed and its length returned.
int take_slot(uint8_t* dst) {
    Receiver& r = receiver();
    const uint32_t rd = r.read_index.load(std::memory_order_relaxed);
    const uint32_t slot = rd % kUdpChunkSlots;
    const int payload = r.lengths[slot] - kUdpChunkHeader;
    if (payload > 0 && dst)
        std::memcpy(dst, r.ring[slot] + kUdpChunkHeader, static_cast<size_t>(payload));
    // Comes last, since from here on the receive side may reuse the slot.
    r.read_index.store(rd + 1, std::memory_order_release);
    return payload > 0 ? payload : 0;
}

bool waiting() {
    Receiver& r = receiver();
    return r.read_index.load(std::memory_order_relaxed) !=
           r.write_index.load(std::memory_order_acquire);
}
}  // namespace

// Does the receive thread's work on a datagram from memory, so the two must not run at the same
// time.
int udp_recv_file(const uint8_t* datagram, size_t length) {
    Receiver& r = receiver();
    if (!datagram) return 0;
    if (length > kUdpChunkPacket) length = kUdpChunkPacket;  // a receive cuts it there too
    std::memcpy(r.ring[r.write_index.load(std::memory_order_relaxed) % kUdpChunkSlots], datagram,
                length);
    return file_slot(length);
}

int udp_recv_store() {
    Receiver& r = receiver();
    uint8_t* slot = r.ring[r.write_index.load(std::memory_order_relaxed) % kUdpChunkSlots];
    const ssize_t n = recv(r.socket, slot, kUdpChunkPacket, 0);
    if (n < 0) {
        std::printf("Failed to receive packet at func: %s, line: %d.\n", UDP_WHERE);
        return 0;
    }
    return file_slot(static_cast<size_t>(n));
}

void udp_recv_thread() {
    Receiver& r = receiver();
    while (!r.stop && !r.exit_flag) {
        pollfd p{r.socket, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;  // wakes now and then to see the stop request
        const int result = udp_recv_store();
        if (result < 0) {
            std::printf("UDP receive loop got error:%d at func: %s, line: %d.\n", result,
                        UDP_WHERE);
            break;
        }
        std::this_thread::yield();
    }
    std::printf("Exit flag is valid and exit at func: %s, line: %d.\n", UDP_WHERE);
    r.thread_running = false;
}

int udp_recv_init(int port) {
    Receiver& r = receiver();
    std::printf("Create socket for port:%d at func: %s, line: %d.\n", port, UDP_WHERE);
    // The old thread must be joined before the reset touches its indices, and before a new one is
    // assigned: assigning over a joinable std::thread terminates the program.
    if (r.socket >= 0 || r.thread.joinable()) udp_recv_close();
    udp_recv_reset();  // a new receiver starts a new sequence
    r.socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (r.socket < 0) {
        std::printf("Failed to create socket at func: %s, line: %d.", UDP_WHERE);
        return 1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(r.socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        std::printf("Failed to bind socket at func: %s, line: %d.\n", UDP_WHERE);
        close(r.socket);
        r.socket = -1;
        return 1;
    }
    const int size = 1048576;
    if (setsockopt(r.socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) < 0)
        std::printf("Failed to set UDP socket buffer to 1MB at func: %s, line: %d.\n", UDP_WHERE);
    r.stop = false;
    // Set before the start: done afterwards, it could overwrite the false of a thread that ended
    // at once, and udp_recv would keep waiting.
    r.thread_running = true;
    r.thread = host::thread_start(udp_recv_thread);
    if (!r.thread.joinable()) {
        r.thread_running = false;
        std::printf("Failed to create pthread at func: %s, line: %d.", UDP_WHERE);
        return -1;
    }
    return 0;
}

int udp_recv(uint8_t* dst) {
    Receiver& r = receiver();
    for (;;) {
        // Drained before the end tests, so packets left when the link ended are still delivered.
        // Packets without payload are consumed and passed over, as 0 tells the caller that the
        // link has ended.
        while (waiting()) {
            const int n = take_slot(dst);
            if (n > 0) return n;
        }
        if (r.exit_flag || !r.thread_running) {
            std::printf("Exit flag is valid and exit at func: %s, line: %d.\n", UDP_WHERE);
            return 0;
        }
        usleep(50);
    }
}

int udp_recv_poll(uint8_t* dst) {
    return waiting() ? take_slot(dst) : 0;
}

int udp_recv_close() {
    Receiver& r = receiver();
    // Stop, join, then close: the thread must not poll a descriptor that is already closed and
    // perhaps reused. Waiting packets and counters stay until a reset.
    r.stop = true;
    if (r.thread.joinable()) r.thread.join();
    if (r.socket < 0) return 1;
    close(r.socket);
    r.socket = -1;
    return 0;
}

uint32_t udp_recv_error_count() {
    return receiver().error_count;
}

bool udp_recv_exit_flag() {
    return receiver().exit_flag != 0;
}

bool udp_recv_thread_running() {
    return receiver().thread_running;
}

uint64_t udp_recv_total_bytes() {
    return receiver().total_bytes;
}

// Only while the receive thread is stopped, as it changes the indices of both sides. Slot contents
// stay, but with equal indices the old packets are out of reach.
void udp_recv_reset() {
    Receiver& r = receiver();
    r.write_index = 0;
    r.read_index = 0;
    r.last_message_sn = 0;
    r.last_packet_sn = 0;
    r.error_count = 0;
    r.exit_flag = 0;
    r.total_bytes = 0;
}

void udp_print_packet(const uint8_t* packet, size_t length) {
    std::printf("packet data: ");
    for (size_t row = 0; row * 16 < length; ++row) {
        // Sixteen bytes make eight words, the first byte of each pair low, so 12 34 prints as
        // 3412. A short last row is filled up with zeros, and the label counts rows, not bytes.
        uint16_t w[8] = {};
        for (size_t i = 0; i < 16 && row * 16 + i < length; ++i)
            w[i / 2] = static_cast<uint16_t>(w[i / 2] | (packet[row * 16 + i] << (i % 2 ? 8 : 0)));
        std::printf("0x%03x: %04x %04x %04x %04x %04x %04x %04x %04x\n", static_cast<unsigned>(row),
                    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }
}

void udp_print_report() {
    std::printf("Compilation date: %s %s.\n", __DATE__, __TIME__);
    std::printf("char %zu, short %zu, int %zu, long %zu, header %zu\n", sizeof(char), sizeof(short),
                sizeof(int), sizeof(long), sizeof(UdpChunkHeader));
    std::printf("Run flag: %d.\n", run_flag.load());
    const std::time_t now = std::time(nullptr);
    std::printf("%s", std::ctime(&now));
}

void udp_print_field_addresses() {
    // The header is a local one; only the distances between the printed addresses tell something
    // about the layout.
    UdpChunkHeader h{};
    std::printf("message_sn %p, message_length %p, packet_sn %p\n",
                static_cast<void*>(&h.message_sn), static_cast<void*>(&h.message_length),
                static_cast<void*>(&h.packet_sn));
}
