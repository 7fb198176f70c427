#pragma once
// Sizes for engine tests that lay out display objects without fonts or art.
#include "platform/display.h"

#include <string>

namespace engine_test {

/// Every image is 100 x 50; a text is ten times its size wide and its size high.
struct FixedMeasurer : platform::Measurer {
    platform::Size imageSize(const std::string&) override { return {100, 50}; }
    platform::Size textSize(const std::string&, const std::string&, double size, double) override {
        return {10 * size, size};
    }
};

}  // namespace engine_test
