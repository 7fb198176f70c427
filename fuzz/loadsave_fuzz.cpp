// Feeds arbitrary bytes to the options reader as the file a damaged device might hold, then
// saves what was read and reads it again.
#include "core/loadsave.h"
#include "core/options.h"
#include "fuzz_support.h"
#include "platform/files.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace {

[[noreturn]] void fail(const char* what) {
    fuzz::fail("loadsave_fuzz", what);
}

// The record as the file can hold it: numbers are written whole.
core::OptionsRecord asWritten(const core::OptionsRecord& r) {
    core::OptionsRecord out = r;
    for (const auto& [key, value] : r.values()) {
        if (const double* n = std::get_if<double>(&value)) out.set(key, std::round(*n) + 0.0);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::Files files(fuzz::scratchDir());
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (!files.write(core::optionsFileName, input)) fail("cannot write the input");

    std::optional<core::OptionsRecord> first = core::loadData(files, core::optionsFileName);
    if (!first) fail("an existing file did not load");
    for (const auto& [key, value] : first->values()) {
        if (key.empty() || key.find_first_of(",=") != std::string::npos) fail("bad key");
        if (std::holds_alternative<double>(value) != core::isNumericOptionKey(key)) {
            fail("a key of the wrong kind");
        }
    }

    if (!core::saveData(files, *first, core::optionsFileName)) fail("save failed");
    const std::optional<std::string> saved = files.read(core::optionsFileName);
    std::optional<core::OptionsRecord> second = core::loadData(files, core::optionsFileName);
    if (!saved || !second) fail("the saved file did not load");
    // What was read saves back to a text that reads as the same record.
    if (*second != asWritten(*first)) fail("the record changed on its way through the file");
    if (core::formatOptions(*second) != *saved) fail("saving again gave another text");
    return 0;
}
