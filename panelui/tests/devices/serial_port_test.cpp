/*
 * Runs the serial port functions against pseudo-terminals and checks return values, printed text
 * and the termios state read back from the line. A test that needs a line builds a Pty, hands the
 * slave end (or its name) to the function under test, and lets the destructor close both ends. The
 * printed messages are part of what is checked, so stdout is captured around the calls; a capture
 * must be ended before the next one starts. The last test opens the device by a path below a
 * sandbox root, with links placed along that path.
 */
#include "panelui/devices/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/testing/sandbox.h"

namespace {

// A pseudo-terminal pair; the slave stands for the board's serial line.
struct Pty {
    // -1 means not open: if openpty fails, the destructor closes nothing. The failure is recorded
    // with EXPECT because gtest's ASSERT macros cannot be used in a constructor.
    int master = -1;
    int slave = -1;
    Pty() { EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// One row of settings with the expected return value. A null message leaves the printed text
// unchecked.
struct LineCase {
    int baud;
    int bits;
    char parity;
    int stop;
    int result;
    const char* message;  // printed for a refused value
};

TEST(SerialSet, AcceptsAndRefusesLineSettings) {
    // Each refused row differs from the accepted 115200 8N1 in exactly one value, so the refusal
    // can only come from that value. The 'n' row shows that parity letters are case sensitive.
    const LineCase cases[] = {
        {115200, 8, 'N', 1, 0, "serial_set success !"},
        {2400, 7, 'E', 2, 0, "serial_set success !"},
        {4800, 8, 'O', 1, 0, nullptr},
        {9600, 8, 'N', 1, 0, nullptr},
        {19200, 8, 'N', 1, 0, nullptr},
        {38400, 8, 'N', 1, 0, nullptr},
        {57600, 8, 'N', 1, 0, nullptr},
        {460800, 8, 'N', 1, 0, nullptr},
        {1500000, 8, 'N', 1, 0, nullptr},
        {1200, 8, 'N', 1, -1, "Don't exist baudRate 1200 !"},
        {230400, 8, 'N', 1, -1, "Don't exist baudRate 230400 !"},
        {115200, 6, 'N', 1, -1, "Don't exist dataSize 6 !"},
        {115200, 9, 'N', 1, -1, "Don't exist dataSize 9 !"},
        {115200, 8, 'X', 1, -1, "Don't exist parity X !"},
        {115200, 8, 'n', 1, -1, "Don't exist parity n !"},
        {115200, 8, 'N', 0, -1, "Don't exist stopBit 0 !"},
        {115200, 8, 'N', 3, -1, "Don't exist stopBit 3 !"},
    };
    for (const auto& c : cases) {
        // Names the failing row in the usual short form, for example "2400 7E2".
        SCOPED_TRACE(std::to_string(c.baud) + " " + std::to_string(c.bits) + c.parity +
                     std::to_string(c.stop));
        // A new line for each row, so that settings left by an earlier row cannot make a later one
        // pass.
        Pty pty;
        testing::internal::CaptureStdout();
        int result = serial_set(pty.slave, c.baud, c.bits, c.parity, c.stop);
        // The capture ends before the expectations, so that their failure text reaches the real
        // console.
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

TEST(SerialSet, SettingsReachTheLine) {
    Pty pty;
    ASSERT_EQ(serial_set(pty.slave, 2400, 7, 'E', 2), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(cfgetispeed(&t), B2400);
    // A pty always keeps 8 bits without parity; the rest of the line settings stick.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // Even parity with 7 data bits: input parity checking is on and the eighth bit of each
    // received byte is stripped.
    EXPECT_TRUE(t.c_iflag & INPCK);
    EXPECT_TRUE(t.c_iflag & ISTRIP);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    // With VMIN and VTIME both 0 and ICANON off, a read returns at once with what has arrived, or
    // with 0 bytes.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // The same line is set a second time, so this also proves that old settings are cleared: the
    // second stop bit from 7E2 must be gone.
    ASSERT_EQ(serial_set(pty.slave, 115200, 8, 'O', 1), 0);
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    // CSIZE masks a field of several bits, so it is compared as a whole; testing single bits could
    // confuse one size with another.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST(SerialSet, NotATerminal) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // An open descriptor that is no terminal fails in the same way as an invalid one.
    EXPECT_EQ(serial_set(pipe_fds[0], 115200, 8, 'N', 1), -1);
    EXPECT_EQ(serial_set(-1, 115200, 8, 'N', 1), -1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

TEST(SerialOpen, MissingDeviceAndBadPorts) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(serial_open("/nonexistent/ttyUL1"), -1);
    UARTInit(3);
    UARTInit(-1);
    UARTSendBuffer(3, reinterpret_cast<const uint8_t*>("x"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Can't Open Serial Port /nonexistent/ttyUL1 !"), std::string::npos);
    EXPECT_NE(out.find("UARTInit error port = 3"), std::string::npos);
    EXPECT_NE(out.find("UARTInit error port = -1"), std::string::npos);
    EXPECT_NE(out.find("UARTSendBuffer error port = 3"), std::string::npos);
    // The refused calls above leave port 0 without a descriptor.
    EXPECT_EQ(serial_port_fd(0), -1);
}

TEST(SerialOpen, OpensPtyBlocking) {
    Pty pty;
    char name[64];
    ASSERT_EQ(ttyname_r(pty.slave, name, sizeof(name)), 0);
    // This is a second descriptor on the slave, so it is closed here while the Pty still closes
    // its own.
    int fd = serial_open(name);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
}

}  // namespace

namespace {

TEST(SerialReadWrite, BytesBothWaysAndTheEmptyCountAndClose) {
    Pty pty;
    // A new pty collects input into lines, and the bytes below hold no newline; the line must be
    // set first for the read to get them.
    ASSERT_EQ(serial_set(pty.slave, 115200, 8, 'N', 1), 0);
    // 0x00 and 0xFF show that the length decides what is transferred, not a terminator or a
    // special byte value.
    const uint8_t out[] = {'<', 'T', 0x00, 0xFF, '>'};
    EXPECT_EQ(serial_write(pty.master, out, sizeof out), static_cast<long>(sizeof out));
    uint8_t in[16] = {};
    EXPECT_EQ(serial_read(pty.slave, in, sizeof in), static_cast<long>(sizeof out));
    EXPECT_EQ(std::memcmp(in, out, sizeof out), 0);

    testing::internal::CaptureStdout();
    // A count of 0 prints a message but returns 0, unlike a bad descriptor, which returns -1.
    EXPECT_EQ(serial_read(pty.slave, in, 0), 0);
    EXPECT_EQ(serial_write(pty.master, out, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Read byte number error !\nWrite byte number error !\n");

    EXPECT_EQ(serial_write(-1, out, 1), -1);
    EXPECT_EQ(serial_read(-1, in, 1), -1);
    // Closing a duplicate leaves pty.slave to the Pty's destructor. The second close then fails
    // because that number is no longer open.
    const int fd = dup(pty.slave);
    EXPECT_EQ(serial_close(fd), 0);
    EXPECT_EQ(serial_close(fd), -1);
}

// The board's serial device below the device root: the stand-ins' link at the name to their pty
// is opened; a link there to anything but a terminal, or a link at a folder on the way, is not.
TEST(SerialOpen, BelowTheRootOnlyTheNameMayBeALinkAndOnlyToATerminal) {
    Pty pty;
    char terminal[64];
    ASSERT_EQ(ttyname_r(pty.slave, terminal, sizeof(terminal)), 0);
    testing_support::TempDir outside;
    const std::string outside_file = outside.write("file", "outside bytes");
    // The outside folder has a working link to the terminal, so in the last case only the link at
    // dev can be the reason for the refusal.
    ASSERT_EQ(symlink(terminal, (outside.path() + "/ttyUL1").c_str()), 0);
    const struct {
        const char* what;
        std::string dev_link;   // "dev" itself a link to this folder ("" a real folder)
        std::string name_link;  // "dev/ttyUL1" a link to this
        bool opens;
    } cases[] = {
        {"a link at the name to a terminal", "", terminal, true},
        {"a link at the name to a file", "", outside_file, false},
        {"a link at the name to a folder", "", outside.path(), false},
        {"dev a link to a folder outside", outside.path(), "", false},
    };
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::SandboxRoot root;
        if (c.dev_link.empty()) {
            // The placeholder file makes dev a real folder, in which the link can then be created.
            root.write("dev/.keep", "");
            ASSERT_EQ(symlink(c.name_link.c_str(), (root.path() + "/dev/ttyUL1").c_str()), 0);
        } else {
            ASSERT_EQ(symlink(c.dev_link.c_str(), (root.path() + "/dev").c_str()), 0);
        }
        const int fd = serial_open((root.path() + "/dev/ttyUL1").c_str());
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) close(fd);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outside.read("file"), "outside bytes");
}

}  // namespace
