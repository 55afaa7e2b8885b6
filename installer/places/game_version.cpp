/*
 * Turns dotted version texts into something that can be shown, ordered and matched against a mod's
 * stamp file. Versions are split at the dots and their parts stay digit texts throughout, so no
 * part is ever converted to an integer or can overflow. The stamp check first takes the build from
 * the game's version, then reads a bounded head of the file, rules out what cannot be a stamp, and
 * compares the two as texts without leading zeros. Nothing is kept between calls.
 */
#include "installer/places/game_version.h"

#include <string_view>
#include <vector>

#include "installer/files/safe_join.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kLabel = "데이터 버전";
constexpr const char* kGetRelease = "모드의 최신 릴리스를 받아 설치하세요";

// An empty text is refused too, which is how "1..2", a trailing dot or a blank stamp fails to
// count as a number.
bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The last digit stays even when it is zero, so "000" becomes "0" and never an empty text.
std::string_view withoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    return digits;
}

// The loop runs one step past the end to push the last part, so an empty version yields one empty
// part. The parts are views into version, which must outlive them.
std::vector<std::string_view> partsOf(std::string_view version) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= version.size(); ++i) {
        if (i == version.size() || version[i] == '.') {
            out.push_back(version.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Two digit texts compared as numbers of any size.
int compareNumbers(std::string_view a, std::string_view b) {
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    // Without leading zeros the longer text is the larger number, and at equal length text order
    // is number order: "0912" against "84219" is 3 digits against 5, so -1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string shownVersion(const std::string& version) {
    if (version.size() <= kShownVersionBytes) return version;
    // version[cut] is the first byte dropped. If a three-byte character starts at byte 63, byte 64
    // is a continuation byte, so the cut moves back to 63 and the whole character goes.
    size_t cut = kShownVersionBytes;
    while (cut > 0 && (static_cast<unsigned char>(version[cut]) & 0xC0) == 0x80) --cut;
    return version.substr(0, cut) + "…";
}

std::optional<int> compareVersions(const std::string& a, const std::string& b) {
    const auto pa = partsOf(a), pb = partsOf(b);
    // Every part is checked before any is compared, so "2.x" against "1.0" gives nullopt although
    // the first parts already differ.
    for (const auto* parts : {&pa, &pb})
        for (auto p : *parts)
            if (!allDigits(p)) return std::nullopt;
    for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
        const int c = compareNumbers(i < pa.size() ? pa[i] : "0", i < pb.size() ? pb[i] : "0");
        if (c != 0) return c;
    }
    return 0;
}

std::optional<std::string> buildOf(const std::string& version) {
    const auto parts = partsOf(version);
    if (parts.size() < 3) return std::nullopt;
    // The first two parts are not checked, since the build is never taken from them.
    for (size_t i = 2; i < parts.size(); ++i)
        if (!allDigits(parts[i])) return std::nullopt;
    // The last part that is not zero, from the third on: a trailing revision
    // of 0 is no build.
    for (size_t i = parts.size(); i-- > 2;)
        if (withoutLeadingZeros(parts[i]) != "0") return std::string(withoutLeadingZeros(parts[i]));
    return std::string("0");
}

std::optional<CheckLine> dataVersionLine(const std::string& dataRoot, const std::string& shownPath,
                                         const std::string& gameVersion) {
    const auto build = buildOf(gameVersion);
    if (!build) return std::nullopt;
    auto path = safeJoin(dataRoot, kDataVersionRel);
    if (!path.isOk()) return std::nullopt;
    auto head = fs::readHead(path.value(), kDataVersionMaxBytes);
    const std::string fix = std::string(kGetRelease) + ". 이 파일은 모드의 것이라 설치기는 바꾸지 않습니다";
    if (!head.isOk()) {
        if (head.error().notFound()) return std::nullopt;
        return CheckLine{Standing::Look, kLabel, shownPath + " 파일을 읽을 수 없습니다 (" + head.error().text + ")", ""};
    }
    const fs::FileHead& h = head.value();
    if (h.kind == fs::FileKind::Folder)
        return CheckLine{Standing::Look, kLabel, shownPath + " 이 파일이 아니라 폴더입니다", fix};
    if (h.kind == fs::FileKind::Other)
        return CheckLine{Standing::Look, kLabel, shownPath + " 이 보통 파일이 아닙니다 (장치나 파이프로 이어집니다)", fix};
    // This must come before the digits are judged: a number cut at the bound could still look
    // whole.
    if (h.truncated)
        return CheckLine{Standing::Look, kLabel,
                         shownPath + " 파일이 너무 큽니다 (" + std::to_string(kDataVersionMaxBytes) +
                             "바이트 넘음). 이 파일은 빌드 번호 하나만 담습니다",
                         fix};
    std::string_view text(h.bytes);
    // The mark goes before the blanks, because its bytes are not blanks and would stop the
    // trimming.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    if (!allDigits(text))
        return CheckLine{Standing::Look, kLabel, shownPath + " 파일이 손상되었습니다 (빌드 번호 숫자가 아닙니다)", fix};
    const std::string stamp(withoutLeadingZeros(text));
    if (stamp == *build)
        return CheckLine{Standing::Fine, kLabel, "정상 (모드 데이터 버전 " + stamp + ", 게임 빌드 " + *build + ")", ""};
    // A stamp older or newer than the game's build ends here alike; only equality counts.
    return CheckLine{Standing::Look, kLabel,
                     "모드 데이터 버전 " + stamp + ", 게임 빌드 " + *build + " (" + shownPath +
                         "): 서로 달라 게임을 시작할 때 데이터 버전이 맞지 않는다는 창(Data version mismatch "
                         "detected)이 뜰 수 있습니다",
                     std::string(kGetRelease) + ". 그 창은 닫으면 그대로 플레이할 수 있습니다"};
}

}  // namespace d2r
