#include "panelui/tests/support/stand_ins.h"

#include "panelui/app/module_hooks.h"
#include "panelui/cloud/cloud_pending.h"
#include "panelui/gui/pages/pages_pending.h"
#include "panelui/panel/panel_pending.h"
#include "panelui/runtime/pending_calls.h"

#include "panelui/remote/remote_hooks.h"

namespace {

std::vector<std::string> g_published;

void publish_record(const uint8_t* message, size_t length) {
    g_published.emplace_back(reinterpret_cast<const char*>(message), length);
    if (g_published.size() > kPublishedKept)
        g_published.erase(g_published.begin(),
                          g_published.end() - static_cast<long>(kPublishedKept));
}

// The program fills the hook tables at start-up; every test program does so before main.
const bool g_hooks_installed = (room_hooks_install(), remote_hooks().zel_publish = publish_record,
                                true);

}  // namespace

const std::vector<std::string>& zel_published() {
    return g_published;
}

void stand_ins_reset() {
    (void)g_hooks_installed;
    pending_calls_clear();
    panel_pending_reset();
    cloud_pending_reset();
    g_published.clear();
    pages_pending_reset();
}
