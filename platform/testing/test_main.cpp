// The main of every test program: the tests run below a device root of their own, so that nothing
// a test (or a program it starts) writes for the device lands in this machine's own folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/testing/sandbox.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A root already given (a death test's child, a run by hand in a sandbox) is kept: the child
    // writes where its parent looks.
    std::unique_ptr<testing_support::SandboxRoot> root;
    const char* given = std::getenv("PEMO_DEVICE_ROOT");
    if (!given || !*given) {
        root = std::make_unique<testing_support::SandboxRoot>();
        // The device's /tmp, which the programs make at their start, for the tests that write
        // there without starting one.
        root->write("tmp/.keep", "");
    }
    return RUN_ALL_TESTS();
}
