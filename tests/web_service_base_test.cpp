// The page's choice of score service: which requests move, and where to.
#include "platform/web/service_base.h"

#include <gtest/gtest.h>

namespace web_service_base_test {

namespace {

struct Case {
    const char* built;
    const char* chosen;
    const char* url;
    const char* expected;
};

TEST(ServiceBase, MovesRequestsOnTheBuiltServiceOnly) {
    const Case cases[] = {
        // The chosen base takes the place of the built one; path and query stay.
        {"http://127.0.0.1:8642/", "https://scores.example/kv/",
         "http://127.0.0.1:8642/addscore.php?n=a", "https://scores.example/kv/addscore.php?n=a"},
        // A chosen base without its slash gets one, or "kvaddscore.php" would be asked for.
        {"http://127.0.0.1:8642/", "https://scores.example/kv", "http://127.0.0.1:8642/top.php",
         "https://scores.example/kv/top.php"},
        // No choice: as built.
        {"http://127.0.0.1:8642/", "", "http://127.0.0.1:8642/top.php",
         "http://127.0.0.1:8642/top.php"},
        // Other addresses (a video, a store page) are no requests to the service.
        {"http://127.0.0.1:8642/", "https://scores.example/", "https://cdn.example/video.mp4",
         "https://cdn.example/video.mp4"},
        // A look-alike host that merely starts the same is not the service.
        {"http://127.0.0.1:8642/", "https://scores.example/", "http://127.0.0.1:86420/top.php",
         "http://127.0.0.1:86420/top.php"},
    };
    for (const Case& c : cases) {
        platform::ServiceBase base(c.built, c.chosen);
        EXPECT_EQ(base.apply(c.url), c.expected) << c.chosen << " for " << c.url;
    }
}

}  // namespace

}  // namespace web_service_base_test
