#pragma once
// Recipes: the drawing routines that the manifest's rows name. Each draws one image of the
// row's size from the row's parameters; none knows which file it is drawing.
#include "manifest.h"
#include "paint.h"

#include <string>
#include <vector>

namespace artgen {

using Recipe = void (*)(Painter&, const Row&);

struct RecipeEntry {
    const char* name;
    Recipe draw;
};

std::vector<RecipeEntry> stadiumRecipes();  // full-screen backgrounds and the boards
std::vector<RecipeEntry> fieldRecipes();    // goal, balls, coins, shadows, pitch props
std::vector<RecipeEntry> peopleRecipes();   // heads, legs, goalie
std::vector<RecipeEntry> crowdRecipes();    // crowd members, title striker and his pupils
std::vector<RecipeEntry> uiRecipes();       // buttons, panels, titles, badges, HUD bits
std::vector<RecipeEntry> effectRecipes();   // particles and the widget theme sheets
std::vector<RecipeEntry> webAppRecipes();   // the browser page's app icon and favicon
std::vector<RecipeEntry> desktopIconRecipes();  // the installed game's icons and its window's

/// The recipe of that name, or nullptr.
Recipe findRecipe(const std::string& name);

}  // namespace artgen
