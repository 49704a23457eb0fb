// A start of an output (a recording, the push, NDI) or a format change that does not happen is
// told in the appliance's story with its reason, whoever asked (the touch pages, the keys, a PC,
// the cloud): "panelui: record start refused: record failed: no USB disk". The refusals the engine
// tells itself (a record start it refuses) are not told again here.
#pragma once

#include <string>

// `what`: "record start", "push on", "NDI on", "format change".
void output_refusal_story(const char* what, const std::string& why);
