// The cloud commands' operations that live in the pages and the front panel: stream switch, panel
// keys, custom keys, PTZ actions and the overlay pictures' sizes. Installed by room_hooks_install.
#pragma once

void cloud_page_ops_install();
