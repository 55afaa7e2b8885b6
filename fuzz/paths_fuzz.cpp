// The text-only half of safeJoin: whatever relative path a manifest or state
// file holds, a path that passes the check lands under the root.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"

using namespace d2r::paths;

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalFold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

bool startsWithFold(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalFold(s.substr(0, prefix.size()), prefix);
}

// The elements of a cleaned relative path as they appear under a root:
// without a leading separator or "." element.
std::string_view underRoot(std::string_view r) {
    for (;;) {
        if (!r.empty() && r[0] == '\\') {
            r.remove_prefix(1);
        } else if (r.size() >= 2 && r[0] == '.' && r[1] == '\\') {
            r.remove_prefix(2);
        } else {
            return r;
        }
    }
}

void checkUnderRoot(const std::string& root, const std::string& checked) {
    const std::string joined = clean(root + "\\" + checked);
    FUZZ_CHECK(isAbsolute(joined));
    FUZZ_CHECK(clean(joined) == joined);
    FUZZ_CHECK(join(root, checked) == joined);
    std::string prefix = root.back() == '\\' ? root : root + "\\";
    FUZZ_CHECK(startsWithFold(joined, prefix));

    auto back = rel(root, joined);
    FUZZ_CHECK(back.isOk());
    FUZZ_CHECK(!escapesUp(back.value()));
    FUZZ_CHECK(back.value() != ".");
    FUZZ_CHECK(equalFold(back.value(), underRoot(checked)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // "root NUL relative", or only a relative path.
    size_t nul = input.find('\0');
    std::string rootText = nul == std::string_view::npos ? "" : std::string(input.substr(0, nul));
    std::string relative(nul == std::string_view::npos ? input : input.substr(nul + 1));

    for (const std::string& p : {rootText, relative}) {
        std::string c = clean(p);
        FUZZ_CHECK(!c.empty());
        FUZZ_CHECK(clean(c) == c);
        FUZZ_CHECK(c.find('/') == std::string::npos);
        FUZZ_CHECK(isAbsolute(c) == isAbsolute(p) || volumeName(p).size() > 2);
        FUZZ_CHECK(baseName(p).find_first_of("\\/") == std::string::npos || baseName(p) == "\\");
        FUZZ_CHECK(clean(dirName(p)) == dirName(p));
    }

    auto checked = checkRelative(relative);
    // checkRelative cleans the backslash form; cleaning keeps a path as
    // given where it needs no change, so the two forms may differ in a
    // harmless ".\" guard.
    std::string backslashed = relative;
    for (char& ch : backslashed)
        if (ch == '/') ch = '\\';
    if (!volumeName(backslashed).empty() && volumeName(backslashed).size() != 2) backslashed.insert(0, "\\.");
    std::string cleaned = clean(backslashed);
    if (isAbsolute(relative)) {
        FUZZ_CHECK(!checked.isOk() && checked.error().text == "absolute path blocked: " + d2r::printable(relative));
    } else if (cleaned == "." || cleaned == "\\") {
        FUZZ_CHECK(!checked.isOk() && checked.error().text == "empty relative path");
    } else if (escapesUp(cleaned) || (volumeName(cleaned).size() == 2 && escapesUp(cleaned.substr(2)))) {
        FUZZ_CHECK(!checked.isOk() && checked.error().text == "path traversal blocked: " + d2r::printable(relative));
    } else {
        FUZZ_CHECK(checked.isOk() && checked.value() == cleaned);
    }

    if (checked.isOk()) {
        const std::string& r = checked.value();
        FUZZ_CHECK(!isAbsolute(r));
        FUZZ_CHECK(!escapesUp(r));
        FUZZ_CHECK(r != ".");
        FUZZ_CHECK(clean(r) == r);
        for (const char* root : {"C:\\root", "c:\\", "C:\\게임\\Velmora\\Velmora.mpq\\data",
                                 "\\\\server\\share\\mods", "\\\\?\\C:\\root"})
            checkUnderRoot(root, r);
        // A fuzzed drive root, cleaned as the system's full path would be.
        if (rootText.size() >= 3 && isAbsolute(rootText) && rootText[1] == ':') checkUnderRoot(clean(rootText), r);
    }

    // A name that passes as one plain entry joins as exactly that entry,
    // directly below the root and unchanged by cleaning.
    if (isPlainName(relative)) {
        for (const std::string root : {"C:\\root", "\\\\server\\share\\mods"}) {
            const std::string joined = join(root, relative);
            FUZZ_CHECK(joined == root + "\\" + relative);
            FUZZ_CHECK(baseName(joined) == relative);
            FUZZ_CHECK(dirName(joined) == root);
        }
        FUZZ_CHECK(checkRelative(relative).isOk() && checkRelative(relative).value() == relative);
    }

    // Relative paths between two drive paths lead back to the target. (UNC
    // forms with an empty host or share are left out: they have no sound
    // volume to come back to.)
    auto drivePath = [](const std::string& p) { return p.size() >= 3 && isAbsolute(p) && p[1] == ':'; };
    if (drivePath(rootText) && drivePath(relative)) {
        auto r = rel(rootText, relative);
        if (r.isOk()) FUZZ_CHECK(equalFold(join(clean(rootText), r.value()), clean(relative)));
    }
    return 0;
}
