/*
 * Holds the installed outputs in one heap list behind an atomic pointer and hands each unit or
 * frame to them in list order. The write paths take no lock: they load the pointer and return when
 * it is null. Install and clear free the old list without waiting for readers, so they belong
 * where no write or query runs.
 */
#include "mediacore/outputs/h264/output_registry.h"

#include <atomic>

namespace {

struct Registry {
    std::vector<OutputInstance> outputs;
};

std::atomic<const Registry*> g_registry{nullptr};

void close_all(const Registry* registry) {
    if (!registry) return;
    for (const OutputInstance& o : registry->outputs)
        if (o.descriptor->close) o.descriptor->close(o.context);
    delete registry;
}

bool takes(const OutputInstance& o, int source) {
    // Source 0 goes to both kinds of output; source 2 is refused by a `Programme` output before
    // its gate is asked.
    if (source != 0 && o.descriptor->takes != OutputTakes::Every) return false;
    return !o.descriptor->gate || o.descriptor->gate(o.context);
}

}  // namespace

void output_registry_install(const std::vector<const OutputDescriptor*>& outputs) {
    // The old contexts are closed before any new one is opened, so an output in both lists never
    // has two contexts from here at once.
    close_all(g_registry.exchange(nullptr));
    auto* registry = new Registry;
    for (const OutputDescriptor* d : outputs)
        registry->outputs.push_back({d, d->open ? d->open() : nullptr});
    // Published only when filled: the release pairs with the acquire in the readers, which then
    // see the complete list.
    g_registry.store(registry, std::memory_order_release);
}

void output_registry_clear() {
    close_all(g_registry.exchange(nullptr));
}

void output_registry_write_video(const OutputUnit& unit) {
    const Registry* registry = g_registry.load(std::memory_order_acquire);
    if (!registry) return;
    for (const OutputInstance& o : registry->outputs)
        if (o.descriptor->write_video && takes(o, unit.video_id))
            o.descriptor->write_video(o.context, unit);
}

void output_registry_write_audio(const OutputAudio& frame) {
    const Registry* registry = g_registry.load(std::memory_order_acquire);
    if (!registry) return;
    for (const OutputInstance& o : registry->outputs)
        if (o.descriptor->write_audio && takes(o, frame.channel))
            o.descriptor->write_audio(o.context, frame);
}

std::vector<OutputInstance> output_registry_outputs() {
    // The copy carries the context pointers but does not own them; they end with the next install
    // or clear.
    const Registry* registry = g_registry.load(std::memory_order_acquire);
    return registry ? registry->outputs : std::vector<OutputInstance>{};
}

std::vector<OutputReport> output_registry_status() {
    std::vector<OutputReport> reports;
    for (const OutputInstance& o : output_registry_outputs())
        reports.push_back({o.descriptor->name, o.descriptor->status
                                                   ? o.descriptor->status(o.context)
                                                   : OutputStatus{}});
    return reports;
}
