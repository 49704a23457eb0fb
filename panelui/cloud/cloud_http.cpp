/*
 * Sends the service's posts and hands their answers on. A request function claims its kind's busy
 * flag and starts a detached worker, which runs cloud_post_run; libcurl then calls the writer
 * chosen for that kind with each piece of the answer. Bind answers land in g_bind_info under its
 * mutex, while stream addresses are posted to the main thread. The return value of cloud_post_run
 * tells only how the transfer went, not whether the answer could be read.
 */
#include "panelui/cloud/cloud_http.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "panelui/cloud/cloud_mqtt.h"
#include "panelui/cloud/cloud_settings.h"
#include "panelui/cloud/main_tasks.h"
#include "panelui/engine/stream_addrs.h"
#include "panelui/runtime/log_text.h"
#include "platform/thread_start.h"

namespace {

// The total limit includes the connect phase: a connect that takes 4 s leaves 6 s for the rest.
constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 10000;

struct PostRow {
    CloudPost kind;
    const char* path;
    bool clears_bind_info;
};
constexpr PostRow kPosts[] = {
    {CloudPost::Bind, "/pemo/code", true},
    {CloudPost::Reset, "/pemo/reset", true},
    {CloudPost::CreateAddr, "/api/no_auth/createAddr", false},
};

// Guards g_bind_info, which workers write and zel_bind_info_get reads.
std::mutex g_bind_mutex;
ZelBindInfo g_bind_info;
std::atomic<int> g_running{0};
// Indexed by the CloudPost value, so a new kind needs a longer array as well as a row in kPosts.
std::atomic<bool> g_busy[3] = {};

const PostRow& row_of(CloudPost kind) {
    for (const PostRow& row : kPosts)
        if (row.kind == kind) return row;
    return kPosts[0];
}

void print_chunk(const char* bytes, size_t length) {
    std::printf("curl pos recv : %s \n", log_text(bytes, length).c_str());
    std::fflush(stdout);
}

size_t WriteCallback(char* bytes, size_t size, size_t count, void* /*user*/) {
    const size_t length = size * count;
    print_chunk(bytes, length);
    // Starts from the stored info so that a field absent from this answer keeps its value. Parsing
    // works on the copy, outside the lock.
    ZelBindInfo read;
    {
        std::lock_guard<std::mutex> lock(g_bind_mutex);
        read = g_bind_info;
    }
    if (bind_answer_read(bytes, length, &read)) {
        std::lock_guard<std::mutex> lock(g_bind_mutex);
        g_bind_info = read;
        std::printf("==dbg get code:%s\n", read.code);
        std::printf("======dbg %s, zel_http_obj:%s ---\n", "WriteCallback",
                    log_text(bytes, length).c_str());
    }
    // libcurl takes any other count as a write error and aborts the transfer, so even an
    // unreadable chunk is reported as consumed.
    return length;
}

size_t print_callback(char* bytes, size_t size, size_t count, void* /*user*/) {
    print_chunk(bytes, size * count);
    return size * count;
}

size_t zel_create_addr_write_cb(char* bytes, size_t size, size_t count, void* /*user*/) {
    const size_t length = size * count;
    print_chunk(bytes, length);
    CreateAddrAnswer answer;
    if (create_addr_answer_read(bytes, length, &answer)) {
        // The store belongs to the main thread.
        main_task_post([answer] {
            // Runs later on the main thread with its own copy of the answer, as the callback's
            // local is gone by then. An absent address is passed as null.
            stream_addrs_set(answer.present[0] ? answer.value[0].c_str() : nullptr,
                             answer.present[1] ? answer.value[1].c_str() : nullptr,
                             answer.present[2] ? answer.value[2].c_str() : nullptr);
        });
    }
    return length;
}

using WriteFn = size_t (*)(char*, size_t, size_t, void*);

WriteFn writer_of(CloudPost kind) {
    switch (kind) {
        case CloudPost::Bind:
            return WriteCallback;
        case CloudPost::CreateAddr:
            return zel_create_addr_write_cb;
        default:
            return print_callback;
    }
}

std::string body_make() {
    cJSON* body = cJSON_CreateObject();
    cJSON_AddStringToObject(body, "username", zel_client_id_get().c_str());
    cJSON_AddStringToObject(body, "password", zel_password_get().c_str());
    char* printed = cJSON_PrintUnformatted(body);
    std::string text = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(body);
    return text;
}

void start_worker(CloudPost kind) {
    const int index = static_cast<int>(kind);
    // Test and claim are one atomic step, so of two simultaneous requests only one starts a
    // worker.
    if (g_busy[index].exchange(true)) return;
    // Counted before the thread exists, so cloud_posts_running cannot report 0 for a post that is
    // about to start. The worker clears its busy flag before counting down, so a caller that has
    // waited for 0 can request again at once.
    ++g_running;
    const bool started = host::thread_start_detached([kind, index] {
        cloud_post_run(kind);
        g_busy[index] = false;
        --g_running;
    });
    if (!started) {  // not posted; the next request tries again
        g_busy[index] = false;
        --g_running;
    }
}

}  // namespace

void cloud_http_global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

int cloud_post_run(CloudPost kind) {
    if (!zel_mqtt_online_get()) return 0;
    const PostRow& row = row_of(kind);
    // Done before sending, so that a failed bind or a reset leaves no earlier code behind. An
    // offline call has already returned and keeps it.
    if (row.clears_bind_info) {
        std::lock_guard<std::mutex> lock(g_bind_mutex);
        g_bind_info = ZelBindInfo{};
    }
    const CloudSettings& settings = cloud_settings();
    const std::string base = cloud_https_base(settings.cloud_host);
    if (base.empty()) return 0;
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    const std::string url = base + row.path;
    const std::string body = body_make();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps only the pointer to the body, so `body` must live until the transfer ends; the
    // header list likewise is freed only afterwards.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writer_of(kind));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.tls_ca.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.tls_ca.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    // Time-outs must not rely on signals here, because the transfer runs on worker threads of a
    // larger process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        std::fprintf(stderr, "curl_easy_perform() 失败: %s\n", curl_easy_strerror(rc));
        return 0;
    }
    // An HTTP error still counts as a completed transfer for libcurl, so the status decides: 204
    // gives 1, 404 gives 0.
    return status >= 200 && status < 300 ? 1 : 0;
}

int cloud_posts_running() {
    return g_running;
}

void zel_bind_request() {
    start_worker(CloudPost::Bind);
}
void zel_reset_request() {
    start_worker(CloudPost::Reset);
}
void zel_create_addr_request() {
    start_worker(CloudPost::CreateAddr);
}

// Returns a copy taken under the lock, so the code and user id belong together.
ZelBindInfo zel_bind_info_get() {
    std::lock_guard<std::mutex> lock(g_bind_mutex);
    return g_bind_info;
}
