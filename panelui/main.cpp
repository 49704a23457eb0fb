// The control program.
#include <cstdio>

#include "common/time_util.h"
#include "panelui/core/settings_store.h"

int main() {
    std::printf("Hello World!\n");
    settings_load_all();
    for (;;) delay_ms(1);
}
