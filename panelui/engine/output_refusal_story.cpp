/*
 * Joins output and reason into one story line.
 */
#include "panelui/engine/output_refusal_story.h"

#include "common/appliance_story.h"

void output_refusal_story(const char* what, const std::string& why) {
    // `what` must not be null.
    story_refusal(std::string(what) + " refused: " + why);
}
