/*
 * Chooses the backend from the prefix of `where`, and turns the asynchronous write into a blocking
 * one with a semaphore.
 */
#include "storage.h"

#include <semaphore>

namespace scores {

void Storage::write(const StoreWork& work) {
    std::binary_semaphore finished{0};
    std::exception_ptr error;
    write(work, [&](std::exception_ptr e) {
        error = std::move(e);
        // Released after `error` is set, so the waiting thread sees it.
        finished.release();
    });
    finished.acquire();
    if (error) std::rethrow_exception(error);
}

std::unique_ptr<Storage> openStorage(const std::string& where, RankIndex& index) {
    if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) {
        return openPostgresStorage(where, index);
    }
    return openSqliteStorage(where);
}

}  // namespace scores
