// The plumbing sinks: a MultiSink hands every buffer, the end marker included, to its members in
// order and deletes them with itself.
#include "mediacore/encoder/frame_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcu/kit_allocator.h"

namespace {

// Recorders append their name and what they were given to a log shared by reference, and add a
// line when deleted, so one list shows call order, the end marker and ownership together. The
// MultiSink has to go out of scope before the log is compared. A second test checks that sinks
// with nothing behind them accept both kinds of call and leave the buffer's reference count alone.
struct Recorder : IFrameSink {
    Recorder(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
    ~Recorder() override { log.push_back(name + " deleted"); }
    void ProcessFrame(AL_TBuffer* buffer) override {
        log.push_back(name + (buffer ? " buffer" : " end"));
    }
    std::string name;
    std::vector<std::string>& log;
};

TEST(FrameSinks, MultiSinkCallsMembersInOrderAndOwnsThem) {
    std::vector<std::string> log;
    AL_TBuffer* buffer = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 16, nullptr);
    {
        MultiSink sink;
        sink.sinks.emplace_back(new Recorder("a", log));
        // An empty slot between two members is skipped, and b is still called.
        sink.sinks.emplace_back(nullptr);
        sink.sinks.emplace_back(new Recorder("b", log));
        sink.ProcessFrame(buffer);
        sink.ProcessFrame(nullptr);
    }
    AL_Buffer_Destroy(buffer);
    EXPECT_EQ(log, (std::vector<std::string>{"a buffer", "b buffer", "a end", "b end", "a deleted",
                                             "b deleted"}));
}

TEST(FrameSinks, EmptyMultiSinkAndNullSinkTakeEverything) {
    AL_TBuffer* buffer = AL_Buffer_Create_And_Allocate(AL_GetDefaultAllocator(), 16, nullptr);
    const int refs = AL_Buffer_GetRefCount(buffer);
    MultiSink empty;
    NullFrameSink null_sink;
    // Owned through the interface, so deletion goes through IFrameSink's destructor.
    std::unique_ptr<IFrameSink> owned(new MultiSink());
    for (IFrameSink* sink :
         {static_cast<IFrameSink*>(&empty), static_cast<IFrameSink*>(&null_sink), owned.get()}) {
        sink->ProcessFrame(buffer);
        sink->ProcessFrame(nullptr);
    }
    EXPECT_EQ(AL_Buffer_GetRefCount(buffer), refs) << "no sink kept the buffer";
    AL_Buffer_Destroy(buffer);
}

}  // namespace
