// The control program.
#include <cstdio>

#include "common/time_util.h"

int main() {
    std::printf("Hello World!\n");
    for (;;) delay_ms(1);
}
