#include "common/safe_list.h"

#include <atomic>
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
        packet->data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (!packet->data) {
            delete packet;
            return nullptr;
        }
        if (data) std::memcpy(packet->data, data, static_cast<size_t>(size));
    }
    packet->size = size;
    packet->kind = kind;
    if (tag) std::strncpy(packet->tag, tag, sizeof(packet->tag) - 1);
    return packet;
}

void safe_list_packet_free(SafeListPacket* packet) {
    if (!packet) return;
    std::free(packet->data);
    delete packet;
}

void safe_list_init(SafeList* list, int depth) {
    if (!list) return;
    std::lock_guard<std::mutex> outer(list->outer);
    std::lock_guard<std::mutex> inner(list->inner);
    list->depth = depth;
    list->id = ++g_next_id;
    for (SafeListPacket* p : list->nodes)
        safe_list_packet_free(p);
    list->nodes.clear();
    list->active = true;
}

void safe_list_push(SafeList* list, SafeListPacket* packet) {
    if (!list || !packet) return;
    std::lock_guard<std::mutex> outer(list->outer);
    if (list->depth == 0) {
        safe_list_packet_free(packet);
        return;
    }
    std::lock_guard<std::mutex> inner(list->inner);
    while (static_cast<int>(list->nodes.size()) >= list->depth) {
        safe_list_packet_free(list->nodes.front());
        list->nodes.pop_front();
    }
    list->nodes.push_back(packet);
}

void safe_list_pop(SafeList* list, SafeListPacket** out) {
    if (!list) return;
    SafeListPacket* front = nullptr;
    {
        std::lock_guard<std::mutex> outer(list->outer);
        std::lock_guard<std::mutex> inner(list->inner);
        if (list->nodes.empty()) return;
        front = list->nodes.front();
        list->nodes.pop_front();
    }
    if (out)
        *out = front;
    else
        safe_list_packet_free(front);
}

int safe_list_count(SafeList* list) {
    if (!list) return 0;
    std::lock_guard<std::mutex> inner(list->inner);
    return static_cast<int>(list->nodes.size());
}

void safe_list_drain(SafeList* list) {
    if (!list) return;
    std::deque<SafeListPacket*> taken;
    {
        std::lock_guard<std::mutex> outer(list->outer);
        std::lock_guard<std::mutex> inner(list->inner);
        taken.swap(list->nodes);
    }
    for (SafeListPacket* p : taken)
        safe_list_packet_free(p);
}

void safe_list_destroy(SafeList* list) {
    if (!list) return;
    {
        std::lock_guard<std::mutex> outer(list->outer);
        std::lock_guard<std::mutex> inner(list->inner);
        list->depth = 0;
        list->id = 0;
        for (SafeListPacket* p : list->nodes)
            safe_list_packet_free(p);
        list->nodes.clear();
        list->active = false;
    }
    delay_ms(10);
}
