/*
 * Turns environment variables into deliberate failures. Both starters read their variable through
 * testSeam, which asks for the master switch first, so without it they return having done nothing.
 */
#include "ui/test_seams.h"

#if D2R_TEST_SEAMS

#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "installer/places/target_session.h"
#include "platform/wide.h"

namespace d2r::ui {

namespace {

std::optional<std::wstring> environmentValue(const wchar_t* name) {
    DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    // The first call's count includes the terminating null and this one's does not: for "1" they
    // give 2, then 1. An empty value gives 0 here and so counts as unset.
    n = GetEnvironmentVariableW(name, value.data(), n);
    if (n == 0 || n >= value.size()) return std::nullopt;  // changed in between: count it as unset
    value.resize(n);
    return value;
}

}  // namespace

std::optional<std::wstring> testSeam(const wchar_t* name) {
    if (environmentValue(kTestSeamsSwitch) != L"1") return std::nullopt;
    return environmentValue(name);
}

void installResolveFaultSeam() {
    auto what = testSeam(L"D2R_TEST_RESOLVE_FAULT");
    if (!what) return;
    setResolveFaultHook([message = narrow(*what)](const std::string&) { throw std::runtime_error(message); });
}

void runCrashSeam() {
    auto how = testSeam(L"D2R_TEST_CRASH");
    if (!how) return;
    // Any value other than "fault" takes the throw path.
    const bool fault = *how == L"fault";
    std::thread([fault] {
        if (fault) {
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        }
        throw std::runtime_error("crash seam");
    }).join();
}

}  // namespace d2r::ui

#endif  // D2R_TEST_SEAMS
