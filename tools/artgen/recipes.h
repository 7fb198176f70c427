#pragma once
// Recipes: the drawing routines that the manifest's rows name. Each draws one image of the
// row's size from the row's parameters; none knows which file it is drawing.
#include <string>
#include <vector>

#include "manifest.h"
#include "paint.h"

namespace artgen {

using Recipe = void (*)(Painter&, const Row&);

struct RecipeEntry {
    const char* name;
    Recipe draw;
};

std::vector<RecipeEntry> fieldRecipes();   // backgrounds, boards, goal, balls, pitch props
std::vector<RecipeEntry> peopleRecipes();  // heads, legs, goalie, crowd, title striker
std::vector<RecipeEntry> uiRecipes();      // buttons, panels, titles, badges, HUD bits
std::vector<RecipeEntry> effectRecipes();  // particles and the widget theme sheets

/// The recipe of that name, or nullptr.
Recipe findRecipe(const std::string& name);

}  // namespace artgen
