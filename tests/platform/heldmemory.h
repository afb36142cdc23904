#pragma once
// What the workbook layer holds, measured from outside its own sums: the parser's allocations, counted as
// they are made and given back by allocation functions put before the layer's own (which still bound
// what a sheet held whole takes), and what the process holds in all by the C library's count. The tests
// of the room a workbook is held in hold these to it, not the figure the layer works out for itself.
#include <QtGlobal>

#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <unordered_map>

namespace heldmemory {

// What the parser holds while one lives: its trees and the XML they are parsed in.
class ParserMemory {
public:
    ParserMemory() : was_{pugi::get_memory_allocation_function(), pugi::get_memory_deallocation_function()}
    {
        counting() = this;
        pugi::set_memory_management_functions(allocate, deallocate);
    }
    ~ParserMemory()
    {
        pugi::set_memory_management_functions(was_.allocate, was_.deallocate);
        counting() = nullptr;
    }
    ParserMemory(const ParserMemory&) = delete;
    ParserMemory& operator=(const ParserMemory&) = delete;

    qint64 live() const { return live_; }
    // The most held at once since it was made, or since the last takePeak(), beyond what was held then:
    // what the work since held, not what a workbook opened before it still holds.
    qint64 takePeak()
    {
        const qint64 peak = peak_ - from_;
        from_ = peak_ = live_;
        return peak;
    }

private:
    struct Functions {
        pugi::allocation_function allocate;
        pugi::deallocation_function deallocate;
    };
    static ParserMemory*& counting()
    {
        static ParserMemory* memory = nullptr;
        return memory;
    }
    static void* allocate(size_t size)
    {
        ParserMemory* m = counting();
        void* p = m->was_.allocate(size);
        if (p) {
            m->sizes_[p] = size;
            m->live_ += qint64(size);
            m->peak_ = std::max(m->peak_, m->live_);
        }
        return p;
    }
    // What was made before it was counted is given back uncounted.
    static void deallocate(void* p)
    {
        ParserMemory* m = counting();
        if (const auto it = m->sizes_.find(p); it != m->sizes_.end()) {
            m->live_ -= qint64(it->second);
            m->sizes_.erase(it);
        }
        m->was_.deallocate(p);
    }

    Functions was_;
    std::unordered_map<void*, size_t> sizes_;
    qint64 live_ = 0, peak_ = 0, from_ = 0;
};

// What the process holds of the C library's heap now, its large blocks included.
inline qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// What the parser holds for a moment beside the sheets held whole, which the room does not count: a
// stretch a stream parses, a small part read on the way (the styles, a stretch of the shared texts). A
// page or two of the parser's.
constexpr qint64 kPassingTrees = qint64(128) << 10;

}  // namespace heldmemory
