/*
 * Turns remembered backup verdicts into one tab-separated text record and back, and keeps that
 * record in a file under the states folder. Saving encodes the whole map, writes it to a temporary
 * file and renames that over the record; loading reads a bounded amount and decodes it strictly.
 * The text opens with a header line and closes with an end line, and between them each backup line
 * is followed by the lines of its copies. Anything that does not decode counts as no record, which
 * costs a new hashing and nothing more.
 */
#include "installer/store/backup_verdicts.h"

#include <charconv>
#include <random>
#include <string_view>

#include "base/paths.h"
#include "installer/store/state.h"
#include "platform/fs.h"

namespace d2r {

namespace {

constexpr const char* kRecordName = "backup_verdicts.txt";
// The first line must equal this text exactly, so a record that begins in another way is refused
// as a whole.
constexpr std::string_view kHeader = "d2r backup verdicts 1";
constexpr std::string_view kEnd = "end";
// Far above 200 backups of every managed file; anything larger is no record of ours.
constexpr size_t kMaxRecordBytes = 4u << 20;

// The form has no escaping: a tab inside a name would add a field and a line break would start a
// new line, so such text cannot be recorded.
bool plainField(const std::string& s) { return !s.empty() && s.find_first_of("\t\r\n") == std::string::npos; }

// Lower-case digits only: a hash in upper case is refused, by the encoder as well as by the
// decoder.
bool isHex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The whole field must be the number: "12x" parses as 12 but stops before the end, so it fails.
// Out-of-range values fail through ec. After a failure out may already have been written.
bool toInt(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Empty fields are kept, so "a\t\tb" gives three and an empty line gives one; the decoder's count
// of five relies on this. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        size_t tab = line.find('\t');
        out.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return out;
        line.remove_prefix(tab + 1);
    }
}

}  // namespace

std::string backupVerdictsPath(const std::string& installerDir) {
    return paths::join(statesDir(installerDir), kRecordName);
}

std::string encodeBackupVerdicts(const BackupVerdicts& verdicts) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [name, v] : verdicts) {
        // An entry that does not fit the form is left out by itself, because the decoder would
        // refuse the whole record over one bad line.
        if (!plainField(name) || !isHex64(v.manifestSha256)) continue;
        bool plain = true;
        // One unfit copy drops its whole backup: a verdict with a copy missing would no longer
        // match its manifest entry for entry.
        for (const auto& c : v.copies) plain = plain && plainField(c.rel) && isHex64(c.sha256);
        if (!plain) continue;
        out += "backup\t" + name + '\t' + std::to_string(v.manifestSize) + '\t' + std::to_string(v.manifestWrite) +
               '\t' + v.manifestSha256 + '\n';
        for (const auto& c : v.copies)
            out += "copy\t" + c.rel + '\t' + std::to_string(c.size) + '\t' + std::to_string(c.lastWrite) + '\t' +
                   c.sha256 + '\n';
    }
    out += kEnd;
    out += '\n';
    return out;
}

// On false, out may still hold the entries read before the bad line, so the caller must discard
// it, as loadBackupVerdicts does.
bool decodeBackupVerdicts(const std::string& text, BackupVerdicts& out) {
    out.clear();
    std::string_view rest(text);
    bool header = false, ended = false;
    BackupVerdict* current = nullptr;
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        if (nl == std::string_view::npos || ended) return false;  // cut short, or something after the end
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        if (!header) {
            if (line != kHeader) return false;
            header = true;
            continue;
        }
        if (line == kEnd) {
            ended = true;
            continue;
        }
        auto f = fields(line);
        if (f.size() != 5) return false;
        int64_t size = 0, write = 0;
        // Both kinds of line have the same five fields (kind, name, size, write time, hash), so
        // they are checked together. A size below zero is refused, while a write time may be
        // negative.
        if (!toInt(f[2], size) || !toInt(f[3], write) || size < 0 || !isHex64(f[4]) || f[1].empty()) return false;
        if (f[0] == "backup") {
            auto [it, inserted] = out.emplace(std::string(f[1]), BackupVerdict{size, write, std::string(f[4]), {}});
            if (!inserted) return false;
            // Later insertions into a std::map do not move its elements, so this pointer stays
            // good while copy lines are added.
            current = &it->second;
        } else if (f[0] == "copy") {
            if (!current) return false;
            current->copies.push_back({std::string(f[1]), size, write, std::string(f[4])});
        } else {
            return false;
        }
    }
    // Text cut exactly between two lines parses cleanly up to there; only the missing end line
    // gives it away.
    if (!header || !ended) {
        out.clear();
        return false;
    }
    return true;
}

BackupVerdicts loadBackupVerdicts(const std::string& installerDir) {
    BackupVerdicts v;
    auto head = fs::readHead(backupVerdictsPath(installerDir), kMaxRecordBytes);
    if (!head.isOk() || head.value().kind != fs::FileKind::File || head.value().truncated) return v;
    if (!decodeBackupVerdicts(head.value().bytes, v)) v.clear();
    return v;
}

Status saveBackupVerdicts(const std::string& installerDir, const BackupVerdicts& verdicts) {
    const std::string path = backupVerdictsPath(installerDir);
    // A name of its own per writer: two listings at once never share a file,
    // and the last rename wins with a whole record either way.
    if (auto st = fs::createDirs(statesDir(installerDir)); st.failed()) return st;
    std::random_device rd;
    const std::string tmp = path + "." + std::to_string(rd()) + ".tmp";
    // Not flushed, unlike the state file: if a power loss leaves the record empty or cut short,
    // decoding refuses it and the backups are hashed again.
    if (auto st = fs::writeFile(tmp, encodeBackupVerdicts(verdicts), fs::CreateMode::CreateNew, false); st.failed()) return st;
    // The temporary name is random, so a later save would not reuse and thereby clear a leftover;
    // it is removed here.
    if (auto st = fs::rename(tmp, path, true); st.failed()) {
        (void)fs::removeFile(tmp);
        return st;
    }
    return Status();
}

}  // namespace d2r
