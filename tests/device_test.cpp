/*
 * Checks how core::deviceProfile turns a model string and an environment string into five flags.
 * One table drives the single test: each row gives both inputs and the flags expected, and the
 * loop compares them flag by flag. The rows pin down case-sensitive prefixes for the model and the
 * lower-case word "simulator" for the environment.
 */
#include "core/device.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace device_test {

namespace {

TEST(DeviceProfile, FollowsTheModelString) {
    // In each row exactly one of is_iPad, is_iPhone and isAndroid is true, and isApple is the
    // opposite of isAndroid. "iPad Air" sets isApple and is_iPad, so an iPad must not count as an
    // iPhone too.
    struct Case {
        std::string model;
        std::string environment;
        bool isSimulator, isApple, is_iPad, is_iPhone, isAndroid;
    };
    const std::vector<Case> cases = {
        {"iPhone", "device", false, true, false, true, false},
        {"iPhone10,3", "device", false, true, false, true, false},
        {"iPad", "device", false, true, true, false, false},
        {"iPad Air", "device", false, true, true, false, false},
        // Any other "iP" model counts as an iPhone.
        {"iPod", "device", false, true, false, true, false},
        {"iP", "device", false, true, false, true, false},
        {"iPa", "device", false, true, false, true, false},
        // Not recognised as Apple, so Android.
        {"", "device", false, false, false, false, true},
        {"Android", "device", false, false, false, false, true},
        {"Nexus 5", "device", false, false, false, false, true},
        {"desktop", "device", false, false, false, false, true},
        {"iphone", "device", false, false, false, false, true},
        {"IPad", "device", false, false, false, false, true},
        {" iPhone", "device", false, false, false, false, true},
        // The simulator is independent of the model.
        {"iPad", "simulator", true, true, true, false, false},
        {"iPhone", "simulator", true, true, false, true, false},
        {"desktop", "simulator", true, false, false, false, true},
        {"desktop", "Simulator", false, false, false, false, true},
        {"desktop", "", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the five checks below serve every row.
        SCOPED_TRACE("model \"" + c.model + "\", environment \"" + c.environment + "\"");
        core::DeviceProfile d = core::deviceProfile(c.model, c.environment);
        EXPECT_EQ(d.isSimulator, c.isSimulator);
        EXPECT_EQ(d.isApple, c.isApple);
        EXPECT_EQ(d.is_iPad, c.is_iPad);
        EXPECT_EQ(d.is_iPhone, c.is_iPhone);
        EXPECT_EQ(d.isAndroid, c.isAndroid);
    }
}

}  // namespace

}  // namespace device_test
