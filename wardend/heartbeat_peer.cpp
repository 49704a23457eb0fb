/*
 * Traces an accepted TCP connection back to the local process at its other end.
 * connection_peer_inode takes both addresses from the descriptor and searches the kernel's tables
 * for the row seen from the peer's side. The inode found there is then matched against the
 * descriptor links under /proc, either for one known process or across the whole process table.
 * Nothing is kept between calls, so each answer holds only for the moment of its reads.
 */
#include "wardend/heartbeat_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// "HEX:PORT" of a socket table: the address as the kernel prints it (its 32-bit words in memory
// order, each as 8 hex digits: 1 word for IPv4, 4 for IPv6) and the port in hex.
bool table_address(const std::string& text, std::vector<uint32_t>* words, unsigned* port) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || (colon != 8 && colon != 32) || colon + 1 >= text.size() ||
        text.size() - colon - 1 > 4)
        return false;
    for (char c : text)
        if (c != ':' && !std::isxdigit(static_cast<unsigned char>(c))) return false;
    words->clear();
    for (size_t at = 0; at < colon; at += 8)
        words->push_back(
            static_cast<uint32_t>(std::strtoul(text.substr(at, 8).c_str(), nullptr, 16)));
    *port = static_cast<unsigned>(std::strtoul(text.c_str() + colon + 1, nullptr, 16));
    return true;
}

// True when a table address is this IPv4 address and port (IPv6 tables hold it IPv4-mapped).
bool same_end(const std::vector<uint32_t>& words, unsigned port, const sockaddr_in& end) {
    // The table's port is already a plain number, while sin_port is in network order. The address
    // words need no conversion, as both sides hold the raw memory word.
    if (port != ntohs(end.sin_port)) return false;
    const uint32_t v4 = end.sin_addr.s_addr;
    if (words.size() == 1) return words[0] == v4;
    return words.size() == 4 && words[0] == 0 && words[1] == 0 && words[2] == htonl(0xffff) &&
           words[3] == v4;
}

std::string file_text(const char* path, bool* ok) {
    std::ifstream file(path);
    *ok = static_cast<bool>(file);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool holds_socket(const std::string& fd_folder, const std::string& link_text) {
    DIR* folder = opendir(fd_folder.c_str());
    if (folder == nullptr) return false;
    bool found = false;
    char target[64];
    while (!found) {
        const dirent* entry = readdir(folder);
        if (entry == nullptr) break;
        if (entry->d_name[0] == '.') continue;
        const ssize_t n =
            readlink((fd_folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        // readlink adds no terminator, so exactly n bytes are compared. The whole text must match:
        // "socket:[12]" is not taken for "socket:[123]".
        if (n <= 0) continue;
        found = link_text.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0;
    }
    closedir(folder);
    return found;
}

}  // namespace

unsigned long long socket_table_inode(const std::string& table, const sockaddr_in& local,
                                      const sockaddr_in& remote) {
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    std::vector<uint32_t> words;
    unsigned port = 0;
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        std::istringstream fields(line);
        std::string field[10];
        int count = 0;
        while (count < 10 && fields >> field[count])
            ++count;
        if (count < 10) continue;
        if (!table_address(field[1], &words, &port) || !same_end(words, port, local)) continue;
        if (!table_address(field[2], &words, &port) || !same_end(words, port, remote)) continue;
        // An inode that is not purely digits ends the search with 0 rather than being half parsed.
        for (char c : field[9])
            if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        return std::strtoull(field[9].c_str(), nullptr, 10);
    }
    return 0;
}

long long connection_peer_inode(int fd) {
    sockaddr_in ours{}, theirs{};
    socklen_t length = sizeof ours;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0 ||
        ours.sin_family != AF_INET)
        return 0;
    // getsockname has overwritten the length, so it is set again.
    length = sizeof theirs;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0 ||
        theirs.sin_family != AF_INET)
        return 0;
    bool readable = false;
    // The far end's socket: its local address is our peer's, its remote address ours.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        bool ok = false;
        const std::string table = file_text(path, &ok);
        readable = readable || ok;
        // The ends are swapped on purpose. For a client on port 40000 connected to our 9999, the
        // row wanted has local 40000 and remote 9999; the reverse row is our own socket.
        if (const unsigned long long inode = socket_table_inode(table, theirs, ours))
            return static_cast<long long>(inode);
    }
    // One readable table is enough for 0. The supervisor counts bytes on -1 but not on 0, so the
    // two results must stay distinct.
    return readable ? 0 : -1;
}

bool process_holds_socket(int pid, unsigned long long inode) {
    if (pid <= 0 || inode == 0) return false;
    return holds_socket("/proc/" + std::to_string(pid) + "/fd",
                        "socket:[" + std::to_string(inode) + "]");
}

int socket_holder(unsigned long long inode) {
    if (inode == 0) return 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    const std::string link_text = "socket:[" + std::to_string(inode) + "]";
    int holder = 0;
    while (const dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // Names that are not numbers become 0 and are skipped. Entries may come in any order, so
        // with holder 812 process 900 is passed over unopened, but 300 is still examined.
        if (pid <= 0 || (holder != 0 && pid >= holder)) continue;
        if (holds_socket(std::string("/proc/") + entry->d_name + "/fd", link_text)) holder = pid;
    }
    closedir(proc);
    return holder;
}
