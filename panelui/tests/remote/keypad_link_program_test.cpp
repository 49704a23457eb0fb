// Remote commands on the keypad link of the running control program, its board on a
// pseudo-terminal: a read of the link holds whatever the line carried, and the frames in it are
// its units. A frame whose payload is refused at once costs only itself: the frames before and
// after it in the same write are run, whatever else the write holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/link_frame.h"
#include "panelui/tests/support/fake_keypad_board.h"
#include "panelui/tests/support/fake_mixer_peer.h"
#include "panelui/tests/support/panel_program.h"
#include "platform/testing/sandbox.h"

using namespace testing_support;
using namespace panel_testing;

namespace {

std::string frame(uint8_t cmd, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3, char kind = 'T') {
    LinkFrame f{0, 0, cmd, d0, d1, d2, d3, 0};
    const LinkFrameText text = frame_text(f, kind);
    return std::string(text.begin(), text.end());
}
// A view recall: the program says "set curview=N" when it runs it.
std::string recall(int view) {
    return frame(0x68, 24, static_cast<uint8_t>(view), 0, 0);
}
std::string recalled(int view) {
    return "set curview=" + std::to_string(view);
}
// A JSON command announcing a payload longer than the program takes (5000 bytes).
const std::string kOversize = frame(0xE0, 1, 0, 0x88, 0x13);

TEST(KeypadLinkProgram, AFrameRefusedAtOnceCostsOnlyItselfInARead) {
    PanelProgram program;
    mixer_testing::FakeMixerPeer peer{program.root() + "/tmp"};
    ASSERT_TRUE(peer.ok()) << "no shared memory for the fake mixer peer";
    peer.start();
    FakeKeypadBoard board;
    std::string error;
    ASSERT_TRUE(board.open(program.root() + "/dev/ttyUL1", &error)) << error;
    board.start();
    ASSERT_TRUE(program.start("zkeylink")) << program.output();
    ASSERT_TRUE(
        wait_until([&] { return program.output().find("uart_receive_fun 0") != std::string::npos; },
                   kProgramWait))
        << program.output();

    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> views;  // recalled, in this order
    } cases[] = {
        {"good, oversize, good", recall(1) + kOversize + recall(2), {1, 2}},
        {"oversize first, then two good", kOversize + recall(3) + recall(4), {3, 4}},
        {"two oversize around a good one, a good one last",
         kOversize + recall(5) + kOversize + recall(6),
         {5, 6}},
        {"a board report and noise between",
         recall(7) + frame(0x22, 1, 5, 1, 1, 'F') + kOversize + "zz" + recall(8),
         {7, 8}},
        // Bytes that follow an oversize frame are read afresh, never as its payload.
        {"an oversize frame's would-be payload holding a frame",
         kOversize + std::string(40, 'x') + recall(9),
         {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.raw(c.bytes);
        const std::string last = recalled(c.views.back());
        EXPECT_TRUE(wait_until([&] { return occurrences(program.output(), last) == 1; },
                               std::chrono::seconds(20)))
            << program.output();
        const std::string out = program.output();
        size_t at = 0;
        for (int view : c.views) {
            const size_t found = out.find(recalled(view), at);
            EXPECT_NE(found, std::string::npos) << recalled(view) << " not run, or out of order";
            EXPECT_EQ(occurrences(out, recalled(view)), 1u) << recalled(view);
            if (found != std::string::npos) at = found;
        }
    }
    EXPECT_NE(program.output().find("payload of 5000 bytes refused"), std::string::npos)
        << program.output();
    EXPECT_TRUE(program.process().running());
}

}  // namespace
