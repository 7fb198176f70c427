#pragma once
// Entries in reusable slots, named by slot and generation so a stale handle never reaches the
// entry that took its slot. Shared by the timer and tween services.
#include <cstdint>
#include <vector>

namespace platform {

/// Takes a free slot (or a new one), gives it the next generation (never 0) and marks it
/// active. The entry's other fields are the caller's to set. Entry has `generation` and `active`.
template <class Entry>
std::uint32_t acquireSlot(std::vector<Entry>& entries, std::vector<std::uint32_t>& free) {
    std::uint32_t slot;
    if (!free.empty()) {
        slot = free.back();
        free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(entries.size());
        entries.emplace_back();
    }
    Entry& e = entries[slot];
    e.generation = e.generation + 1 == 0 ? 1 : e.generation + 1;
    e.active = true;
    return slot;
}

/// Marks the slot free for the next acquireSlot; the entry's other fields are the caller's to
/// clear.
template <class Entry>
void releaseSlot(std::vector<Entry>& entries, std::vector<std::uint32_t>& free,
                 std::uint32_t slot) {
    entries[slot].active = false;
    free.push_back(slot);
}

/// The active entry a handle names, or nullptr for an empty, stale or unknown handle.
template <class Entry, class Handle> Entry* findSlot(std::vector<Entry>& entries, Handle h) {
    if (!h || h.slot >= entries.size()) return nullptr;
    Entry& e = entries[h.slot];
    return (e.active && e.generation == h.generation) ? &e : nullptr;
}

}  // namespace platform
