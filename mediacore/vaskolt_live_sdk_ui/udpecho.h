// The command port: UDP 10000 on the loopback, and its receive thread.
#pragma once

// Opens the port and starts the receive thread; the socket stays open for the program's life and
// the answers leave through it. 0, or -1 when the port could not be opened.
int udpecho_init();

// The receive thread's body: every datagram goes to its sender's channel.
void server_fun(int fd);
