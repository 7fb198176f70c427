#pragma once
// The SQL both stores share, with ?N placeholders (PostgreSQL's copy turns them into $N).
#include <string>
#include <string_view>

namespace scores::sql {

/// What a device says about itself, kept as the bytes it sent (any byte, NUL included).
inline constexpr const char* deviceColumns[] = {
    "device_id", "head_skin", "leg_skin", "app_version", "architecture", "model", "platform"};

/// The players table; the id column, the integer type and the byte-string column (with its
/// empty default) in the store's dialect.
inline std::string playersTable(std::string_view idColumn, std::string_view integer,
                                std::string_view bytes) {
    std::string t = "CREATE TABLE IF NOT EXISTS players (\n    id " + std::string(idColumn) +
                    ",\n    name TEXT NOT NULL UNIQUE,\n    password_salt TEXT NOT NULL,\n"
                    "    password_hash TEXT NOT NULL";
    for (const char* c : {"best", "level", "goals", "levels_completed", "uploads"}) {
        t += ",\n    " + std::string(c) + " " + std::string(integer) + " NOT NULL DEFAULT 0";
    }
    t += ",\n    version " + std::string(integer) + " NOT NULL DEFAULT 1";
    for (const char* c : deviceColumns) {
        t += ",\n    " + std::string(c) + " " + std::string(bytes) + " NOT NULL";
    }
    return t + "\n)";
}

/// The columns an Account is read from, in its order.
inline constexpr const char* accountColumns =
    "id, name, password_salt, password_hash, best, level, goals, levels_completed, uploads, "
    "version";

inline const std::string findAccount =
    std::string("SELECT ") + accountColumns + " FROM players WHERE name = ?1";
inline const std::string createAccount =
    std::string("INSERT INTO players (name, password_salt, password_hash) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (name) DO NOTHING RETURNING ") +
    accountColumns;
inline constexpr const char* saveScore =
    "UPDATE players SET best = ?2, level = ?3, goals = ?4, levels_completed = ?5, uploads = ?6, "
    "version = ?7, device_id = ?8, head_skin = ?9, leg_skin = ?10, app_version = ?11, "
    "architecture = ?12, model = ?13, platform = ?14 WHERE id = ?1";
inline constexpr const char* saveName = "UPDATE players SET name = ?2, version = ?3 WHERE id = ?1";
inline constexpr const char* loadAll = "SELECT id, name, best, level, version FROM players";

}  // namespace scores::sql
