// The current language index of the user-interface text table (0 English, 1 Chinese).
// Only the index lives here until the text table itself exists.
#pragma once

void lang_set(int lang);
int lang_get();
