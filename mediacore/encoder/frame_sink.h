// The frame consumers of the encoder application (and of the decoder application's output set-up).
//
// A sink is handed kit buffers one at a time with `ProcessFrame`; a null buffer marks the end of
// the stream. The caller keeps its reference: a sink that keeps a buffer takes one of its own. A
// sink is called from one thread at a time (the kit's status thread for encoder results, the run's
// own thread for construction and destruction) and takes no lock.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcu/kit_buffer.h"

class IFrameSink {
  public:
    virtual ~IFrameSink() = default;
    virtual void ProcessFrame(AL_TBuffer* buffer) = 0;
};

// Takes every buffer and does nothing: the default of every output slot.
class NullFrameSink : public IFrameSink {
  public:
    void ProcessFrame(AL_TBuffer*) override {}
};

// Hands every buffer (the end-of-stream null included) to each member in order. Owns its members.
class MultiSink : public IFrameSink {
  public:
    MultiSink() = default;
    explicit MultiSink(std::vector<std::unique_ptr<IFrameSink>> members)
        : sinks(std::move(members)) {}
    void ProcessFrame(AL_TBuffer* buffer) override;

    std::vector<std::unique_ptr<IFrameSink>> sinks;
};
