// Owners of the window's GDI font and per-DPI icons.
#pragma once

#include <windows.h>

namespace d2r::ui {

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

}  // namespace d2r::ui
