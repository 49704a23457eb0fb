// Mutex-protected FIFO of heap packet records with a depth limit.
//
// The list owns a packet from its push until it is popped; a push onto a full list drops the
// oldest packets first, so a slow consumer never makes the producer wait.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

struct SafeListPacket {
    uint8_t* data = nullptr;  // heap copy, freed with the packet
    int32_t size = 0;
    int32_t kind = 0;  // 0 video, 1 audio
    uint16_t width = 0;
    uint16_t height = 0;
    char tag[5] = {};  // "H264" on video packets
    int64_t time = 0;  // push time in ms where the user stamps one
};

struct SafeList {
    uint8_t id = 0;
    int depth = 0;  // 0: not initialised or destroyed
    std::mutex outer;
    std::mutex inner;
    bool active = false;
    std::deque<SafeListPacket*> nodes;
};

// A packet with a heap copy of `size` bytes (nullptr when out of memory); kind and tag as given.
SafeListPacket* safe_list_packet_make(const void* data, int size, int kind, const char* tag);
void safe_list_packet_free(SafeListPacket* packet);

void safe_list_init(SafeList* list, int depth);
void safe_list_push(SafeList* list, SafeListPacket* packet);
// Leaves *out untouched when the list is empty; with out == nullptr the oldest packet is freed.
void safe_list_pop(SafeList* list, SafeListPacket** out);
int safe_list_count(SafeList* list);
void safe_list_drain(SafeList* list);
void safe_list_destroy(SafeList* list);
