/*
 * Opens the boards' serial lines, sets them to raw mode and runs one reader thread per port that
 * passes received bytes on to their consumers. UARTInit() ties the steps together: open,
 * configure, create the stop pipe, start the thread. The reader sleeps in poll() on both the line
 * and the pipe, so reader_stop() can wake it at any time. State is kept per port in g_ports, where
 * descriptor and running flag are atomic because the reader and the callers share them.
 * serial_read(), serial_write() and serial_close() work on a caller's descriptor and leave that
 * table alone.
 */
#include "panelui/devices/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "common/device_refusal.h"
#include "common/time_util.h"
#include "panelui/devices/board_link.h"
#include "panelui/devices/device_hooks.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

// The index is the port number, and uart_receive_fun() routes the bytes by it, so the order
// matters.
const char* const kDevices[kSerialPortCount] = {"/dev/ttyUL1", "/dev/ttyPS1", "/dev/ttyPS0"};

struct SerialPort {
    std::atomic<int> fd{-1};
    std::atomic<bool> running{false};
    int stop[2] = {-1, -1};  // a byte in the pipe ends the reader's wait
    std::thread reader;
    // The order matters: clear the flag, wake the reader, join it, and only then close the pipe,
    // which the reader may still be polling until the join returns. A second call finds nothing to
    // join and both ends at -1, so it does no harm.
    void reader_stop() {
        running.store(false);
        if (stop[1] >= 0) (void)!write(stop[1], "", 1);
        if (reader.joinable()) reader.join();
        for (int& end : stop) {
            if (end >= 0) close(end);
            end = -1;
        }
    }
    // Destroying a std::thread that is still joinable ends the process through std::terminate,
    // hence the join here.
    ~SerialPort() { reader_stop(); }
};
SerialPort g_ports[kSerialPortCount];

constexpr size_t kReadChunk = 20480;
// A line that reads nothing although it is reported readable (hung up, an error, a file at its
// end) is looked at again after this pause rather than at once.
constexpr uint32_t kDeadLinePauseMs = 100;

// Blocks until the port has bytes or the reader is told to stop; false on the stop.
bool receive_wait(const SerialPort& self, int fd) {
    pollfd waits[2] = {{fd, POLLIN, 0}, {self.stop[0], POLLIN, 0}};
    while (poll(waits, 2, -1) < 0) {
        if (errno != EINTR) {
            // Keeps a lasting poll failure from turning the reader into a busy loop.
            delay_ms(kDeadLinePauseMs);
            break;
        }
    }
    // The stop wins over data: bytes waiting on the line at that moment stay unread.
    return waits[1].revents == 0 && self.running.load();
}

void uart_receive_fun(int port) {
    std::printf("uart_receive_fun %d\n", port);
    std::string buffer(kReadChunk, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(&buffer[0]);
    SerialPort& self = g_ports[port];
    // The reader sleeps in the kernel while the line is quiet: an idle board costs no wake-ups.
    while (self.running.load()) {
        const int fd = self.fd.load();
        if (!receive_wait(self, fd)) break;
        ssize_t n = read(fd, bytes, kReadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            delay_ms(kDeadLinePauseMs);
            continue;
        }
        size_t count = static_cast<size_t>(n);
        // Port 0 bytes go to the keypad hook first and then to the link parser; port 1 has the
        // link parser only, and bytes from port 2 are read and dropped. The buffer is overwritten
        // by the next read, so a consumer has to finish with the bytes or copy them before it
        // returns.
        if (port == 0) {
            device_hooks().keypad_command_bytes(bytes, count);
            uart_link_feed(0, bytes, count);
        } else if (port == 1) {
            uart_link_feed(1, bytes, count);
        }
    }
}

// termios wants its own speed codes, not the plain number, so each supported rate is listed. Any
// other rate returns false and leaves *speed untouched.
bool baud_constant(int baud, speed_t* speed) {
    switch (baud) {
        case 2400:
            *speed = B2400;
            return true;
        case 4800:
            *speed = B4800;
            return true;
        case 9600:
            *speed = B9600;
            return true;
        case 19200:
            *speed = B19200;
            return true;
        case 38400:
            *speed = B38400;
            return true;
        case 57600:
            *speed = B57600;
            return true;
        case 115200:
            *speed = B115200;
            return true;
        case 460800:
            *speed = B460800;
            return true;
        case 1500000:
            *speed = B1500000;
            return true;
        default:
            return false;
    }
}

}  // namespace

const char* serial_port_device(int port) {
    return (port >= 0 && port < kSerialPortCount) ? kDevices[port] : "";
}

int serial_port_fd(int port) {
    return (port >= 0 && port < kSerialPortCount) ? g_ports[port].fd.load() : -1;
}

namespace {

// A serial device below the device root: no folder on its way may be a link (so /dev cannot be
// moved outside), but the name itself may be one to a terminal, as the boards' stand-ins make
// theirs (a link to their pty); it is opened only when it leads to a character device.
int serial_device_open(const std::string& path, int flags) {
    std::string name;
    const int folder =
        host::device_path_below_root(path) ? host::device_folder_open(path, &name) : -1;
    // A negative folder has two causes. A path below the device root whose folder could not be
    // opened is reported and refused; a path outside the root goes to host::device_open() instead.
    if (folder < 0) {
        if (host::device_path_below_root(path)) device_refusal_tell(path, errno);
        return host::device_path_below_root(path) ? -1 : host::device_open(path, flags);
    }
    struct stat st {};
    int fd = -1;
    int code = 0;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        code = errno;
    } else if (!S_ISLNK(st.st_mode)) {
        // O_NOFOLLOW makes the open fail if the name has been swapped for a link since the check
        // above.
        fd = openat(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        code = errno;
    } else if (fstatat(folder, name.c_str(), &st, 0) != 0 || !S_ISCHR(st.st_mode)) {
        code = ELOOP;  // a link to anything but a terminal is refused as a link
    } else {
        fd = openat(folder, name.c_str(), flags | O_CLOEXEC);
        code = errno;
        // Checked again on the open descriptor, because the link may have been pointed elsewhere
        // between fstatat() and openat().
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))) {
            close(fd);
            fd = -1;
            code = ELOOP;
        }
    }
    close(folder);
    // Set after close(), which may change errno itself. It explains a failure only; after a
    // success it means nothing.
    errno = code;
    return fd;
}

}  // namespace

int serial_open(const char* path) {
    // Non-blocking so that the open does not wait for a carrier; blocking again afterwards.
    int fd = serial_device_open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::printf("Can't Open Serial Port %s !\n", path);
        return -1;
    }
    std::printf("Open %s ......\n", path);
    // Clears O_NONBLOCK. The access mode and close-on-exec are not affected by F_SETFL.
    int result = fcntl(fd, F_SETFL, 0);
    if (result < 0) {
        std::printf("fcntl failed !\n");
        close(fd);
        return -1;
    }
    std::printf("fcntl = %d !\n", result);
    std::printf("%s file ID= %d !\n", "serial_open", fd);
    return fd;
}

// Builds the settings in a local structure and applies them in one step at the end, so an
// unsupported value returns -1 with the line's settings unchanged.
int serial_set(int fd, int baud, int data_bits, char parity, int stop_bits) {
    termios old_settings{};
    // The old settings are not used further; the call serves as a test, since it fails for
    // anything but a terminal. That includes the -1 of a failed serial_open(), which is how
    // UARTInit() stops after one.
    if (tcgetattr(fd, &old_settings) != 0) {
        std::perror("Can't get old terminal description !");
        return -1;
    }
    // Starting from zero is what makes the line raw: no echo, no line editing, no character
    // translation, no software flow control.
    termios settings{};
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    settings.c_cflag = CLOCAL | CREAD;

    speed_t speed = B0;
    if (!baud_constant(baud, &speed)) {
        std::printf("Don't exist baudRate %d !\n", baud);
        return -1;
    }
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);

    settings.c_cflag &= ~CSIZE;
    if (data_bits == 7) {
        settings.c_cflag |= CS7;
    } else if (data_bits == 8) {
        settings.c_cflag |= CS8;
    } else {
        std::printf("Don't exist dataSize %d !\n", data_bits);
        return -1;
    }

    switch (parity) {
        case 'N':
            settings.c_cflag &= ~PARENB;
            break;
        case 'O':
            settings.c_cflag |= PARENB | PARODD;
            // INPCK checks parity on input and ISTRIP clears the top bit of each received byte, so
            // 0xC1 reads as 0x41. With 'N', as UARTInit() uses it, all eight bits arrive.
            settings.c_iflag |= INPCK | ISTRIP;
            break;
        case 'E':
            settings.c_cflag |= PARENB;
            settings.c_cflag &= ~PARODD;
            settings.c_iflag |= INPCK | ISTRIP;
            break;
        default:
            std::printf("Don't exist parity %c !\n", parity);
            return -1;
    }

    if (stop_bits == 1) {
        settings.c_cflag &= ~CSTOPB;
    } else if (stop_bits == 2) {
        settings.c_cflag |= CSTOPB;
    } else {
        std::printf("Don't exist stopBit %d !\n", stop_bits);
        return -1;
    }

    // With both at 0, read() returns at once with whatever is there, or 0 for nothing; the waiting
    // is left to poll() in receive_wait().
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    // Drops input that arrived before the new settings, perhaps at another speed.
    tcflush(fd, TCIFLUSH);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        std::perror("Set new terminal description error !");
        return -1;
    }
    std::printf("%s success !\n", "serial_set");
    return 0;
}

void UARTInit(int port) {
    if (port < 0 || port >= kSerialPortCount) {
        std::printf("UARTInit error port = %d\n", port);
        return;
    }
    SerialPort& self = g_ports[port];
    std::string path = host::device_path(kDevices[port]);
    int fd = serial_open(path.c_str());
    self.fd.store(fd);
    if (serial_set(fd, 115200, 8, 'N', 1) != 0) return;
    // The exchange lets one caller at a time start a reader. Assigning a new thread over one still
    // running would end the process.
    if (self.running.exchange(true)) return;  // already reading
    // Must exist before the thread starts, which polls it. A pipe left from a failed thread start
    // is used again.
    if (self.stop[0] < 0 && pipe2(self.stop, O_CLOEXEC) != 0) {
        std::perror("pipe");
        self.running.store(false);
        return;
    }
    self.reader = host::thread_start(uart_receive_fun, port);
    if (!self.reader.joinable()) {
        // Giving the flag back lets a later UARTInit() try again; the port can still send
        // meanwhile.
        self.running.store(false);
        std::printf("uart%d has no receiver: nothing it receives is read\n", port);
    }
}

void UARTSendBuffer(int port, const uint8_t* bytes, size_t length) {
    if (port < 0 || port >= kSerialPortCount) {
        std::printf("UARTSendBuffer error port = %d\n", port);
        return;
    }
    // On a port that is not open the descriptor is -1, so write() fails and the message shows
    // len=-1. The unsent rest of a short write is not retried.
    ssize_t written = write(g_ports[port].fd.load(), bytes, length);
    if (written != static_cast<ssize_t>(length))
        std::printf("uart%d write data error len=%d, size=%d\n", port, static_cast<int>(written),
                    static_cast<int>(length));
}

void serial_ports_shutdown() {
    for (auto& port : g_ports) {
        // The reader is joined before its descriptor is closed, so it cannot read from a number
        // the system has already given to another file.
        port.reader_stop();
        int fd = port.fd.exchange(-1);
        if (fd >= 0) close(fd);
    }
}

long serial_read(int fd, uint8_t* buffer, size_t n) {
    if (n == 0) {
        std::printf("Read byte number error !\n");
        return 0;
    }
    ssize_t got;
    do
        got = read(fd, buffer, n);
    while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

// May write fewer than n bytes; the caller compares the count and sends the rest.
long serial_write(int fd, const uint8_t* bytes, size_t n) {
    if (n == 0) {
        std::printf("Write byte number error !\n");
        return 0;
    }
    ssize_t put;
    do
        put = write(fd, bytes, n);
    while (put < 0 && errno == EINTR);
    return static_cast<long>(put);
}

int serial_close(int fd) {
    return close(fd) == 0 ? 0 : -1;
}
