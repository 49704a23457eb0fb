/*
 * Builds one settings record from the configuration file and the environment, and turns its host
 * entries into the addresses that the clients connect to. The first cloud_settings call loads the
 * record under g_mutex, and later calls return the same object until cloud_settings_reload fills
 * it anew. The address helpers keep no state: they add a missing scheme or port and answer an
 * empty string for an empty setting.
 */
#include "panelui/cloud/cloud_settings.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "common/regular_file.h"
#include "platform/host_paths.h"

namespace {

constexpr const char* kSettingsFile = "/etc/pemo/cloud.conf";
constexpr int kMqttPort = 1883;
constexpr int kHttpsPort = 443;

std::mutex g_mutex;
CloudSettings g_settings;
bool g_loaded = false;

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Far above any settings file of a few lines.
constexpr size_t kSettingsFileMaxBytes = 64 * 1024;

std::map<std::string, std::string> read_file() {
    std::map<std::string, std::string> values;
    // Only a regular file, never through a link and never waiting on a FIFO.
    const std::string path = host::device_path(kSettingsFile);
    std::string text, refusal;
    regular_file_read_named(path, kSettingsFileMaxBytes, &text, &refusal);
    if (!refusal.empty()) std::printf("settings file %s\n", refusal.c_str());
    std::istringstream file(text);
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // A name given twice keeps its last value. Only the first '=' splits the line, so a value
        // may contain more of them.
        values[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    return values;
}

// A variable that is set but empty still wins over the file, which lets the environment switch a
// setting off.
std::string setting(const std::map<std::string, std::string>& file, const char* name) {
    if (const char* env = std::getenv(name)) return trim(env);
    const auto found = file.find(name);
    return found == file.end() ? std::string() : found->second;
}

CloudSettings load() {
    const auto file = read_file();
    CloudSettings s;
    s.broker = setting(file, "PEMO_CLOUD_BROKER");
    s.cloud_host = setting(file, "PEMO_CLOUD_HOST");
    s.key = setting(file, "PEMO_CLOUD_KEY");
    s.update_host = setting(file, "PEMO_UPDATE_HOST");
    const std::string pings = setting(file, "PEMO_UPDATE_PING");
    const size_t comma = pings.find(',');
    // Without a comma npos makes substr take the whole text, so "a" fills just the first host,
    // while "a, b" gives "a" and "b".
    s.ping_hosts[0] = trim(pings.substr(0, comma));
    if (comma != std::string::npos) s.ping_hosts[1] = trim(pings.substr(comma + 1));
    s.tls_ca = setting(file, "PEMO_TLS_CA");
    s.update_pubkey = setting(file, "PEMO_UPDATE_PUBKEY");
    return s;
}

bool has_port(const std::string& host_part) {
    // "[v6]:port" or "name:port"; a bare IPv6 address has several colons and no port.
    if (!host_part.empty() && host_part[0] == '[') return host_part.find("]:") != std::string::npos;
    const size_t colon = host_part.find(':');
    return colon != std::string::npos && host_part.find(':', colon + 1) == std::string::npos;
}

std::string with_port(const std::string& host_part, int documented) {
    if (has_port(host_part)) return host_part;
    return host_part + ":" + std::to_string(host::port(documented));
}

}  // namespace

const CloudSettings& cloud_settings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_loaded) {
        g_settings = load();
        g_loaded = true;
    }
    return g_settings;
}

void cloud_settings_reload() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = load();
    g_loaded = true;
}

std::string cloud_https_base(const std::string& host) {
    if (host.empty()) return "";
    return "https://" + with_port(host, kHttpsPort);
}

bool cloud_broker_is_tls(const std::string& broker) {
    return broker.rfind("ssl://", 0) == 0;
}

std::string cloud_broker_uri(const std::string& broker) {
    if (broker.empty()) return "";
    std::string scheme = "tcp://";
    std::string rest = broker;
    for (const char* known : {"tcp://", "ssl://"}) {
        if (broker.rfind(known, 0) == 0) {
            scheme = known;
            // Both known schemes are six characters long; a new one of another length needs its
            // own cut.
            rest = broker.substr(6);
        }
    }
    // A scheme with nothing after it counts as no broker, so the state thread stays idle.
    if (rest.empty()) return "";
    return scheme + with_port(rest, kMqttPort);
}
