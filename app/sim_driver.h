#pragma once
// The headless driver's script interpreter.
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/headless/headless_env.h"
#include "platform/json.h"

namespace sim {

struct DriverOptions {
    platform::HeadlessOptions env;
    /// Send requests for real to this score service instead of answering from the script.
    std::string serviceUrl;
};

class Driver {
public:
    explicit Driver(DriverOptions options);
    ~Driver();

    /// Runs the script to its end or to `quit`. Returns the exit status: 0, or 2 after a bad line
    /// (named on stderr with its number).
    int run(std::istream& script, std::ostream& out);

    /// Runs one line; false with `error` set for a bad line.
    bool execute(const std::string& line, std::ostream& out, std::string& error, bool& quit);

    platform::Json dump();
    platform::HeadlessEnv& env() { return *m_env; }
    /// Runs the loop for `ms` of virtual time, in whole frames.
    void runFrames(double ms);

private:
    std::unique_ptr<platform::HeadlessEnv> m_env;
    DriverOptions m_options;
};

/// The value a `goto` parameter text reads as: a number, a boolean, or the text itself.
platform::Value parseParamValue(const std::string& text);
/// Undoes the `answer` body escapes \t, \n and \\.
std::string unescapeBody(const std::string& text);

}  // namespace sim
