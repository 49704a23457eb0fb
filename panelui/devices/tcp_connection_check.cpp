/*
 * Tests a TCP peer by connecting once and letting go at once, so no data is sent over the
 * connection.
 */
#include "panelui/devices/tcp_connection_check.h"

#include <cstdio>

#include "panelui/devices/tcp_client.h"

bool tcp_connection_check(const char* address, int port) {
    const int socket = tcp_connect(address, port);
    if (socket < 0) {
        std::printf("tcp_connect  failed.\n");
        return false;
    }
    std::printf("tcp_connect  sucess.\n");
    tcp_close(socket);
    return true;
}
