/*
 * Builds one semicolon-separated line of time, heap and texture use and appends it to a named file
 * by storing old text plus new line.
 */
#include "match/memory_probe.h"

#include "platform/files.h"
#include "platform/memory.h"

#include <cmath>
#include <cstdio>

namespace match {

std::string memoryProbeFileName(const platform::LocalTime& t) {
    return "memory" + std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
           std::to_string(t.day) + "-" + std::to_string(t.hour) + "-" + std::to_string(t.minute) +
           "-" + std::to_string(t.second) + ".csv";
}

// 1536 heap bytes come out as 1.500 and 1572864 texture bytes as 1.500 too, since the divisors
// differ.
std::string memoryProbeLine(double msSinceStart, std::size_t heapBytes, std::size_t textureBytes) {
    char line[96];
    std::snprintf(line, sizeof line, "%lld;%.3f;%.3f\n", std::llround(msSinceStart),
                  static_cast<double>(heapBytes) / 1024.0,
                  static_cast<double>(textureBytes) / (1024.0 * 1024.0));
    return line;
}

bool runMemoryProbe(platform::Runtime& rt, const std::string& fileName) {
    platform::Files& files = rt.files();
    // A diagnostic file of a few lines: read and written whole, as every file of the game.
    const std::string line =
        memoryProbeLine(rt.now(), platform::heapBytesInUse(), rt.textureBytes());
    // Without a value from read, the text starts empty, so the first line creates the content.
    return files.store(fileName, files.read(fileName).value_or("") + line);
}

}  // namespace match
