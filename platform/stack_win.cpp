/*
 * Walks the calling thread's stack and names each return address by module file and offset, so a
 * line can be matched to symbols wherever the module was loaded.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/stack.h"
#include "platform/wide.h"

namespace d2r {

std::string callStackText() {
    void* frames[62];
    // Skipping one frame leaves this function itself out; deeper stacks are cut at 62 frames.
    USHORT n = CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string out = "call stack:\r\n";
    for (USHORT i = 0; i < n; ++i) {
        HMODULE mod = nullptr;
        std::string name = "?";
        uintptr_t base = 0;
        // The unchanged reference count means there is no module handle to release. An address in
        // no module keeps "?" and base 0, so its full address is printed.
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &mod) &&
            mod) {
            wchar_t buf[MAX_PATH];
            DWORD len = GetModuleFileNameW(mod, buf, MAX_PATH);
            std::string full = narrow(std::wstring_view(buf, len));
            name = full.substr(full.find_last_of('\\') + 1);
            base = reinterpret_cast<uintptr_t>(mod);
        }
        char line[128];
        std::snprintf(line, sizeof line, "  #%u %s+0x%llx\r\n", static_cast<unsigned>(i), name.c_str(),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(frames[i]) - base));
        out += line;
    }
    return out;
}

}  // namespace d2r
