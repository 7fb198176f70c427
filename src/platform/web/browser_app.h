#pragma once
// The app of a browser page: the SDL2 backend on the page's canvas, with the browser's HTTP and
// the documents directory on IndexedDB.
namespace platform {

class SdlApp;

/// Builds the app with every service attached, or returns nullptr when the canvas cannot be
/// drawn on. The app lives as long as the page: the browser calls its loop after main returns.
SdlApp* createBrowserApp();

}  // namespace platform
