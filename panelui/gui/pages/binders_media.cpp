// The media screen's binder: its back button returns to the INPUT screen and deletes the media
// screen on the way (the one screen not kept once left), so opening it again builds it anew.
#include "panelui/gui/pages/binder_shapes.h"
#include "panelui/gui/pages/binders.h"

using namespace binder;
using S = ScreenSet;

void bind_events_media(ScreenSet* ui) {
    on(ui->media_back_btn,
       nav<&S::input_scr, &S::input_scr_del, &S::media_scr_del, setup_screen_input, none, true>);
    binder_call_note("bind_events_media", ui->media_scr);
}
