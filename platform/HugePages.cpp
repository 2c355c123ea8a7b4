#include "platform/HugePages.h"

#include <malloc.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

void AdviseHugePages(void* data, size_t bytes)
{
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePageSize - 1) & ~(kHugePageSize - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePageSize - 1);
    if (data && end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

HugePageBuffer::HugePageBuffer(size_t bytes)
{
    m_length = bytes < kHugePageSize ? bytes + 1 : (bytes + kHugePageSize) / kHugePageSize * kHugePageSize;
    void* p = m_length >= kHugePageSize ? std::aligned_alloc(kHugePageSize, m_length) : std::malloc(m_length);
    if (!p) {
        m_length = 0;
        throw std::bad_alloc();
    }
    if (m_length >= kHugePageSize)
        madvise(p, m_length, MADV_HUGEPAGE);
    m_data = static_cast<char*>(p);
}

void HugePageBuffer::reset()
{
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
}

void* MapOwnPages(size_t bytes)
{
    void* p = mmap(nullptr, bytes ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

void UnmapOwnPages(void* data, size_t bytes) noexcept
{
    if (data)
        munmap(data, bytes ? bytes : 1);
}

void ReturnFreeMemory()
{
    malloc_trim(0);
}

void MapLargeBlocksApart()
{
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

void UseFreedMemoryAgain()
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}
