#include "common/device_refusal.h"

#include <cerrno>

#include "common/appliance_story.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

std::string device_refusal_text(const std::string& path) {
    const std::string way = host::device_path_refusal(path);
    if (way.empty()) return "";
    // The path as the device names it.
    const std::string root = host::device_root();
    const std::string shown =
        path.compare(0, root.size(), root) == 0 && root != "/" ? path.substr(root.size()) : path;
    // A link at the name itself is refused as a link; one on the way, or a "..", leaves the root.
    const bool on_the_way =
        way.find(" on its way ") != std::string::npos || way.find("'..'") != std::string::npos;
    return shown + " refused: " + (on_the_way ? "leaves the device root (" + way + ")" : way);
}

bool device_refusal_tell(const std::string& path, int error) {
    if (error != ELOOP && error != EXDEV && error != ENOTDIR) return false;
    const int saved = errno;
    const std::string text = device_refusal_text(path);
    if (!text.empty()) story_refusal(text);
    errno = saved;
    return !text.empty();
}
