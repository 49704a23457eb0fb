// Inputs that come whole while the control program is busy, end to end: gui_drive runs the program
// in a sandbox with the fake mixer peer; the program is stopped (SIGSTOP, as a main loop held up
// for longer than a tap or a push lasts) while a touch or the encoder's push goes down and up, and
// continued. The program must still take it: the overlay shows its effect.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "panelui/tests/support/panel_program.h"

namespace {

constexpr std::chrono::seconds kSnapWait(120);

TEST(BusyInputsE2e, ATapAndAPushMadeWhileTheProgramWasHeldUpAreTaken) {
    panel_testing::GuiDriveSandbox box("bpanel");
    ASSERT_TRUE(box.ok()) << "no shared memory for the fake mixer peer";
    const std::string shots = box.dir().path() + "/";
    ASSERT_TRUE(box.begin()) << box.output();
    // The second page of the home menu, drawn.
    ASSERT_TRUE(box.send("ready\nkey MENU\nchanged 60000\nswipe left\nchanged 60000\nsnap " +
                         shots + "menu.png\n"));
    ASSERT_TRUE(box.said("snap " + shots + "menu.png", kSnapWait)) << box.output();
    const pid_t program = box.program_pid();
    ASSERT_GT(program, 0) << box.output();

    struct Case {
        const char* name;
        const char* input;  // SETTINGS's entry tapped, then a push on its focused Language row
    } cases[] = {{"tap", "tap 806 932"}, {"push", "push"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sent = shots + c.name + "-sent.png";
        const std::string taken = shots + c.name + "-taken.png";
        ASSERT_EQ(kill(program, SIGSTOP), 0);
        // Down and up while the program cannot read: both wait for it. The program goes on
        // whatever happened, so that it can be stopped at the end.
        const bool done = box.send(std::string(c.input) + "\nsnap " + sent + "\n") &&
                          box.said("snap " + sent, kSnapWait);
        ASSERT_EQ(kill(program, SIGCONT), 0);
        ASSERT_TRUE(done) << box.output();
        ASSERT_TRUE(box.send("changed 60000\nsnap " + taken + "\n"));
        ASSERT_TRUE(box.said("snap " + taken, kSnapWait)) << box.output();
        EXPECT_EQ(box.output().find("gui_drive: changed"), std::string::npos) << box.output();
    }
    EXPECT_EQ(box.end(std::chrono::seconds(60)), 0) << box.output();
}

}  // namespace
