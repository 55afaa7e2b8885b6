// Owners of Win32 handles, GDI objects and COM objects: each releases its own
// on every way out. Windows-only; included by platform/*_win.cpp and other
// Windows code.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

namespace d2r {

// The one owner of a system resource. Traits names the value (Value), the
// value that owns nothing (none()), which values own something (valid()), and
// how one is released (release(), true when the release itself succeeded).
// Moving hands the resource over; a moved-to owner releases what it held.
template <class Traits>
class Owner {
public:
    using Value = typename Traits::Value;

    Owner() = default;
    explicit Owner(Value v) : v_(v) {}
    ~Owner() { reset(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& o) noexcept : v_(o.release()) {}
    Owner& operator=(Owner&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }

    Value get() const { return v_; }
    bool valid() const { return Traits::valid(v_); }
    // For a call that hands the resource back through a pointer; what was
    // held before is released first.
    Value* out() {
        reset();
        return &v_;
    }
    // Gives the resource up without releasing it.
    Value release() { return std::exchange(v_, Traits::none()); }
    // Releases now and reports the release's own failure.
    bool close() {
        const Value v = release();
        return !Traits::valid(v) || Traits::release(v);
    }
    // Takes v and releases the one held before. Whoever used the old one
    // must have been given v first.
    void reset(Value v = Traits::none()) {
        const Value old = std::exchange(v_, v);
        if (Traits::valid(old)) (void)Traits::release(old);
    }

private:
    Value v_ = Traits::none();
};

// A kernel handle: CreateFileW fails with INVALID_HANDLE_VALUE, most others
// with null; neither is owned.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool valid(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool release(Value h) { return CloseHandle(h) != 0; }
};
using ScopedHandle = Owner<KernelHandleTraits>;

// A FindFirstFileExW search.
struct FindTraits {
    using Value = HANDLE;
    static Value none() { return INVALID_HANDLE_VALUE; }
    static bool valid(Value h) { return h != INVALID_HANDLE_VALUE; }
    static bool release(Value h) { return FindClose(h) != 0; }
};
using ScopedFind = Owner<FindTraits>;

// Owners whose empty value is null.
template <class V, bool (*Release)(V)>
struct NullableTraits {
    using Value = V;
    static Value none() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static bool release(Value v) { return Release(v); }
};

inline bool closeRegKey(HKEY k) { return RegCloseKey(k) == ERROR_SUCCESS; }
inline bool deleteFont(HFONT f) { return DeleteObject(f) != 0; }
inline bool destroyIcon(HICON i) { return DestroyIcon(i) != 0; }
inline bool freeTaskText(PWSTR p) {
    CoTaskMemFree(p);
    return true;
}

// An open registry key.
using ScopedRegKey = Owner<NullableTraits<HKEY, closeRegKey>>;
// A GDI font and an icon.
using ScopedFont = Owner<NullableTraits<HFONT, deleteFont>>;
using ScopedIcon = Owner<NullableTraits<HICON, destroyIcon>>;
// A text the system allocated with the COM task allocator.
using TaskText = Owner<NullableTraits<PWSTR, freeTaskText>>;

template <class T>
bool releaseCom(T* p) {
    p->Release();
    return true;
}

// One reference to a COM object.
template <class T>
class ComPtr : public Owner<NullableTraits<T*, releaseCom<T>>> {
public:
    using Owner<NullableTraits<T*, releaseCom<T>>>::Owner;
    void** outVoid() { return reinterpret_cast<void**>(this->out()); }
    T* operator->() const { return this->get(); }
};

// COM on this thread, single-threaded apartment. CoUninitialize is owed only
// when this call's CoInitializeEx succeeded (S_OK or S_FALSE); another
// apartment model on the thread is not an error.
class ComInit {
public:
    ComInit() : owed_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComInit() {
        if (owed_) CoUninitialize();
    }
    ComInit(const ComInit&) = delete;
    ComInit& operator=(const ComInit&) = delete;

private:
    bool owed_;
};

}  // namespace d2r
