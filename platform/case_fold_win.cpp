/*
 * Folds and compares file names by converting UTF-8 to UTF-16 for the system's own functions; text
 * that does not convert is still answered, from its bytes as given.
 */
#include "platform/case_fold.h"

#include <windows.h>

#include "platform/wide.h"

namespace d2r {

std::string lowerUnicode(const std::string& text) {
    auto w = wide(text);
    if (!w || w->empty()) return text;
    // This call only measures; n leaves out a terminator because the source length is passed
    // explicitly.
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w->c_str(), static_cast<int>(w->size()), nullptr, 0,
                          nullptr, nullptr, 0);
    if (n <= 0) return text;
    std::wstring out(static_cast<size_t>(n), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w->c_str(), static_cast<int>(w->size()), out.data(), n,
                  nullptr, nullptr, 0);
    return narrow(out);
}

bool equalFoldUnicode(const std::string& a, const std::string& b) {
    auto wa = wide(a), wb = wide(b);
    if (!wa || !wb) return a == b;
    return CompareStringOrdinal(wa->c_str(), static_cast<int>(wa->size()), wb->c_str(), static_cast<int>(wb->size()),
                                TRUE) == CSTR_EQUAL;
}

}  // namespace d2r
