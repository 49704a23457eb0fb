// The output registry: which outputs see a unit or frame (by video id or capture channel and the
// gates), in which order, with which context; install, replace and clear.
#include "mediacore/outputs/h264/output_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every write and every open and close lands here, as "<output>:<what>".
std::vector<std::string>& seen() {
    // One list shared by the callbacks and the tests, returned by reference so that a test can
    // clear it between steps.
    static std::vector<std::string> list;
    return list;
}
// The gate lambdas below capture nothing, so the switches they read have to live at namespace
// scope. SetUp shuts both again for the next test.
bool g_gate_a = false;
bool g_gate_b = false;

// Each instance's context names its output and counts its opens, so a write shows whose context
// it got.
struct Context {
    std::string name;
};

// The open callback gets no argument that could tell it which output it serves, so the name is a
// template argument and every name yields its own function. The context it allocates is freed by
// close_named.
template <const char* Name>
void* open_named() {
    seen().push_back(std::string(Name) + ":open");
    return new Context{Name};
}
// Takes ownership of the context from open_named, so it must run once per open. The name is logged
// before the delete because it lives inside the context.
void close_named(void* context) {
    auto* c = static_cast<Context*>(context);
    seen().push_back(c->name + ":close");
    delete c;
}
// Logs for instance "main:v0:u": output, video id, payload. The string is built from pointer and
// size because the payload has no terminating zero.
void video(void* context, const OutputUnit& unit) {
    seen().push_back(static_cast<Context*>(context)->name + ":v" + std::to_string(unit.video_id) +
                     ":" + std::string(reinterpret_cast<const char*>(unit.data), unit.size));
}
void audio(void* context, const OutputAudio& frame) {
    seen().push_back(static_cast<Context*>(context)->name + ":a" + std::to_string(frame.channel) +
                     ":" + std::string(reinterpret_cast<const char*>(frame.data), frame.size));
}
OutputStatus running(void*) {
    return {true};
}

// Arrays with static storage, because a string literal cannot itself be a template argument for
// open_named.
constexpr char kAll[] = "all";
constexpr char kMain[] = "main";
constexpr char kGatedA[] = "gatedA";
constexpr char kGatedB[] = "gatedB";
constexpr char kLast[] = "last";

// Takes every source and has no gate, so it shows up in each row of the case table. It is also the
// one output here with a status callback.
const OutputDescriptor kAllOut = {kAll,  OutputTakes::Every, open_named<kAll>, nullptr, video,
                                  audio, close_named,        running};
const OutputDescriptor kMainOut = {
    kMain, OutputTakes::Programme, open_named<kMain>, nullptr, video, audio, close_named, nullptr};
const OutputDescriptor kGatedAOut = {kGatedA,
                                     OutputTakes::Programme,
                                     open_named<kGatedA>,
                                     [](void*) { return g_gate_a; },
                                     video,
                                     audio,
                                     close_named,
                                     nullptr};
const OutputDescriptor kGatedBOut = {kGatedB,
                                     OutputTakes::Programme,
                                     open_named<kGatedB>,
                                     [](void*) { return g_gate_b; },
                                     video,
                                     audio,
                                     close_named,
                                     nullptr};
// Video only: no audio write.
const OutputDescriptor kLastOut = {
    kLast,  OutputTakes::Programme, open_named<kLast>, nullptr, video, nullptr, close_named,
    nullptr};

class OutputRegistryTest : public ::testing::Test {
  protected:
    // Installing opens the five outputs and logs five ":open" entries, so the list is emptied
    // after the install and each test starts from nothing.
    void SetUp() override {
        g_gate_a = g_gate_b = false;
        output_registry_install({&kAllOut, &kMainOut, &kGatedAOut, &kGatedBOut, &kLastOut});
        seen().clear();
    }
    // The clear comes first because closing the outputs logs again; emptying the list before it
    // would leave ":close" entries for the next test.
    void TearDown() override {
        output_registry_clear();
        seen().clear();
    }
};

struct Case {
    int source;  // video id or capture channel
    bool gate_a, gate_b;
    std::vector<std::string> video;  // what the outputs saw of a unit "u", in order
    std::vector<std::string> audio;  // and of a frame "f"
};

// Programme outputs see source 0 only: in the first row both gates are open, yet source 3 reaches
// just "all". With source 0 a shut gate removes its own output and leaves the order of the rest.
// "last" has no audio callback, so it is absent from the audio lists.
TEST_F(OutputRegistryTest, SourcesAndGatesChooseTheOutputsInListOrder) {
    const Case cases[] = {
        {3, true, true, {"all:v3:u"}, {"all:a3:f"}},
        {6, false, false, {"all:v6:u"}, {"all:a6:f"}},
        {0, false, false, {"all:v0:u", "main:v0:u", "last:v0:u"}, {"all:a0:f", "main:a0:f"}},
        {0,
         false,
         true,
         {"all:v0:u", "main:v0:u", "gatedB:v0:u", "last:v0:u"},
         {"all:a0:f", "main:a0:f", "gatedB:a0:f"}},
        {0,
         true,
         true,
         {"all:v0:u", "main:v0:u", "gatedA:v0:u", "gatedB:v0:u", "last:v0:u"},
         {"all:a0:f", "main:a0:f", "gatedA:a0:f", "gatedB:a0:f"}},
    };
    const uint8_t unit[] = {'u'};
    const uint8_t frame[] = {'f'};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " " << c.gate_a << c.gate_b);
        g_gate_a = c.gate_a;
        g_gate_b = c.gate_b;
        // Emptied before each write, so the comparison covers that one call and a stray extra
        // entry fails it.
        seen().clear();
        output_registry_write_video(OutputUnit{c.source, unit, 1, 64, 48, nullptr});
        EXPECT_EQ(seen(), c.video);
        seen().clear();
        output_registry_write_audio(OutputAudio{c.source, frame, 1});
        EXPECT_EQ(seen(), c.audio);
    }
}

// The probe has no open callback, so its write must be handed a null context. Its lambda captures
// nothing and can reach copy and got only because they are static.
TEST_F(OutputRegistryTest, UnitsCarryTheirSizeAndClockThrough) {
    static UnitClock clock;
    clock.picture = 42;
    static const OutputUnit* got = nullptr;
    static OutputUnit copy;
    const OutputDescriptor probe = {
        "probe",
        OutputTakes::Every,
        nullptr,
        nullptr,
        [](void* context, const OutputUnit& u) {
            EXPECT_EQ(context, nullptr);
            copy = u;
            got = &copy;
        },
        nullptr,
        nullptr,
        nullptr,
    };
    output_registry_install({&probe});
    const uint8_t unit[] = {0, 0, 0, 1, 0x65};
    output_registry_write_video(OutputUnit{2, unit, 5, 1280, 720, &clock});
    // Stays null unless the probe was called, so this guards the field checks below from passing
    // on an untouched copy.
    ASSERT_NE(got, nullptr);
    // Compares addresses, not bytes: the unit's data has to arrive as the caller's own pointer.
    EXPECT_EQ(copy.data, unit);
    EXPECT_EQ(copy.size, 5);
    EXPECT_EQ(copy.width, 1280);
    EXPECT_EQ(copy.height, 720);
    EXPECT_EQ(copy.clock, &clock);
    // The probe is a local and the registry keeps pointers to descriptors, so it must be cleared
    // here; TearDown runs only after the probe is gone.
    output_registry_clear();
}

// The whole old list closes, in list order, before the first new output opens. Gated outputs are
// closed too although both gates are shut. The new order is that of the install call, "last"
// before "main", not that of the definitions.
TEST_F(OutputRegistryTest, ReplacingClosesTheOldListAndOpensTheNewOneInOrder) {
    output_registry_install({&kLastOut, &kMainOut});
    EXPECT_EQ(seen(),
              (std::vector<std::string>{"all:close", "main:close", "gatedA:close", "gatedB:close",
                                        "last:close", "last:open", "main:open"}));
    const std::vector<OutputInstance> outputs = output_registry_outputs();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].descriptor, &kLastOut);
    // The context is still owned by the registry here and is deleted by the clear below, so it
    // must not be read after that.
    EXPECT_EQ(static_cast<Context*>(outputs[0].context)->name, "last");
    seen().clear();
    output_registry_clear();
    EXPECT_EQ(seen(), (std::vector<std::string>{"last:close", "main:close"}));
    seen().clear();
    const uint8_t unit[] = {'u'};
    output_registry_write_video(OutputUnit{0, unit, 1, 0, 0, nullptr});
    output_registry_write_audio(OutputAudio{0, unit, 1});
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(output_registry_outputs().empty());
    output_registry_clear();  // clearing an empty registry is harmless
}

// Both gates are shut, yet five reports come back: a gate holds back writes, not status.
TEST_F(OutputRegistryTest, StatusOfEachOutputInOrder) {
    const std::vector<OutputReport> reports = output_registry_status();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_STREQ(reports[0].name, "all");
    EXPECT_TRUE(reports[0].status.running);
    EXPECT_STREQ(reports[4].name, "last");
    EXPECT_FALSE(reports[4].status.running);  // no status: not running
}

}  // namespace
