// Update archives (tar, plain or compressed) from a download or a USB disk: the member check that
// decides whether anything of them is unpacked, and the list of members (normalised names, kinds,
// sizes) that the card's room and the install are planned from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "panelui/cloud/update_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    ArchiveContents contents;
    if (archive_members_check(data, size, &why, &contents))
        for (const ArchiveMember& member : contents.members)
            if (member.name.empty() || archive_name_normalised(member.name) != member.name)
                __builtin_trap();
    return 0;
}
