/*
 * Carries a test's bytes through the remote command set and brings back what comes out. The bytes
 * go straight into a command channel under the source key of the fixture's own socket, one poll
 * handles them, and answers for that PC arrive on the real loopback socket. SetUp starts the UDP
 * servers once per process and puts the shared state back before each test; frames that went on to
 * the mixer are read from the fake peer.
 */
#include "panelui/tests/support/remote_cmd_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "common/link_frame.h"
#include "panelui/engine/output_indicators.h"
#include "panelui/gui/pages/pages.h"
#include "panelui/mixer/firmware_versions.h"
#include "panelui/mixer/overlay.h"
#include "panelui/panel/keypad.h"
#include "panelui/remote/command_channel.h"
#include "panelui/remote/remote_cmd.h"
#include "panelui/remote/remote_udp.h"
#include "panelui/runtime/pending_calls.h"
#include "panelui/settings/settings_files.h"
#include "panelui/tests/support/stand_ins.h"
#include "platform/command_runner.h"
#include "platform/host_paths.h"

namespace remote_testing {

Pc::Pc() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the kernel picks a free one; getsockname below reads back
    // which.
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
    socklen_t length = sizeof(local);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
}

Pc::~Pc() {
    close(fd_);
}

uint64_t Pc::key() const {
    // The address goes in as network byte order but the port as host order, since port_ has
    // already been through ntohs.
    return udp_source_key(htonl(INADDR_LOOPBACK), port_);
}

std::vector<std::string> Pc::receive(int timeout_ms, int more_ms) const {
    std::vector<std::string> out;
    char buffer[8192];
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        if (n < 0) break;
        out.emplace_back(buffer, static_cast<size_t>(n));
        // The first datagram may take the whole time-out; after it, a silence of `more_ms` ends
        // the loop. With the defaults, no answer costs 150 ms, and a run of answers ends 50 ms
        // after the last one.
        timeout_ms = more_ms;
    }
    return out;
}

std::string frame_text_of(char kind, uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                          uint8_t serial, uint8_t addr) {
    LinkFrame f{addr, serial, cmd, d0, d1, d2, d3, 0};
    const LinkFrameText t = frame_text(f, kind);
    return std::string(t.data(), t.size());
}

namespace {
LinkFrame decode(const std::string& text) {
    LinkFrame f{};
    frame_hex_decode(text.data(), f);
    return f;
}
}  // namespace

std::string ok_answer(const std::string& command_text) {
    const LinkFrame f = decode(command_text);
    return frame_text_of('F', f.cmd, f.d0, f.d1, f.d2, f.d3, f.serial, f.addr);
}

std::string error_answer(const std::string& command_text) {
    const LinkFrame f = decode(command_text);
    return frame_text_of('F', f.cmd, 0xFF, 0xFF, 0xFF, 0xFF, f.serial, f.addr);
}

void RemoteCmdTest::SetUp() {
    // The link resolves the peer's key folder below the device root: the same folder seen from
    // there keeps the keys (ftok follows the link).
    const std::string seen = root.path() + peer.key_path();
    // Creating a symlink does not create the folders above it, so they are made first.
    std::filesystem::create_directories(std::filesystem::path(seen).parent_path());
    std::filesystem::create_directory_symlink(peer.key_path(), seen);
    MixerLinkTest::SetUp();
    // The SD card's data folder, where the settings files are saved.
    std::filesystem::create_directories(
        std::filesystem::path(settings_file_path("devInfo_0.sav")).parent_path());
    // The servers stay open across the tests of one process. The ports must be set before the
    // servers start, and the flag is set only after both asserts pass, so a failed start is tried
    // again by the next test.
    static bool servers = false;
    if (!servers) {
        host::set_port(kRemotePort1000, testing_support::free_udp_port());
        host::set_port(kRemotePort2000, testing_support::free_udp_port());
        command_channels_init();
        ASSERT_EQ(udp1000_server_start(), PortOpen::Ok);
        ASSERT_TRUE(udp2000_server_start());
        servers = true;
    }
    command_channels_reset();
    remote_cmd_reset();
    stand_ins_reset();
    firmware_versions_reset();
    indicators_reset();
    overlay_sizes_reset();
    keypad_state_reset();
    host::clear_recorded();
    bring_link_up();
}

void RemoteCmdTest::TearDown() {
    stand_ins_reset();
    MixerLinkTest::TearDown();
}

uint64_t RemoteCmdTest::source_key(uint32_t type) const {
    // Only the two UDP sources are keyed by a sender; bytes from other sources go in under key 0.
    return type == kSourceUdp1000 || type == kSourceUdp2000 ? pc.key() : 0;
}

void RemoteCmdTest::feed(const std::string& bytes, uint32_t type) {
    feed_bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), type);
}

void RemoteCmdTest::feed_bytes(const std::vector<uint8_t>& bytes, uint32_t type) {
    IsrReceiveBuffer(type, source_key(type), bytes.data(), bytes.size());
    remote_cmd_poll();
}

std::vector<std::string> RemoteCmdTest::exchange(const std::string& bytes, uint32_t type) {
    feed(bytes, type);
    return pc.receive();
}

std::vector<mixer_testing::Data4> RemoteCmdTest::sent(uint8_t cmd, int sub) {
    // The peer is pumped first, so that frames still on their way to it are counted too.
    peer.pump();
    std::vector<mixer_testing::Data4> out;
    for (const auto& f : peer.received(cmd, sub))
        out.push_back(mixer_testing::data_of(f));
    return out;
}

}  // namespace remote_testing
