#pragma once
// The store and web addresses the menus open. Each is made from the build's own settings only,
// so nothing read from outside can choose what is opened.
#include <string>

namespace platform {
class Runtime;
}

namespace menus {

/// The Android store's details page of the app.
std::string androidStorePage();
/// The Apple store's page of the app, and its page of customer reviews.
std::string appleStorePage();
std::string appleReviewPage();

/// True on the Android branch of the device profile (every device not recognised as Apple).
bool isAndroid(const platform::Runtime& rt);

/// The rating page by platform.
void openRatingPage(platform::Runtime& rt);
/// The update offer by platform: the store page on Android, the in-app store sheet elsewhere
/// (on the desktop and in the driver the sheet is the Apple store page handed to the opener).
void openUpdatePage(platform::Runtime& rt);
void openMakerSite(platform::Runtime& rt);

}  // namespace menus
