#pragma once
// What the platform tells about the device.
#include <string>

namespace platform {

struct DeviceInfo {
    std::string model = "desktop";
    std::string environment = "device";  // "simulator" in the platform's desktop simulator
    std::string uniqueId;
    std::string appVersion;
    std::string architecture;
    std::string platformName;
};

}  // namespace platform
