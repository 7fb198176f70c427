// The driver's interpreter run in-process: what the game throws while a line runs is that line's
// error (status 2, the line named), never an abort of the driver.
#include "app/sim_driver.h"

#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

#include "platform/runtime.h"
#include "platform/scene.h"

namespace sim_driver_test {

namespace {

TEST(SimDriver, ALineTheGameThrowsOnStopsTheRunWithStatus2AndNamesTheLine) {
    struct Thrower : platform::Scene {
        Thrower() {
            actions().add("boom", [](const platform::Params&) -> platform::Value {
                throw std::logic_error("no state for boom");
            });
        }
    };
    sim::Driver driver(sim::DriverOptions{});
    driver.env().runtime().scenes().registerScene("thrower",
                                                  [] { return std::make_unique<Thrower>(); });
    std::istringstream script("goto thrower\n\ncall boom\ndump\n");
    std::ostringstream out;
    testing::internal::CaptureStderr();
    const int status = driver.run(script, out);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "kelvarro-sim: line 3: no state for boom\n");
    EXPECT_EQ(out.str(), "") << "the lines after it do not run";
}

}  // namespace

}  // namespace sim_driver_test
