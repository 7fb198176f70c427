// kelvarro in a web browser: the page's canvas is the window, IndexedDB the documents directory.
#include "game/game.h"
#include "platform/sdl/sdl_app.h"
#include "platform/web/browser_app.h"
#include "platform/web/web_host.h"

int main() {
    platform::SdlApp* app = platform::createBrowserApp();
    if (!app) return 1;
    game::startGame(app->runtime());
    platform::runEachDisplayFrame(*app);
}
