#include "installer/places/private_text.h"

#include <algorithm>
#include <cctype>

#include "platform/case_fold.h"
#include "platform/system_info.h"

namespace d2r {

namespace {

constexpr const char* kMasks[] = {"%USERPROFILE%", "%USERNAME%", "%COMPUTERNAME%"};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Whether a name that stops before text[at] really ends there, rather than
// going on as a longer name.
bool endsAt(const std::string& text, size_t at) {
    if (at >= text.size()) return true;
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80 || std::isalnum(c) || c == '_' || c == '-' || c == '~' || c == '$') return false;
    if (c == '.') return endsAt(text, at + 1);  // "kim.lee" goes on, "kim." ends a sentence
    return true;
}

std::string withBackslashes(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Replaces every occurrence of name in text (letter case ignored, either
// slash) that ends where endsAt says and, with asElement, also begins right
// after a separator.
std::string replaceFolded(const std::string& text, const std::string& name, const std::string& token, bool asElement) {
    if (name.empty()) return text;
    const std::string want = withBackslashes(name);
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(want[0])));
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const bool starts = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) == first &&
                            (!asElement || (i > 0 && isSeparator(text[i - 1]))) && i + want.size() <= text.size() &&
                            endsAt(text, i + want.size()) &&
                            equalFoldUnicode(withBackslashes(text.substr(i, want.size())), want);
        if (starts) {
            out += token;
            i += want.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

PrivateNames currentPrivateNames() { return PrivateNames{userProfileSpellings(), userName(), computerName()}; }

std::string maskPrivate(const std::string& text, const PrivateNames& names) {
    std::vector<std::string> profiles = names.profiles;
    // The longest spelling first, so a shorter one never takes part of it.
    std::sort(profiles.begin(), profiles.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::string out = text;
    for (const auto& p : profiles) out = replaceFolded(out, p, "%USERPROFILE%", false);
    out = replaceFolded(out, names.user, "%USERNAME%", true);
    out = replaceFolded(out, names.computer, "%COMPUTERNAME%", true);
    return out;
}

std::string maskPrivateName(const std::string& name, const PrivateNames& names) {
    // Behind a separator the name is an element, as it is in its path.
    return maskPrivate("\\" + name, names).substr(1);
}

BoundedText maskedWithin(std::string_view text, const PrivateNames& names, size_t bound) {
    BoundedText out{maskPrivate(std::string(text), names), false};
    if (out.text.size() <= bound) return out;
    size_t cutAt = bound;
    // A mask that the bound would split goes whole (until none is split:
    // masks may stand side by side).
    for (bool moved = true; moved;) {
        moved = false;
        for (const char* mask : kMasks) {
            const std::string_view m(mask);
            const size_t from = cutAt >= m.size() ? cutAt - m.size() + 1 : 0;
            const size_t at = out.text.find(m, from);
            if (at != std::string::npos && at < cutAt && at + m.size() > cutAt) {
                cutAt = at;
                moved = true;
            }
        }
    }
    out.text.resize(cutAt);
    out.cut = true;
    return out;
}

}  // namespace d2r
