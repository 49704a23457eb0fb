#include "mediacore/commands/camera_ndi_commands.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "mediacore/commands/command_replies.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

std::atomic<bool> s_ndi_rx_find_source_flag{false};

// Who asked for the running search: the sender of the request that started it and each other
// sender that asked while it ran, with the address and serial number of its own request. Every
// one of them gets the list. The command thread adds, the search thread takes them and clears the
// flag under the same lock, so a request is either answered by the running search or starts the
// next one.
struct SearchAsker {
    uint8_t addr = 0;
    uint8_t serial = 0;
    ChannelOwner owner;
};
std::mutex s_askers_lock;
std::vector<SearchAsker> s_askers;

SearchAsker asker_of_request() {
    SearchAsker a;
    a.addr = cmd_request().addr;
    a.serial = cmd_request().serial;
    a.owner = cmd_request_owner();
    return a;
}

void list_send(const SearchAsker& asker, const std::vector<uint8_t>& list) {
    // The list goes to a sender on the network; other channels have no way back for it.
    if (asker.owner.type != kSourceUdp) return;
    LinkFrame header{};
    header.addr = asker.addr;
    header.serial = asker.serial;
    header.cmd = 0xF1;
    header.d0 = 0x69;
    header.d1 = 0;
    header.d2 = static_cast<uint8_t>(list.size());
    header.d3 = static_cast<uint8_t>(list.size() >> 8);
    LinkFrameText header_text = frame_text(header, 'F');
    std::lock_guard<std::mutex> hold(reply_send_lock());
    udp_send_to(asker.owner.key, reinterpret_cast<const uint8_t*>(header_text.data()),
                header_text.size());
    udp_send_to(asker.owner.key, list.data(), list.size());
}

// `answering` is null for a search nobody asked for (ndi_search_start): it leaves the askers and
// the flag to the search that owns them.
void* ndi_rx_find_source_thrd(void* answering) {
    CommandControllers& ctl = command_controllers();
    std::vector<NdiFoundSource> sources = ctl.ndi_find_sources(5);
    std::vector<uint8_t> list = ndi_list_payload(ctl.ndi_tx_status(), sources);
    std::string text(list.begin() + 2, list.end() - 1);
    console_print("==dbg %s,%d,send f1 69 cmd with ndi list to ui:%s,lend:%d\n", __func__, __LINE__,
                  text.c_str(), static_cast<int>(list.size()));
    if (!answering) return nullptr;
    std::vector<SearchAsker> askers;
    {
        std::lock_guard<std::mutex> hold(s_askers_lock);
        askers.swap(s_askers);
        s_ndi_rx_find_source_flag = false;
    }
    for (const SearchAsker& a : askers)
        list_send(a, list);
    return nullptr;
}

}  // namespace

std::vector<uint8_t> ndi_list_payload(int status, const std::vector<NdiFoundSource>& sources,
                                      size_t capacity) {
    std::vector<uint8_t> list = {static_cast<uint8_t>(status ? 1 : 0), 0};
    size_t count = 0;
    for (const NdiFoundSource& s : sources) {
        if (count == 20) break;
        size_t item = s.name.size() + s.url.size() + 2;
        if (list.size() + item + 1 > capacity) {
            LOG_I("ndi list full: %d of %d sources sent", static_cast<int>(count),
                  static_cast<int>(sources.size()));
            break;
        }
        list.insert(list.end(), s.name.begin(), s.name.end());
        list.push_back(';');
        list.insert(list.end(), s.url.begin(), s.url.end());
        list.push_back(';');
        ++count;
    }
    list[1] = static_cast<uint8_t>(count);
    uint8_t sum = 0;
    for (uint8_t b : list)
        sum = static_cast<uint8_t>(sum + b);
    list.push_back(sum);
    return list;
}

void uvc_cmd_process() {
    const LinkFrame& request = cmd_request();
    LinkFrame& reply = cmd_reply();
    CommandControllers& ctl = command_controllers();
    if (request.cmd == 0xC0 && request.d0 == 0xE1) {
        bool on = request.d1 != 0;
        int index = request.d2 == 0 ? 0 : 1;
        if (on) {
            console_print("start uvc index:%d\n", index);
            ctl.uvc_request_set(1, index);
            ctl.uac_request_set(1, index);
        } else {
            console_print("stop uvc index:%d\n", index);
            ctl.uvc_request_set(0, index);
            ctl.uac_request_set(0, index);
            ctl.decode_stop(index);
        }
        reply.d0 = 0xE1;
        reply.d1 = ctl.uvc_request() ? 1 : 0;
        reply.d2 = request.d2;
        reply.d3 = request.d3;
        reply_header_send();
    } else if (request.cmd == 0xC1 && request.d0 == 0x02) {
        reply.d0 = 0x02;
        reply.d1 = 0;
        reply.d2 = 0;
        reply.d3 = (ctl.uvc_request() && ctl.uvc_running()) ? 2 : 0;
        reply_header_send();
    }
}

void ndi_rx_cmd_process(const uint8_t* payload, size_t length) {
    int index = cmd_request().d1 == 0 ? 0 : 1;
    CommandControllers& ctl = command_controllers();
    if (length == 0 || payload[0] == 0) {
        console_print("stop ndi index:%d\n", index);
        ctl.ndi_stop(index);
        return;
    }
    const size_t text_length = length > 2 ? length - 2 : 0;
    const char* text = reinterpret_cast<const char*>(payload + 1);
    const char* end = static_cast<const char*>(std::memchr(text, 0, text_length));
    const size_t name_length = end ? static_cast<size_t>(end - text) : text_length;
    const size_t address_length = end ? text_length - name_length - 1 : 0;
    if (name_length > kNdiNameMax || address_length > kNdiAddressMax) {
        LOG_I("start ndi index:%d refused: name of %d bytes, address of %d", index,
              static_cast<int>(name_length), static_cast<int>(address_length));
        return;
    }
    const std::string name(text, name_length);
    const std::string address = end ? std::string(end + 1, address_length) : std::string();
    if (address.find('\0') != std::string::npos) {
        LOG_I("start ndi index:%d refused: a 0 byte in the address", index);
        return;
    }
    if (address.empty())
        console_print("start ndi index:%d, name:%s\n", index, name.c_str());
    else
        console_print("start ndi index:%d, name:%s, address:%s\n", index, name.c_str(),
                      address.c_str());
    ctl.ndi_start(index, name, address);
}

void ndi_search_cmd_process(const uint8_t* payload, size_t length) {
    int first = length > 0 ? payload[0] : 0;
    LOG_I("ndi_rx_find_sources buffer[0]:%d, s_ndi_rx_find_source_flag:%d", first,
          s_ndi_rx_find_source_flag.load() ? 1 : 0);
    if (first != 1) return;
    const SearchAsker asker = asker_of_request();
    std::lock_guard<std::mutex> hold(s_askers_lock);
    if (s_ndi_rx_find_source_flag.load()) {
        // One search at a time: this sender gets the running one's list, once however often
        // it asks (with its first request's serial number).
        for (const SearchAsker& a : s_askers)
            if (a.owner.type == asker.owner.type && a.owner.key == asker.owner.key) return;
        s_askers.push_back(asker);
        return;
    }
    s_askers.assign(1, asker);
    s_ndi_rx_find_source_flag = true;
    pthread_t thread;
    static int answering = 1;
    if (host::thread_create(&thread, nullptr, ndi_rx_find_source_thrd, &answering) != 0) {
        s_askers.clear();
        s_ndi_rx_find_source_flag = false;
        return;
    }
    pthread_detach(thread);
}

bool ndi_search_running() {
    return s_ndi_rx_find_source_flag.load();
}

void ndi_search_start() {
    pthread_t thread;
    if (host::thread_create(&thread, nullptr, ndi_rx_find_source_thrd, nullptr) == 0)
        pthread_detach(thread);
}
