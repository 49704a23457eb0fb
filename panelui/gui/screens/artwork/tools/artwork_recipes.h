// The table of every screen picture: its name, size and how to draw it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "panelui/gui/screens/artwork/tools/artwork_raster.h"

namespace artwork {

struct Recipe {
    std::string name;
    int width;
    int height;
    std::function<void(Canvas&)> draw;
};

// In the order the descriptors are laid out in the blob.
const std::vector<Recipe>& all_recipes();

}  // namespace artwork
