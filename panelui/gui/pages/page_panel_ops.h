// What the PIP and views pages call of the front panel room above the GUI: the panel's PIP and
// VIEW key actions, which the pages share with the keys.
//
// The control program's start-up fills the table (module_hooks_install); until then the key
// actions go straight to the mixer. Main thread.
#pragma once

struct PagePanelOps {
    void (*view_key_recall)(int view);
    void (*pip_layout_key)(int mode);
    void (*layer_fullscreen_key)();
};

PagePanelOps& page_panel_ops();
// Tests: the stand-in table back.
void page_panel_ops_reset();
