#pragma once
// What the page around the browser build provides: the per-display-frame loop and lasting storage.
#include <string>

namespace platform {

class SdlApp;

/// Where the page mounted the documents directory (IndexedDB, read in before main runs).
inline const std::string kWebDocumentsDir = "/docs";

/// Copies the documents directory to IndexedDB. Asked after every save; calls made while a copy
/// runs are folded into one more copy after it.
void syncDocuments();

/// The score service's address the page chose (?service=URL or config.json), read when the page
/// has settled it, before main; empty for the build's own.
std::string pageServiceAddress();

/// Loads the page again, the newest build of it (the service worker looks for one first).
void reloadPage();

/// Hands the loop to the browser: app.step() once per display frame, for as long as the page
/// lives. The app must outlive the page (it is never destroyed). Does not return.
[[noreturn]] void runEachDisplayFrame(SdlApp& app);

}  // namespace platform
