/*
 * Builds JSON values and writes them as text. Arrays and objects grow through push() and set(),
 * which turn a null value into the container needed; dump() then walks the tree recursively
 * through write(). Object members stay in a vector to keep their order, and from kIndexFrom
 * members on m_index maps each key to its position there. set() and find() must switch to the
 * index at the same size.
 */
#include "json.h"

#include <cmath>
#include <cstdio>

namespace platform {

// Whatever is not a number, boolean or string falls through to null.
Json Json::from(const Value& v) {
    if (v.isNumber()) return Json(v.number());
    if (v.isBool()) return Json(v.boolean());
    if (v.isString()) return Json(v.string());
    return Json();
}

Json Json::from(const Params& p) {
    Json o = object();
    for (const auto& [k, v] : p) o.set(k, from(v));
    return o;
}

Json& Json::push(Json v) {
    if (m_type == Type::Null) m_type = Type::Array;
    m_items.push_back(std::move(v));
    return *this;
}

namespace {
// Below this many members a scan is quicker than a hash, and small objects stay small.
constexpr std::size_t kIndexFrom = 16;
}  // namespace

Json& Json::set(const std::string& key, Json v) {
    if (m_type == Type::Null) m_type = Type::Object;
    if (m_members.size() < kIndexFrom) {
        for (auto& [k, old] : m_members) {
            if (k == key) {
                old = std::move(v);
                return *this;
            }
        }
        m_members.emplace_back(key, std::move(v));
        // The 16th member builds the index for positions 0 to 15; from the 17th on, each set()
        // adds its own entry. Positions stay valid because members are only appended or replaced
        // in place.
        if (m_members.size() == kIndexFrom)
            for (std::size_t i = 0; i < m_members.size(); ++i)
                m_index.emplace(m_members[i].first, i);
        return *this;
    }
    // emplace offers the position a new member would get, the current size. If the key is already
    // there, it leaves the entry alone and returns the old position, whose value is then replaced.
    auto [it, fresh] = m_index.emplace(key, m_members.size());
    if (fresh)
        m_members.emplace_back(key, std::move(v));
    else
        m_members[it->second].second = std::move(v);
    return *this;
}

// The pointer leads into the member vector, so a later set() that adds a member can invalidate it.
const Json* Json::find(const std::string& key) const {
    if (m_type != Type::Object) return nullptr;
    if (m_members.size() >= kIndexFrom) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_members[it->second].second;
    }
    for (const auto& [k, v] : m_members)
        if (k == key) return &v;
    return nullptr;
}

static void writeString(std::string& out, const std::string& s) {
    out += '"';
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not look negative, pass the control
    // character test and get copied as they are.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

static void writeNumber(std::string& out, double n) {
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(n)) {
        out += "null";
        return;
    }
    char buf[32];
    // Whole numbers below 1e15 keep every digit, so 1234567 stays 1234567. Others get six
    // significant digits: 0.12345678 becomes 0.123457. Both forms fit the buffer.
    if (n == std::floor(n) && std::fabs(n) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", n);
    else
        std::snprintf(buf, sizeof buf, "%.6g", n);
    out += buf;
}

static void write(std::string& out, const Json& j) {
    switch (j.type()) {
    case Json::Type::Null:
        out += "null";
        break;
    case Json::Type::Bool:
        out += j.asBool() ? "true" : "false";
        break;
    case Json::Type::Number:
        writeNumber(out, j.asNumber());
        break;
    case Json::Type::String:
        writeString(out, j.asString());
        break;
    case Json::Type::Array: {
        out += '[';
        bool first = true;
        for (const auto& v : j.items()) {
            if (!first) out += ", ";
            first = false;
            write(out, v);
        }
        out += ']';
        break;
    }
    case Json::Type::Object: {
        out += '{';
        bool first = true;
        for (const auto& [k, v] : j.members()) {
            if (!first) out += ", ";
            first = false;
            writeString(out, k);
            out += ": ";
            write(out, v);
        }
        out += '}';
        break;
    }
    }
}

std::string Json::dump() const {
    std::string out;
    write(out, *this);
    return out;
}

}  // namespace platform
