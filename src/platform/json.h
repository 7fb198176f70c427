#pragma once
// A small JSON value for the driver's dump and for screens describing their state.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "value.h"

namespace platform {

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool b) : m_type(Type::Bool), m_bool(b) {}
    Json(int n) : m_type(Type::Number), m_number(n) {}
    Json(long n) : m_type(Type::Number), m_number(static_cast<double>(n)) {}
    Json(long long n) : m_type(Type::Number), m_number(static_cast<double>(n)) {}
    Json(unsigned n) : m_type(Type::Number), m_number(n) {}
    Json(unsigned long n) : m_type(Type::Number), m_number(static_cast<double>(n)) {}
    Json(double n) : m_type(Type::Number), m_number(n) {}
    Json(const char* s) : m_type(Type::String), m_string(s) {}
    Json(std::string s) : m_type(Type::String), m_string(std::move(s)) {}
    /// A Value as JSON: numbers, booleans and texts as such, a null Value as null.
    static Json from(const Value& v);
    static Json from(const Params& p);

    static Json array() {
        Json j;
        j.m_type = Type::Array;
        return j;
    }
    static Json object() {
        Json j;
        j.m_type = Type::Object;
        return j;
    }

    Type type() const { return m_type; }

    /// Appends to an array (a null Json becomes an array).
    Json& push(Json v);
    /// Sets a member of an object (a null Json becomes an object); keeps insertion order, and
    /// replaces the value of a key already present.
    Json& set(const std::string& key, Json v);
    /// The member under key, or nullptr when absent or not an object.
    const Json* find(const std::string& key) const;

    bool asBool() const { return m_bool; }
    double asNumber() const { return m_number; }
    const std::string& asString() const { return m_string; }
    const std::vector<Json>& items() const { return m_items; }
    const std::vector<std::pair<std::string, Json>>& members() const { return m_members; }

    /// Compact single-line text; whole numbers are written without a fraction.
    std::string dump() const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::vector<Json> m_items;
    std::vector<std::pair<std::string, Json>> m_members;
    // Positions in m_members by key, kept once an object grows past a few members, so that
    // building a large object stays linear.
    std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace platform
