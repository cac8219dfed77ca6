// A remembered cross-cast for the casts the brains make many times a tick.
#pragma once

#include <cstddef>
#include <typeinfo>

// A library cast walks the class tree and compares type names on every call,
// and perception makes several a unit per tick. Where a cast leads depends
// only on the object's dynamic type and on where in the whole object the
// pointer starts, so the answer is remembered for each such pair, as the
// distance from the pointer to the part the cast finds (or none).
template <class To, class From> class CCastMemo {
public:
    To* Cast(From* object) {
        if (!object)
            return nullptr;
        const std::type_info* type = &typeid(*object);
        const std::ptrdiff_t start = reinterpret_cast<const char*>(object) -
                                     static_cast<const char*>(dynamic_cast<const void*>(object));
        for (std::size_t i = 0; i < used_; ++i)
            if (entries_[i].type == type && entries_[i].start == start)
                return Apply(object, entries_[i]);
        Entry e;
        e.type = type;
        e.start = start;
        To* to = dynamic_cast<To*>(object);
        e.found = to != nullptr;
        e.offset = e.found ? reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(object) : 0;
        // Once full, the oldest entry makes room (a program has few unit types).
        if (used_ < kEntries)
            entries_[used_++] = e;
        else
            entries_[next_++ % kEntries] = e;
        return to;
    }

private:
    static constexpr std::size_t kEntries = 8;
    struct Entry {
        const std::type_info* type = nullptr;
        std::ptrdiff_t start = 0;
        std::ptrdiff_t offset = 0;
        bool found = false;
    };
    static To* Apply(From* object, const Entry& e) {
        return e.found ? reinterpret_cast<To*>(reinterpret_cast<char*>(object) + e.offset) : nullptr;
    }
    Entry entries_[kEntries];
    std::size_t used_ = 0;
    std::size_t next_ = 0;
};
