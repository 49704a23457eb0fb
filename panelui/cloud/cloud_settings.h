// Settings of the cloud client and the firmware update: hosts, the login constant, the TLS trust
// store and the update signing key.
//
// Read from one settings file, "/etc/pemo/cloud.conf" below the device root (lines "name=value";
// '#' starts a comment), each value then overridden by its environment variable:
//   PEMO_CLOUD_BROKER   MQTT broker: "host", "host:port", "tcp://host[:port]" (plain TCP, the
//                       default, port 1883 through host::port) or "ssl://host[:port]" (TLS with
//                       peer and host-name verification)
//   PEMO_CLOUD_HOST     HTTPS host of the cloud service ("host" or "host:port"; port 443 through
//                       host::port)
//   PEMO_CLOUD_KEY      the 32-character login constant; never logged
//   PEMO_UPDATE_HOST    HTTPS host of the update service
//   PEMO_UPDATE_PING    the two hosts that the update monitor pings, "first,second"
//   PEMO_TLS_CA         CA file for every TLS peer check; empty: the system store
//   PEMO_UPDATE_PUBKEY  PEM file of the Ed25519 key that signs update archives; empty: no
//                       signature is required (the digest still is)
// An empty host leaves its client idle. Any thread: the record is built once and then only read.
#pragma once

#include <string>

struct CloudSettings {
    std::string broker;
    std::string cloud_host;
    std::string key;
    std::string update_host;
    std::string ping_hosts[2];
    std::string tls_ca;
    std::string update_pubkey;
};

// The settings, read on first use.
const CloudSettings& cloud_settings();
// Reads the file and environment again (tests that change them).
void cloud_settings_reload();

// "https://host[:port]" for a configured host; the port of a host without one is host::port(443).
std::string cloud_https_base(const std::string& host);

// The broker as an MQTT URI ("tcp://host:port" or "ssl://host:port"); empty for an empty setting.
std::string cloud_broker_uri(const std::string& broker);
bool cloud_broker_is_tls(const std::string& broker);
