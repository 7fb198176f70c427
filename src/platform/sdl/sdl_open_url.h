#pragma once
// Web and store addresses handed to the system, for Services::openUrl.
#include <string>

namespace platform {

/// Opens `url` in the system's browser or store app; a failure is reported on stderr.
void openUrlInSystem(const std::string& url);

}  // namespace platform
