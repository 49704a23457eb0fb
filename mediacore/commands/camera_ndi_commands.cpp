#include "mediacore/commands/camera_ndi_commands.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "mediacore/commands/command_replies.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "platform/thread_start.h"

namespace {

std::atomic<bool> s_ndi_rx_find_source_flag{false};

// What the search thread needs of the request that started it.
struct SearchRequest {
    uint8_t addr = 0;
    uint8_t serial = 0;
    ChannelOwner asker;
};
SearchRequest search_request;

void* ndi_rx_find_source_thrd(void*) {
    CommandControllers& ctl = command_controllers();
    std::vector<NdiFoundSource> sources = ctl.ndi_find_sources(5);
    std::vector<uint8_t> list = ndi_list_payload(ctl.ndi_tx_status(), sources);
    std::string text(list.begin() + 2, list.end() - 1);
    console_print("==dbg %s,%d,send f1 69 cmd with ndi list to ui:%s,lend:%d\n", __func__, __LINE__,
                  text.c_str(), static_cast<int>(list.size()));

    LinkFrame header{};
    header.addr = search_request.addr;
    header.serial = search_request.serial;
    header.cmd = 0xF1;
    header.d0 = 0x69;
    header.d1 = 0;
    header.d2 = static_cast<uint8_t>(list.size());
    header.d3 = static_cast<uint8_t>(list.size() >> 8);
    LinkFrameText header_text = frame_text(header, 'F');
    // The list goes to the sender that asked for it.
    if (search_request.asker.type == kSourceUdp) {
        std::lock_guard<std::mutex> hold(reply_send_lock());
        udp_send_to(search_request.asker.key, reinterpret_cast<const uint8_t*>(header_text.data()),
                    header_text.size());
        udp_send_to(search_request.asker.key, list.data(), list.size());
    }
    s_ndi_rx_find_source_flag = false;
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
    if (first != 1 || s_ndi_rx_find_source_flag.load()) return;
    search_request.addr = cmd_request().addr;
    search_request.serial = cmd_request().serial;
    search_request.asker = cmd_request_owner();
    s_ndi_rx_find_source_flag = true;
    pthread_t thread;
    if (host::thread_create(&thread, nullptr, ndi_rx_find_source_thrd, nullptr) != 0) {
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
