#include <cstdio>

#include "wardend/supervisor.h"

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    return supervisor_main();
}
