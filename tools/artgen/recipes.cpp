/*
 * Builds one name-to-routine map from the recipe lists on the first lookup, then serves later
 * lookups from it.
 */
#include "recipes.h"

#include <map>

namespace artgen {

Recipe findRecipe(const std::string& name) {
    static const std::map<std::string, Recipe> table = [] {
        std::map<std::string, Recipe> t;
        // A name listed twice keeps the entry that comes last.
        for (auto list : {stadiumRecipes(), fieldRecipes(), peopleRecipes(), crowdRecipes(),
                          uiRecipes(), effectRecipes(), webAppRecipes(), desktopIconRecipes()})
            for (const RecipeEntry& e : list) t[e.name] = e.draw;
        return t;
    }();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

}  // namespace artgen
