#pragma once
// Parameter records passed between scenes and overlays, and the plain values they hold.
#include <map>
#include <string>
#include <variant>

namespace platform {

/// A number, a boolean, a text or nothing. Numbers are doubles, as the game's records hold only
/// whole numbers that fit one exactly.
class Value {
public:
    Value() = default;
    Value(double n) : m_v(n) {}
    Value(int n) : m_v(static_cast<double>(n)) {}
    Value(long n) : m_v(static_cast<double>(n)) {}
    Value(long long n) : m_v(static_cast<double>(n)) {}
    Value(bool b) : m_v(b) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(std::string s) : m_v(std::move(s)) {}

    bool isNull() const { return m_v.index() == 0; }
    bool isNumber() const { return m_v.index() == 1; }
    bool isBool() const { return m_v.index() == 2; }
    bool isString() const { return m_v.index() == 3; }

    /// The held value, or the fallback when the value is of another kind.
    double number(double fallback = 0) const { return isNumber() ? std::get<1>(m_v) : fallback; }
    bool boolean(bool fallback = false) const { return isBool() ? std::get<2>(m_v) : fallback; }
    const std::string& string() const {
        static const std::string empty;
        return isString() ? std::get<3>(m_v) : empty;
    }

    bool operator==(const Value& o) const { return m_v == o.m_v; }
    bool operator!=(const Value& o) const { return !(*this == o); }

private:
    std::variant<std::monostate, double, bool, std::string> m_v;
};

/// A parameter record: named values, absent keys mean "not given".
using Params = std::map<std::string, Value>;

/// The value under key, or a null Value when absent.
inline const Value& get(const Params& p, const std::string& key) {
    static const Value none;
    auto it = p.find(key);
    return it == p.end() ? none : it->second;
}

}  // namespace platform
