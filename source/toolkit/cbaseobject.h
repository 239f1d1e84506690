// Reference counting of toolkit objects: a new object holds one reference,
// which its creator hands on (to a container) or gives back with forget().
#pragma once

#include <cstdint>
#include <utility>

namespace VSTGUI {

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject() = default;

    void remember() { ++refCount; }
    void forget()
    {
        if (--refCount == 0)
            delete this;
    }
    int32_t getNbReference() const { return refCount; }

private:
    int32_t refCount = 1;
};

// Holds one reference for as long as it points at the object.
template <class T>
class SharedPointer {
public:
    SharedPointer() = default;
    SharedPointer(T* p) : ptr(p) { if (ptr) ptr->remember(); }
    SharedPointer(const SharedPointer& o) : ptr(o.ptr) { if (ptr) ptr->remember(); }
    SharedPointer(SharedPointer&& o) noexcept : ptr(std::exchange(o.ptr, nullptr)) {}
    ~SharedPointer() { if (ptr) ptr->forget(); }
    SharedPointer& operator=(T* p)
    {
        if (p)
            p->remember();
        if (ptr)
            ptr->forget();
        ptr = p;
        return *this;
    }
    SharedPointer& operator=(const SharedPointer& o) { return *this = o.ptr; }
    SharedPointer& operator=(SharedPointer&& o) noexcept
    {
        if (this != &o) {
            if (ptr)
                ptr->forget();
            ptr = std::exchange(o.ptr, nullptr);
        }
        return *this;
    }
    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    operator T*() const { return ptr; }

private:
    T* ptr = nullptr;
};

} // namespace VSTGUI
