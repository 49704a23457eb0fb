/*
 * Passes packets between threads through a FIFO of limited depth that drops its oldest packets
 * when full. The outer mutex is taken before the inner one: the outer makes a whole push or take
 * one step and serves the condition variable, the inner guards the node chain and the active flag.
 * Nodes belong to the FIFO. A packet belongs to the list from the push on, even if the push
 * refuses it, and to the caller once taken. safe_list_init comes first, since it sets the depth
 * and makes the FIFO active.
 */
#include "common/safe_list.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/time_util.h"

namespace {
std::atomic<uint8_t> g_next_id{0};
}

SafeListPacket* safe_list_packet_make(const void* data, int size, int kind, const char* tag) {
    if (size < 0) return nullptr;
    auto* packet = new (std::nothrow) SafeListPacket;
    if (!packet) return nullptr;
    if (size > 0) {
        // Taken with malloc because safe_list_packet_free gives it back with free.
        packet->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (!packet->data) {
            delete packet;
            return nullptr;
        }
        // Without data the buffer keeps its size but not a defined content; the caller has to fill
        // it.
        if (data) std::memcpy(packet->data, data, static_cast<size_t>(size));
    }
    packet->size = size;
    packet->kind = kind;
    // The last byte of tag is not written here, so the end of a long tag rests on the packet's
    // initial value.
    if (tag) std::strncpy(packet->tag, tag, sizeof(packet->tag) - 1);
    return packet;
}

void safe_list_packet_free(SafeListPacket* packet) {
    if (!packet) return;
    std::free(packet->data);
    delete packet;
}

// ---- inner FIFO ----

int packet_fifo_init(PacketFifo* fifo) {
    if (!fifo) return 0;
    std::lock_guard<std::mutex> lock(fifo->mutex);
    // Nodes still in the chain would be lost here, so the FIFO has to be empty; safe_list_init
    // drains it first.
    fifo->head = nullptr;
    fifo->tail = nullptr;
    fifo->active = true;
    return 1;
}

void packet_fifo_append(PacketFifo* fifo, SafeListPacket* packet) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    // Nothing tells the caller that the packet was not appended; safe_list_push finds out from the
    // tail.
    if (!fifo->active) return;
    auto* node = new (std::nothrow) PacketFifoNode{nullptr, packet};
    if (!node) return;
    if (!fifo->head && !fifo->tail)
        fifo->head = node;
    else
        fifo->tail->next = node;
    fifo->tail = node;
}

// Deletes the node only. The packet has to be fetched with packet_fifo_first before this, or its
// pointer is lost.
void packet_fifo_drop_first(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    if (!fifo->active || !fifo->head) return;
    PacketFifoNode* first = fifo->head;
    fifo->head = first->next;
    // Otherwise the next append would write through a deleted node.
    if (!fifo->head) fifo->tail = nullptr;
    delete first;
}

SafeListPacket* packet_fifo_first(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    return fifo->active && fifo->head ? fifo->head->packet : nullptr;
}

SafeListPacket* packet_fifo_last(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    return fifo->active && fifo->tail ? fifo->tail->packet : nullptr;
}

bool packet_fifo_is_empty(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    return fifo->head == nullptr;
}

int packet_fifo_count(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    if (!fifo->active) return 0;
    int count = 0;
    // Walks the whole chain, so the cost of a push grows with the number of packets waiting.
    for (const PacketFifoNode* node = fifo->head; node; node = node->next)
        ++count;
    return count;
}

// Frees the nodes but not their packets, which is why safe_list_destroy drains the list first.
void packet_fifo_destroy(PacketFifo* fifo) {
    std::lock_guard<std::mutex> lock(fifo->mutex);
    fifo->active = false;
    PacketFifoNode* node = fifo->head;
    while (node) {
        PacketFifoNode* next = node->next;
        delete node;
        node = next;
    }
    fifo->head = nullptr;
    fifo->tail = nullptr;
}

// ---- list ----

namespace {

// Takes the oldest packet under the list mutex so two takers never receive the same one.
SafeListPacket* take_first(SafeList* list) {
    std::lock_guard<std::mutex> outer(list->outer);
    SafeListPacket* first = packet_fifo_first(&list->fifo);
    if (!first) return nullptr;
    packet_fifo_drop_first(&list->fifo);
    return first;
}

}  // namespace

void safe_list_init(SafeList* list, int depth) {
    if (!list) return;
    // Runs before the outer mutex is taken, since take_first locks that mutex itself.
    safe_list_drain(list);
    packet_fifo_init(&list->fifo);
    std::lock_guard<std::mutex> outer(list->outer);
    // The counter has eight bits and wraps, so ids repeat after 256 calls.
    list->id = ++g_next_id;
    // Clamped to 16 bits: -5 becomes 0, which refuses every push, and 70000 becomes 65535.
    list->depth = static_cast<uint16_t>(depth < 0 ? 0 : depth > 0xFFFF ? 0xFFFF : depth);
}

int safe_list_push(SafeList* list, SafeListPacket* packet) {
    if (!packet) return 0;
    if (!list) {
        safe_list_packet_free(packet);
        return 0;
    }
    // Depth test and append are one critical section, so several producers never overfill it.
    std::unique_lock<std::mutex> outer(list->outer);
    if (list->depth == 0) {
        safe_list_packet_free(packet);
        return 0;
    }
    int dropped = 0;
    // With depth 3 and three packets waiting, one is freed and the new one makes three again. The
    // result counts such drops, so 0 does not prove that the packet went in.
    while (packet_fifo_count(&list->fifo) >= list->depth) {
        SafeListPacket* oldest = packet_fifo_first(&list->fifo);
        packet_fifo_drop_first(&list->fifo);
        safe_list_packet_free(oldest);
        ++dropped;
    }
    // Pushes and takes hold the outer mutex, so none of them moves the tail between this read and
    // the append.
    PacketFifoNode* tail_before = list->fifo.tail;
    packet_fifo_append(&list->fifo, packet);
    // A node that could not be allocated leaves the packet with us.
    {
        std::lock_guard<std::mutex> lock(list->fifo.mutex);
        if (list->fifo.tail == tail_before || list->fifo.tail->packet != packet) {
            safe_list_packet_free(packet);
            return dropped;
        }
    }
    // The waiter runs on without meeting the list mutex still held.
    outer.unlock();
    list->pushed.notify_one();
    return dropped;
}

int safe_list_push_copy(SafeList* list, const void* bytes, int size, uint32_t value,
                        int64_t time_stamp, uint8_t flag) {
    if (!bytes || size <= 0 || !list) return 0;
    SafeListPacket* packet = safe_list_packet_make(bytes, size, 0, nullptr);
    if (!packet) return 0;
    // Filled in before the push: afterwards another thread may already have taken and freed the
    // packet.
    packet->value = value;
    packet->time = time_stamp;
    packet->flag = flag;
    return safe_list_push(list, packet);
}

void safe_list_take(SafeList* list, SafeListPacket** out) {
    // Only a quick way out; take_first decides, as another taker may come between. On an empty
    // list *out is left alone, so the caller should set it to null beforehand.
    if (!list || packet_fifo_is_empty(&list->fifo)) return;
    SafeListPacket* first = take_first(list);
    if (!first) return;
    if (out)
        *out = first;
    else
        safe_list_packet_free(first);
}

void safe_list_pop(SafeList* list, SafeListPacket** out) {
    safe_list_take(list, out);
}

size_t safe_list_take_all(SafeList* list, std::vector<SafeListPacket*>* out) {
    if (!list || !out) return 0;
    PacketFifoNode* node = nullptr;
    {
        // Both mutexes are held just while the chain is cut off, so producers do not wait for the
        // walk below. Packets are added behind what out already holds, oldest first, and the
        // caller frees them.
        std::lock_guard<std::mutex> outer(list->outer);
        std::lock_guard<std::mutex> lock(list->fifo.mutex);
        if (!list->fifo.active) return 0;
        node = list->fifo.head;
        list->fifo.head = nullptr;
        list->fifo.tail = nullptr;
    }
    size_t taken = 0;
    while (node) {
        PacketFifoNode* next = node->next;
        out->push_back(node->packet);
        delete node;
        node = next;
        ++taken;
    }
    return taken;
}

size_t safe_list_pop_copy(SafeList* list, void* buffer, size_t length) {
    if (!list || packet_fifo_is_empty(&list->fifo)) return 0;
    SafeListPacket* first = take_first(list);
    if (!first) return 0;
    // The packet is used up whatever fits: of 100 bytes with length 40, 40 are copied and the rest
    // is freed. A null buffer discards the packet and returns 0.
    size_t copied = first->size > 0 ? static_cast<size_t>(first->size) : 0;
    if (copied > length) copied = length;
    if (copied && buffer && first->data) std::memcpy(buffer, first->data, copied);
    if (!buffer) copied = 0;
    safe_list_packet_free(first);
    return copied;
}

int safe_list_count(SafeList* list) {
    if (!list) return 0;
    return packet_fifo_count(&list->fifo);
}

bool safe_list_wait(SafeList* list, const std::atomic<bool>& keep_waiting, uint32_t timeout_ms) {
    if (!list) return false;
    std::unique_lock<std::mutex> outer(list->outer);
    // The test runs with the outer mutex held, and a push appends under the same mutex, so no
    // packet slips in unseen between the test and the sleep.
    list->pushed.wait_for(outer, std::chrono::milliseconds(timeout_ms), [&] {
        return !keep_waiting.load() || !packet_fifo_is_empty(&list->fifo);
    });
    // Tells whether a packet is there, not why the wait ended. Another taker may still get it
    // first, so a take after true can come back with nothing.
    return !packet_fifo_is_empty(&list->fifo);
}

// The caller clears keep_waiting before this. Passing through the outer mutex lets a waiter that
// has just read the old flag fall asleep first, so that the notify reaches it.
void safe_list_wake(SafeList* list) {
    if (!list) return;
    { std::lock_guard<std::mutex> outer(list->outer); }
    list->pushed.notify_all();
}

void safe_list_drain(SafeList* list) {
    if (!list) return;
    while (SafeListPacket* packet = take_first(list))
        safe_list_packet_free(packet);
}

// Wakes no waiter, so a thread in safe_list_wait needs safe_list_wake or sleeps until its timeout.
void safe_list_destroy(SafeList* list) {
    if (!list) return;
    {
        std::lock_guard<std::mutex> outer(list->outer);
        // Set before the drain, so that a push arriving meanwhile is refused and its packet freed
        // instead of refilling the list.
        list->depth = 0;
        list->id = 0;
    }
    safe_list_drain(list);
    {
        std::lock_guard<std::mutex> outer(list->outer);
        packet_fifo_destroy(&list->fifo);
    }
    delay_ms(10);
}

int safe_list_positive_as_one(int value) {
    // 5 becomes 1, while 0 and -3 stay as they are.
    return value > 0 ? 1 : value;
}

void safe_list_noop() {}
