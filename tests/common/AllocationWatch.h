#pragma once
// The largest single allocation made by this program while a watch is alive: a
// reader must check a stated length against the bytes that are there before it
// allocates for it.

#include <cstddef>

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;
    size_t Largest() const;
};
