/*
 * Builds the store addresses from the build settings and hands the one that fits the device to the
 * runtime's URL opener. One platform test, isAndroid(), decides for both rating and update.
 */
#include "menus/store_pages.h"

#include "build_settings.h"
#include "core/device.h"
#include "platform/runtime.h"

namespace menus {

std::string androidStorePage() {
    return std::string("https://play.google.com/store/apps/details?id=") + settings::storePackageId;
}

std::string appleStorePage() {
    return std::string("https://apps.apple.com/app/id") + settings::appStoreId;
}

// The query is added to the plain store page, so both share one app id.
std::string appleReviewPage() {
    return appleStorePage() + "?action=write-review";
}

bool isAndroid(const platform::Runtime& rt) {
    return core::deviceProfile(rt.device().model, rt.device().environment).isAndroid;
}

// Android has no separate review address here, so rating and update open the same page there.
void openRatingPage(platform::Runtime& rt) {
    rt.openUrl(isAndroid(rt) ? androidStorePage() : appleReviewPage());
}

void openUpdatePage(platform::Runtime& rt) {
    // No in-app sheet outside the phone: the sheet shows the app's store page.
    rt.openUrl(isAndroid(rt) ? androidStorePage() : appleStorePage());
}

void openMakerSite(platform::Runtime& rt) {
    rt.openUrl(settings::makerSiteUrl);
}

}  // namespace menus
