// A one-shot check that a TCP peer accepts connections (a maintenance aid; nothing in the program
// calls it).
#pragma once

// Connects to address:port with tcp_connect, prints "tcp_connect  sucess." or "tcp_connect
// failed." and lets the connection go again. True when the connection was made.
bool tcp_connection_check(const char* address, int port);
