/*
 * Gives tests three MQTT ends: a real mosquitto process, a client that collects messages, and a
 * small broker that accepts connections but refuses subscriptions. TestMosquitto keeps its
 * configuration and logs in a folder of its own, and start waits for the port to accept. An
 * MqttPeer must connect before it subscribes or publishes, and its messages arrive on a library
 * thread, hence the mutex. RefusingBroker serves one connection at a time on its own thread until
 * it is destroyed.
 */
#include "panelui/tests/support/test_mosquitto.h"
#include "platform/testing/port_probe.h"

#include <MQTTClient.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <vector>

using namespace testing_support;

// Port 0 means a free one is picked; it then stays the same over a stop and a new start.
TestMosquitto::TestMosquitto(const TestTls* tls, int port)
    : tls_(tls), port_(port ? port : free_tcp_port()) {}

TestMosquitto::~TestMosquitto() {
    stop();
}

bool TestMosquitto::start() {
    std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\n" +
                       "allow_anonymous true\n"
                       // Stay the user running the test: the files are in its private folder.
                       "user " +
                       std::string(getpwuid(getuid())->pw_name) +
                       "\n"
                       "persistence false\n"
                       "log_dest file " +
                       dir_.path() +
                       "/broker.log\n"
                       "log_type all\n"
                       "connection_messages true\n";
    // mosquitto applies these lines to the listener opened above, so that port then speaks TLS.
    if (tls_)
        conf += "cafile " + tls_->ca_cert() + "\ncertfile " + tls_->server_cert() + "\nkeyfile " +
                tls_->server_key() + "\n";
    const std::string conf_path = dir_.write("mosquitto.conf", conf);
    process_ = std::make_unique<ChildProcess>();
    if (!process_->start({"/usr/sbin/mosquitto", "-c", conf_path}, {}, dir_.path() + "/log.txt"))
        return false;
    // The wait also ends when the process exits, so a broken configuration does not cost 20
    // seconds. The second check of running() is needed because the port may be answered by some
    // other process while this one has gone.
    return wait_until([&] { return tcp_port_accepts(port_) || !process_->running(); },
                      std::chrono::seconds(20)) &&
           process_->running();
}

void TestMosquitto::stop() {
    if (process_) process_->stop();
    process_.reset();
}

std::string TestMosquitto::broker_setting() const {
    // With TLS the host is given by name, since a client checks that against the certificate.
    return tls_ ? "ssl://localhost:" + std::to_string(port_) : "127.0.0.1:" + std::to_string(port_);
}

std::string TestMosquitto::log() const {
    return dir_.read("broker.log") + dir_.read("log.txt");
}

struct MqttPeer::Impl {
    MQTTClient client = nullptr;
    std::mutex mutex;
    std::vector<std::string> received;

    // Called on the client library's thread. The payload is copied by its length, as it need not
    // end in a zero byte, before message and topic are freed, which is the callback's duty.
    // Returning 1 tells the library the message is dealt with; 0 would have it delivered again.
    static int arrived(void* context, char* topic, int, MQTTClient_message* message) {
        auto* self = static_cast<Impl*>(context);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->received.emplace_back(static_cast<const char*>(message->payload),
                                        static_cast<size_t>(message->payloadlen));
        }
        MQTTClient_freeMessage(&message);
        MQTTClient_free(topic);
        return 1;
    }
};

MqttPeer::MqttPeer(const std::string& uri, const std::string& client_id)
    : impl_(std::make_unique<Impl>()) {
    MQTTClient_create(&impl_->client, uri.c_str(), client_id.c_str(), MQTTCLIENT_PERSISTENCE_NONE,
                      nullptr);
    // The callbacks must be set before connecting. The context is the heap-held Impl, whose
    // address stays the same for the client's life.
    MQTTClient_setCallbacks(impl_->client, impl_.get(), nullptr, Impl::arrived, nullptr);
}

MqttPeer::~MqttPeer() {
    // The client is destroyed before impl_ is freed, as the callback writes into impl_.
    if (impl_->client) {
        MQTTClient_disconnect(impl_->client, 1000);
        MQTTClient_destroy(&impl_->client);
    }
}

bool MqttPeer::connect() {
    MQTTClient_connectOptions options = MQTTClient_connectOptions_initializer;
    // A clean session brings over no subscriptions or queued messages from an earlier connection
    // with the same client id.
    options.cleansession = 1;
    options.keepAliveInterval = 20;
    return MQTTClient_connect(impl_->client, &options) == MQTTCLIENT_SUCCESS;
}

bool MqttPeer::subscribe(const std::string& topic) {
    return MQTTClient_subscribe(impl_->client, topic.c_str(), 1) == MQTTCLIENT_SUCCESS;
}

bool MqttPeer::publish(const std::string& topic, const std::string& payload, int qos) {
    MQTTClient_deliveryToken token = 0;
    if (MQTTClient_publish(impl_->client, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), qos, 0, &token) != MQTTCLIENT_SUCCESS)
        return false;
    // QoS 0 has no acknowledgement to wait for; for the others, success means the delivery was
    // completed within 5 seconds.
    return qos == 0 ||
           MQTTClient_waitForCompletion(impl_->client, token, 5000) == MQTTCLIENT_SUCCESS;
}

std::vector<std::string> MqttPeer::received() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

RefusingBroker::RefusingBroker() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // port_ is set only when all three calls succeed. The kernel picks the port, as the address
    // leaves it 0.
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listen_fd_, 4) == 0 &&
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RefusingBroker::~RefusingBroker() {
    stop_ = true;
    // On Linux, closing a socket does not wake a thread blocked in accept, but shutdown does;
    // accept then fails and serve returns, so that join can finish.
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    thread_.join();
}

void RefusingBroker::serve() {
    while (!stop_) {
        const int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        timeval timeout{5, 0};
        // A client silent for 5 seconds makes recv fail and loses its connection, so it cannot
        // hold the thread for good.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        for (;;) {
            // One packet: type byte, remaining length (variable length), body.
            uint8_t type = 0;
            if (recv(fd, &type, 1, MSG_WAITALL) != 1) break;
            uint32_t length = 0;
            int shift = 0;
            uint8_t byte = 0;
            do {
                if (recv(fd, &byte, 1, MSG_WAITALL) != 1) break;
                // Each byte adds seven bits, lowest first, and its top bit says another follows:
                // 0xAC 0x02 gives 44 + (2 << 7) = 300. The shift limit stops after four bytes.
                length |= static_cast<uint32_t>(byte & 0x7F) << shift;
                shift += 7;
            } while ((byte & 0x80) && shift < 28);
            std::vector<uint8_t> body(length);
            if (length &&
                recv(fd, body.data(), length, MSG_WAITALL) != static_cast<ssize_t>(length))
                break;
            const uint8_t kind = type >> 4;
            if (kind == 1) {  // CONNECT
                const uint8_t connack[] = {0x20, 0x02, 0x00, 0x00};
                send(fd, connack, sizeof connack, MSG_NOSIGNAL);
            } else if (kind == 8 && body.size() >= 2) {  // SUBSCRIBE
                // The first two body bytes are the packet id, sent back so the client can match
                // the answer; 0x80 is the failure code. There is one code, so this fits a request
                // for one topic.
                const uint8_t suback[] = {0x90, 0x03, body[0], body[1], 0x80};
                send(fd, suback, sizeof suback, MSG_NOSIGNAL);
                // Counted after the send, so a test that sees the number rise knows the refusal
                // has been handed to the socket.
                ++refused_;
            } else if (kind == 12) {  // PINGREQ
                const uint8_t pingresp[] = {0xD0, 0x00};
                send(fd, pingresp, sizeof pingresp, MSG_NOSIGNAL);
            } else if (kind == 14) {  // DISCONNECT
                break;
            }
        }
        close(fd);
    }
}
