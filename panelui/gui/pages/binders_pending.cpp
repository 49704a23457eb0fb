// Stand-ins for the page binders that are not written yet: they attach nothing and count their
// calls. A binder leaves this file when its page lands.
#include <map>

#include "panelui/gui/pages/binders.h"

namespace {

std::map<std::string, PendingBinderCalls>& calls() {
    static std::map<std::string, PendingBinderCalls> c;
    return c;
}

uint32_t objects_below(const lv_obj_t* obj) {
    if (!obj) return 0;
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += objects_below(lv_obj_get_child(obj, (int32_t)i));
    return n;
}

void count(const char* binder, const lv_obj_t* scr) {
    binder_call_note(binder, scr);
}

}  // namespace

void binder_call_note(const char* binder, const lv_obj_t* scr) {
    PendingBinderCalls& c = calls()[binder];
    c.calls++;
    c.screen_objects_at_last_call = objects_below(scr);
}

PendingBinderCalls pending_binder_calls(const std::string& binder) {
    auto it = calls().find(binder);
    return it == calls().end() ? PendingBinderCalls{} : it->second;
}

void pending_binder_calls_clear() {
    calls().clear();
}

