/*
 * Picks the backend by URL prefix; any other text is a SQLite path, opened without the index.
 */
#include "storage.h"

namespace scores {

std::unique_ptr<Storage> openStorage(const std::string& where, RankIndex& index) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
        return openPostgresStorage(where, index);
    }
    return openSqliteStorage(where);
}

}  // namespace scores
