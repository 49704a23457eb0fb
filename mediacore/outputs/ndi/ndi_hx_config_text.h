// The configuration every NDI|HX sender of the engine is created with, and the default content of
// the NDI profile file: one JSON text, pretty-printed with tab indentation.
#pragma once

extern const char kNdiHxConfigText[];
