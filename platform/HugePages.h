#pragma once

#include <cstddef>
#include <utility>

// Large working buffers (a drawing's bytes, a million circle lines, sort keys) are touched page
// by page; in 4 KiB pages that costs tens of thousands of page faults. Where the system offers
// transparent huge pages on request, these helpers ask for them. The advice is only a hint.
inline constexpr size_t kHugePageSize = size_t(2) << 20;

void AdviseHugePages(void* data, size_t bytes);

// Hands the heap's free pages back to the system. Once a run's tables are let go, their memory
// is free but still the process's until the allocator is asked to return it.
void ReturnFreeMemory();

// Gives every block of a megabyte or more a mapping of its own, returned to the system the
// moment it is freed. The allocator otherwise raises that bar after the first large block is
// freed, and a run's big tables then stay in its heaps: a window that lives on after a run of a
// million holes must not keep the run's peak. Call once, before any thread starts.
void MapLargeBlocksApart();

// For a process that runs and ends (the batch front end): every block comes from one heap that
// is never handed back while the process lives, so a run's later steps (the circle lines, the
// table, the NC words) take the pages that the drawing's bytes and the scan left free. A page
// new from the system costs a fault and a zeroing each, and on a virtual machine often a trip
// to the host: a million holes touch some 340 MB of new pages otherwise, about half of that
// with the reuse. Call once, before any thread starts; never in the window, whose memory must
// go back after each run (MapLargeBlocksApart).
void UseFreedMemoryAgain();

// A block mapped for itself and unmapped the moment it is freed, whatever the heap keeps: for
// memory let go in the middle of a step that must not stay the process's until the step ends
// (UseFreedMemoryAgain keeps the heap's). Throws std::bad_alloc.
void* MapOwnPages(size_t bytes);
void UnmapOwnPages(void* data, size_t bytes) noexcept;

template <class T>
struct OwnPagesAllocator {
    using value_type = T;
    OwnPagesAllocator() = default;
    template <class U>
    OwnPagesAllocator(const OwnPagesAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(MapOwnPages(n * sizeof(T))); }
    void deallocate(T* data, size_t n) noexcept { UnmapOwnPages(data, n * sizeof(T)); }
    friend bool operator==(const OwnPagesAllocator&, const OwnPagesAllocator&) { return true; }
};

// Uninitialised bytes from the heap, aligned to huge pages and with huge pages where offered.
// A large buffer is a mapping of its own that goes back to the system when the buffer is
// destroyed, unless UseFreedMemoryAgain keeps freed blocks for the next ones.
class HugePageBuffer {
public:
    HugePageBuffer() = default;
    explicit HugePageBuffer(size_t bytes); // throws std::bad_alloc
    HugePageBuffer(HugePageBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0))
    {
    }
    HugePageBuffer& operator=(HugePageBuffer&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_data = std::exchange(other.m_data, nullptr);
            m_length = std::exchange(other.m_length, 0);
        }
        return *this;
    }
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;
    ~HugePageBuffer() { reset(); }

    void reset();
    char* get() const { return m_data; }

private:
    char* m_data = nullptr;
    size_t m_length = 0;
};
