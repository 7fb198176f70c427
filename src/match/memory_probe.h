#pragma once
// The memory probe: one line of what the game holds, appended to a file of the documents
// directory. Nothing calls it during play; the driver's `call memoryProbe` does.
#include "platform/runtime.h"

#include <cstddef>
#include <string>

namespace match {

/// "memory" + year-month-day-hour-minute-second (no leading zeros) + ".csv".
std::string memoryProbeFileName(const platform::LocalTime& t);

/// "milliseconds since start;heap in KB with three decimals;textures in MB", with its newline.
/// KB and MB are 1024 and 1024 × 1024 bytes.
std::string memoryProbeLine(double msSinceStart, std::size_t heapBytes, std::size_t textureBytes);

/// Appends the line of now to `fileName`; false when the file cannot be written.
bool runMemoryProbe(platform::Runtime& rt, const std::string& fileName);

}  // namespace match
