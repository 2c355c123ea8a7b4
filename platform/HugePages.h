#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// Large working buffers (a drawing's bytes, a million circle lines, sort keys) are touched page
// by page; in 4 KiB pages that costs tens of thousands of page faults. Where the system offers
// transparent huge pages on request, these helpers ask for them. The advice is only a hint.
inline constexpr size_t kHugePageSize = size_t(2) << 20;

inline void AdviseHugePages(void* data, size_t bytes)
{
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePageSize - 1) & ~(kHugePageSize - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePageSize - 1);
    if (data && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Uninitialised bytes in an anonymous mapping of their own, with huge pages where offered; the
// memory goes back to the system when the buffer is destroyed.
class HugePageBuffer {
public:
    HugePageBuffer() = default;
    explicit HugePageBuffer(size_t bytes)
    {
        m_length = bytes < kHugePageSize ? bytes + 1 : (bytes + kHugePageSize) / kHugePageSize * kHugePageSize;
        void* p = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        if (m_length >= kHugePageSize)
            madvise(p, m_length, MADV_HUGEPAGE);
        m_data = static_cast<char*>(p);
    }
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

    void reset()
    {
        if (m_data)
            munmap(m_data, m_length);
        m_data = nullptr;
        m_length = 0;
    }
    char* get() const { return m_data; }

private:
    char* m_data = nullptr;
    size_t m_length = 0;
};
