// Whose process a heartbeat connection comes from.
//
// Any local process may connect to a heartbeat port and send "Hello"; only the watched program's
// own heartbeats may keep it from being restarted. A TCP peer carries no credentials, but the
// kernel's socket tables (/proc/net/tcp, /proc/net/tcp6) list the socket at the other end of an
// accepted connection with its inode, and /proc/<pid>/fd links to "socket:[<inode>]" for every
// socket a process holds: the connection is the program's when its far end is one of the
// program's own open files.
#pragma once

#include <netinet/in.h>

#include <string>

// The inode of the socket whose local end is `local` and whose remote end is `remote` in the
// text of a socket table (/proc/net/tcp, or /proc/net/tcp6 with IPv4-mapped addresses); 0 when
// the table lists none.
unsigned long long socket_table_inode(const std::string& table, const sockaddr_in& local,
                                      const sockaddr_in& remote);

// The inode of the socket at the far end of the accepted loopback connection `fd`: 0 when it is
// gone (the peer closed) or not listed, -1 when neither table can be read.
long long connection_peer_inode(int fd);

// True when the process holds the socket of this inode among its open files.
bool process_holds_socket(int pid, unsigned long long inode);

// The process that holds the socket of this inode (the lowest id), 0 when none is found: a walk
// over every process's open files, for a line that names a sender.
int socket_holder(unsigned long long inode);
