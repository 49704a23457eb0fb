/*
 * Joins a compiler date and time and rewrites them in sortable form.
 */
#include "mediacore/app/build_time.h"

#include <cstdio>
#include <ctime>

void build_time_format(const char* date, const char* time, char* out, size_t size) {
    if (size == 0) return;
    std::snprintf(out, size, "%s %s", date, time);
    struct tm parsed {};
    // strptime's %B also accepts short month names, and a space in the format matches the two
    // blanks in "Mar  6".
    const char* end = strptime(out, "%B %d %Y %H:%M:%S", &parsed);
    if (!end) return;
    char formatted[64];
    if (std::strftime(formatted, sizeof formatted, "%Y-%m-%d %H:%M:%S", &parsed) == 0) return;
    std::snprintf(out, size, "%s", formatted);
}

const char* build_time_text() {
    static char text[64];
    build_time_format(__DATE__, __TIME__, text, sizeof text);
    return text;
}
