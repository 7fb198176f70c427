#pragma once
// The device profile: which store and which credits a device gets.
#include <string>

namespace core {

struct DeviceProfile {
    bool isSimulator = false;
    bool isApple = false;
    bool is_iPad = false;
    bool is_iPhone = false;
    bool isAndroid = false;
};

/// Every model not recognised as Apple counts as Android, including an empty one.
DeviceProfile deviceProfile(const std::string& model, const std::string& environment);

}  // namespace core
