// Owners of Win32 handles, GDI objects and COM objects: each releases its own
// on every way out. Windows-only; included by platform/*_win.cpp and other
// Windows code.
#pragma once

#include <windows.h>

#include <objbase.h>

namespace d2r {

// Owner of a kernel handle.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE h) : h_(h) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ScopedHandle(ScopedHandle&& o) noexcept : h_(o.release()) {}
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }
    // Closes now and reports the close's own failure.
    bool close() {
        if (!valid()) return true;
        BOOL ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok != 0;
    }
    void reset() { close(); }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Owner of a FindFirstFileExW search.
class ScopedFind {
public:
    explicit ScopedFind(HANDLE h) : h_(h) {}
    ~ScopedFind() {
        if (valid()) FindClose(h_);
    }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
};

// Owner of an open registry key.
class ScopedRegKey {
public:
    ScopedRegKey() = default;
    ~ScopedRegKey() {
        if (h_) RegCloseKey(h_);
    }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    HKEY* out() { return &h_; }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

// Owner of a GDI object or icon, released by Release.
template <class H, BOOL(WINAPI* Release)(H)>
class ScopedGdi {
public:
    ScopedGdi() = default;
    explicit ScopedGdi(H h) : h_(h) {}
    ~ScopedGdi() { reset(); }
    ScopedGdi(const ScopedGdi&) = delete;
    ScopedGdi& operator=(const ScopedGdi&) = delete;
    H get() const { return h_; }
    // Takes h and releases the one held before. Whoever used the old one
    // must have been given h first.
    void reset(H h = nullptr) {
        if (h_) Release(h_);
        h_ = h;
    }

private:
    H h_ = nullptr;
};

inline BOOL WINAPI deleteFont(HFONT f) { return DeleteObject(f); }

using ScopedFont = ScopedGdi<HFONT, deleteFont>;
using ScopedIcon = ScopedGdi<HICON, DestroyIcon>;

// Owns one reference to a COM object.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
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

// A text the system allocated with the COM task allocator.
class TaskText {
public:
    TaskText() = default;
    ~TaskText() {
        if (p_) CoTaskMemFree(p_);
    }
    TaskText(const TaskText&) = delete;
    TaskText& operator=(const TaskText&) = delete;
    PWSTR* out() { return &p_; }
    PWSTR get() const { return p_; }

private:
    PWSTR p_ = nullptr;
};

}  // namespace d2r
