// Mutex-protected FIFO of heap packet records with a depth limit.
//
// Two layers: the list (depth limit and list mutex) over an inner linked FIFO (`packet_fifo`, its
// own mutex and an active flag). Locks are taken list first, then FIFO. The list owns a packet from
// its push until it is taken; the taker frees it with safe_list_packet_free. A push onto a full
// list drops the oldest packets first, so a slow consumer never makes the producer wait. Producers
// and consumers may run on different threads; no thread may use a list while it is destroyed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct SafeListPacket {
    uint8_t* data = nullptr;  // heap copy, freed with the packet
    int32_t size = 0;
    int32_t kind = 0;  // 0 video, 1 audio; the copying push stores 0
    uint16_t width = 0;
    uint16_t height = 0;
    char tag[9] = {};  // "H264" on video packets; untouched by the copying push
    uint8_t flag = 0;
    uint32_t value = 0;
    int64_t time = 0;  // push time in ms where the user stamps one
};

struct PacketFifoNode {
    PacketFifoNode* next = nullptr;
    SafeListPacket* packet = nullptr;
};

struct PacketFifo {
    PacketFifoNode* head = nullptr;
    PacketFifoNode* tail = nullptr;
    bool active = false;  // an inactive FIFO neither accepts nor yields anything
    std::mutex mutex;
};

struct SafeList {
    uint8_t id = 0;
    uint16_t depth = 0;  // 0: not initialised or destroyed; every push then frees its packet
    std::mutex outer;
    std::condition_variable pushed;  // with `outer`: a packet was appended, or safe_list_wake
    PacketFifo fifo;
};

// A packet with a heap copy of `size` bytes (nullptr when out of memory); kind and tag as given.
SafeListPacket* safe_list_packet_make(const void* data, int size, int kind, const char* tag);
// Frees the data when present, then the record; nullptr is ignored.
void safe_list_packet_free(SafeListPacket* packet);

void safe_list_init(SafeList* list, int depth);
// Appends a ready packet; with a null list or depth 0 the packet and its data are freed. Answers
// how many older packets a full list dropped to take it, for callers that say so.
int safe_list_push(SafeList* list, SafeListPacket* packet);
// Queues a copy of `size` bytes (kind 0, the given value, time stamp and flag); nothing for null
// bytes, size <= 0 or a null list, or when a copy cannot be allocated. Answers the older packets
// dropped as safe_list_push does.
int safe_list_push_copy(SafeList* list, const void* bytes, int size, uint32_t value,
                        int64_t time_stamp, uint8_t flag);
// Leaves *out untouched when the list is empty; with out == nullptr the oldest packet is freed.
void safe_list_take(SafeList* list, SafeListPacket** out);
void safe_list_pop(SafeList* list, SafeListPacket** out);
// Moves every queued packet, oldest first, to the end of *out in one critical section, so a
// consumer takes a burst under one lock instead of one lock per packet; answers how many.
size_t safe_list_take_all(SafeList* list, std::vector<SafeListPacket*>* out);
// Copies the oldest packet into `buffer` (cut to `length`), frees it and answers the bytes copied;
// 0 for a null or empty list.
size_t safe_list_pop_copy(SafeList* list, void* buffer, size_t length);
int safe_list_count(SafeList* list);
// A consumer's wait: returns true as soon as the list holds a packet, false once `keep_waiting`
// reads false (tested under the list mutex, so a safe_list_wake after the change is never lost)
// or after `timeout_ms`. A push wakes it only when it waits, so a consumer that keeps up with a
// busy list takes its packets without sleeping.
bool safe_list_wait(SafeList* list, const std::atomic<bool>& keep_waiting, uint32_t timeout_ms);
// Wakes every waiter; call it after changing what their `keep_waiting` reads.
void safe_list_wake(SafeList* list);
void safe_list_drain(SafeList* list);
void safe_list_destroy(SafeList* list);

// The inner FIFO; only the list operations use these.
int packet_fifo_init(PacketFifo* fifo);
void packet_fifo_append(PacketFifo* fifo, SafeListPacket* packet);
void packet_fifo_drop_first(PacketFifo* fifo);
SafeListPacket* packet_fifo_first(PacketFifo* fifo);
SafeListPacket* packet_fifo_last(PacketFifo* fifo);
bool packet_fifo_is_empty(PacketFifo* fifo);
int packet_fifo_count(PacketFifo* fifo);
void packet_fifo_destroy(PacketFifo* fifo);

// The module's two small helpers that nothing calls: 1 for a positive number, the number itself
// otherwise; and an operation that does nothing.
int safe_list_positive_as_one(int value);
void safe_list_noop();
