/*
 * Keeps one process-wide table of key actions, built with defaults on first use and handed out by
 * reference so that entries can be replaced.
 */
#include "panelui/gui/pages/page_panel_ops.h"

#include "panelui/mixer/layer_senders.h"
#include "panelui/mixer/stored_views.h"

namespace {

PagePanelOps stand_in() {
    PagePanelOps o{};
    o.view_key_recall = [](int v) { view_recall(v); };
    o.pip_layout_key = [](int mode) { pip_mode_set(mode); };
    // Empty rather than null, so page_pip_preset can call it without a check.
    o.layer_fullscreen_key = [] {};
    return o;
}

}  // namespace

PagePanelOps& page_panel_ops() {
    static PagePanelOps ops = stand_in();
    return ops;
}

void page_panel_ops_reset() {
    page_panel_ops() = stand_in();
}
