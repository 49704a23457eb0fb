// The record of binder calls: how often each screen was bound, and how many objects it held then.
#include <map>
#include <set>

#include "panelui/gui/pages/binders.h"

namespace {

std::map<std::string, BinderCalls>& calls() {
    static std::map<std::string, BinderCalls> c;
    return c;
}

// Counts obj itself and then recurses into its children, so a null screen gives 0, a bare screen
// 1, and a screen holding two buttons with one label each gives 5.
uint32_t objects_below(const lv_obj_t* obj) {
    if (!obj) return 0;
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(obj); ++i)
        n += objects_below(lv_obj_get_child(obj, (int32_t)i));
    return n;
}

// Being a set, it keeps a place once however often a rebuilt screen fails there again.
std::set<std::string>& null_binds() {
    static std::set<std::string> places;
    return places;
}

}  // namespace

void binder_call_note(const char* binder, const lv_obj_t* scr) {
    BinderCalls& c = calls()[binder];
    c.calls++;
    c.screen_objects_at_last_call = objects_below(scr);
}

BinderCalls binder_calls(const std::string& binder) {
    // Looks up with find, because operator[] would add an entry for a binder that was merely asked
    // about.
    auto it = calls().find(binder);
    return it == calls().end() ? BinderCalls{} : it->second;
}

void binder_calls_clear() {
    calls().clear();
    null_binds().clear();
}

void binder_null_bind_note(const char* file, int line) {
    null_binds().insert(std::string(file) + ":" + std::to_string(line));
}

std::vector<std::string> binder_null_binds() {
    return {null_binds().begin(), null_binds().end()};
}
