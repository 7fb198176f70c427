/*
 * Sorts devices by how the model begins: "iPod9,1" starts with "iP" but not "iPad", so is_iPhone
 * is set.
 */
#include "core/device.h"

namespace core {

DeviceProfile deviceProfile(const std::string& model, const std::string& environment) {
    DeviceProfile d;
    d.isSimulator = environment == "simulator";
    d.isApple = model.rfind("iP", 0) == 0;
    d.is_iPad = d.isApple && model.rfind("iPad", 0) == 0;
    d.is_iPhone = d.isApple && !d.is_iPad;
    d.isAndroid = !d.isApple;
    return d;
}

}  // namespace core
