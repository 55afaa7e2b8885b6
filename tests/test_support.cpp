/*
 * Gives the tests their files, folders and processes: on Windows through Win32 calls on widened
 * paths, elsewhere through a few stream and std::filesystem functions for reading, writing and the
 * corpus. TempDir owns a folder for as long as a test needs it, and makeDirs, writeBytes and
 * removeTree do the work below it. Symlinks, odd Unix names and immutable folders are made by Unix
 * programs under Wine; the helper then checks for the visible effect, since Wine may give no
 * process handle to wait on.
 */
#include "tests/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <functional>

#include "platform/fs.h"
#include "platform/hash.h"
#include "platform/wide.h"
#else
#include <filesystem>
#endif

namespace testsupport {

namespace {

#ifdef _WIN32
// Unix paths from the environment (set by ctest on the Linux side) become
// Wine's Z: drive paths.
std::string fromUnixPath(const std::string& p) {
    // "/home/a" becomes "Z:\home\a"; a path that does not start with a slash is passed through as
    // it is.
    if (p.empty() || p[0] != '/') return p;
    std::string w = "Z:" + p;
    std::replace(w.begin(), w.end(), '/', '\\');
    return w;
}
#endif

std::string envPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return "";
#ifdef _WIN32
    return fromUnixPath(v);
#else
    return v;
#endif
}

}  // namespace

std::string projectDir() { return envPath("D2R_SOURCE_DIR"); }

#ifdef _WIN32

std::string readBytes(const std::string& path) {
    auto r = d2r::fs::readFile(path);
    return r.isOk() ? r.value() : std::string();
}

void writeBytes(const std::string& path, const std::string& data) {
    auto slash = path.find_last_of("\\/");
    if (slash != std::string::npos) makeDirs(path.substr(0, slash));
    // CREATE_ALWAYS replaces what the file held, and share mode 0 keeps others from opening it
    // until the handle is closed.
    HANDLE h = CreateFileW(d2r::wide(path)->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    if (!data.empty()) WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
    CloseHandle(h);
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(d2r::wide(path)->c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeDirs(const std::string& path) {
    if (path.empty() || pathExists(path)) return;
    auto slash = path.find_last_of("\\/");
    // A slash at index 2 follows the drive, so the walk up ends there: for "C:\a\b" it goes to
    // "C:\a" and not on to "C:".
    if (slash != std::string::npos && slash > 2) makeDirs(path.substr(0, slash));
    CreateDirectoryW(d2r::wide(path)->c_str(), nullptr);
}

void removeTree(const std::string& path) {
    DWORD attr = GetFileAttributesW(d2r::wide(path)->c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    // A link to a folder is not entered, or the files it points to, outside this tree, would be
    // deleted.
    if ((attr & FILE_ATTRIBUTE_DIRECTORY) && !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(d2r::wide(path + "\\*")->c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName;
                if (n == L"." || n == L"..") continue;
                // A Unix name with a backslash ("..\\x", made by a test) would
                // join to another place: never followed.
                if (n.find_first_of(L"\\/") != std::wstring::npos) continue;
                removeTree(path + "\\" + d2r::narrow(n));
            } while (FindNextFileW(h, &fd));
            // The open search holds the folder, so it is closed before RemoveDirectoryW.
            FindClose(h);
        }
        RemoveDirectoryW(d2r::wide(path)->c_str());
    } else if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(d2r::wide(path)->c_str());  // a link to a folder: remove the link only
    } else {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(d2r::wide(path)->c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(d2r::wide(path)->c_str());
    }
}

TempDir::TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    std::string base = d2r::narrow(std::wstring(buf, n));
    if (!base.empty() && base.back() == '\\') base.pop_back();
    // The process id and tick count keep separate runs apart, and the counter keeps the folders of
    // one run apart; the Korean part puts non-ASCII text into the tests' paths.
    path_ = base + "\\d2r-게임-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "-" + std::to_string(counter++);
    removeTree(path_);
    makeDirs(path_);
}

TempDir::~TempDir() { removeTree(path_); }

std::string TempDir::operator/(const std::string& rel) const {
    std::string r = rel;
    std::replace(r.begin(), r.end(), '/', '\\');
    return path_ + "\\" + r;
}

namespace {
// Walks depth first and fills out with paths relative to root: a folder a with b.txt gives "a" as
// "<dir>" and "a\b.txt" as its SHA-256. Comparing two maps thus compares names and contents
// without keeping the files' bytes.
void listInto(const std::string& root, const std::string& prefix, std::map<std::string, std::string>& out) {
    WIN32_FIND_DATAW fd;
    std::string dir = prefix.empty() ? root : root + "\\" + prefix;
    HANDLE h = FindFirstFileW(d2r::wide(dir + "\\*")->c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        std::string rel = prefix.empty() ? d2r::narrow(n) : prefix + "\\" + d2r::narrow(n);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[rel] = "<dir>";
            listInto(root, rel, out);
        } else {
            auto hr = d2r::hashFile(root + "\\" + rel);
            out[rel] = hr.isOk() ? hr.value().sha256 : "<unreadable>";
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}
}  // namespace

std::map<std::string, std::string> treeListing(const std::string& root) {
    std::map<std::string, std::string> out;
    listInto(root, "", out);
    return out;
}

// Fails one chosen operation: those below one of the roots are counted, and when the count reaches
// n the call returns an error or throws. With n = 3 and a count from 0, two calls pass, the third
// fails and later ones pass again. Removals of a path holding ".data_installer_old" pass
// uncounted.
d2r::Status NthOperationFault::operator()(d2r::fs::Op op, const std::string& path) {
    bool below = false;
    for (const auto& root : roots) below = below || path.compare(0, root.size(), root) == 0;
    if (!below || (op == d2r::fs::Op::Remove && path.find(".data_installer_old") != std::string::npos))
        return d2r::Status();
    if (++count != n || injected) return d2r::Status();
    injected = true;
    this->path = path;
    if (thrown) throw std::runtime_error("boom");
    return d2r::makeError("injected");
}

std::string unixPath(const std::string& winPath) {
    using GetUnixName = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' own does not, so outside Wine the result
    // is empty.
    auto fn = reinterpret_cast<GetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return "";
    char* s = fn(d2r::wide(winPath)->c_str());
    if (!s) return "";
    std::string r = s;
    // Wine allocates the string on the process heap and leaves it to the caller, so it is copied
    // first and then freed.
    HeapFree(GetProcessHeap(), 0, s);
    return r;
}

bool runUnixProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::function<bool()>& done) {
    std::wstring cmd = L"Z:" + *d2r::wide(program);
    for (const auto& a : args) cmd += L" \"" + *d2r::wide(a) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into its command line, so cmd has to be a modifiable string.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (!pi.hProcess) {
        // Wine 8 runs a Unix program without a Windows process handle: no exit
        // code to read, so wait for what it makes instead.
        for (int waited = 0; waited < 5000; waited += 20) {
            if (done()) return true;
            Sleep(20);
        }
        return false;
    }
    WaitForSingleObject(pi.hProcess, 30000);
    // Starts as a failure in case the code cannot be read. A program still running after 30
    // seconds reads as STILL_ACTIVE (259), which is no success either.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0 && done();
}

// Searches the listing for the exact name instead of opening the path, because a Unix name with a
// backslash would be read as two path parts.
bool hasListedName(const std::string& dir, const std::string& name) {
    auto listed = d2r::fs::listDir(dir);
    if (!listed.isOk()) return false;
    for (const auto& e : listed.value())
        if (e.name == name) return true;
    return false;
}

// Copies under a plain staging name first, since the final name may be one that a Windows call
// cannot create, then lets mv rename it. Both lie in the same parent, and the counter keeps
// staging folders apart.
UnixNamedCopy::UnixNamedCopy(const std::string& folder, const std::string& parent, std::string name)
    : parent_(parent), name_(std::move(name)) {
    static std::atomic<int> counter{0};
    const std::string staging = parent_ + "\\staging-" + std::to_string(++counter);
    copyTree(folder, staging);
    made_ = runUnixProgram("/bin/mv", {unixPath(staging), unixTarget()}, [&] { return hasListedName(parent_, name_); });
}

// removeTree skips names with a backslash, so such a copy must be removed by its Unix path, and
// before a TempDir around it goes.
UnixNamedCopy::~UnixNamedCopy() {
    (void)runUnixProgram("/bin/rm", {"-rf", unixTarget()}, [&] { return !hasListedName(parent_, name_); });
}

std::string UnixNamedCopy::unixTarget() const { return unixPath(parent_) + "/" + name_; }

bool makeUnixSymlink(const std::string& target, const std::string& linkPath) {
    std::string t = unixPath(target), l = unixPath(linkPath);
    // Outside Wine both are empty, and the caller learns that there is no link to test.
    if (t.empty() || l.empty()) return false;
    return runUnixProgram("/bin/ln", {"-s", t, l}, [&] {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(d2r::wide(linkPath)->c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return false;
        FindClose(h);
        return true;
    });
}

// Makes the folder to even when from is missing or empty. Files already there are overwritten and
// others stay; to must lie outside from, or the walk could meet its own copies.
void copyTree(const std::string& from, const std::string& to) {
    makeDirs(to);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(d2r::wide(from + "\\*")->c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        std::string name = d2r::narrow(n);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            copyTree(from + "\\" + name, to + "\\" + name);
        else
            writeBytes(to + "\\" + name, readBytes(from + "\\" + name));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::string siblingExe(const std::string& name) {
    auto self = d2r::fs::executablePath();
    if (!self.isOk()) return name;
    std::string p = self.value();
    return p.substr(0, p.find_last_of('\\') + 1) + name;
}

std::string demoControllerSourceDir() { return projectDir() + "\\samples\\demo-source"; }

void copyWithoutController(const std::string& from, const std::string& dir) {
    copyTree(from, dir);
    for (const char* folder : {"\\data", "\\installer_sources\\vanilla", "\\variants\\esc_on\\data"})
        removeTree(dir + folder + "\\global\\ui\\layouts\\controller");
}

std::string demoSourceDir() {
    static const TempDir copy("데모원본");
    // A static is initialised once, so the copy is made at the first call and shared by later
    // ones; callers must leave it unchanged. The comma gives the void call a value to initialise
    // made with.
    static const bool made = (copyWithoutController(demoControllerSourceDir(), copy.path()), true);
    (void)made;
    return copy.path();
}

std::string otherModDataDir() { return projectDir() + "\\samples\\demo-mods\\OtherMod\\OtherMod.mpq\\data"; }

std::string layOutInstaller(const std::string& dir, bool controller) {
    const std::string built = siblingExe("VelmoraInstaller.exe");
    if (!pathExists(built)) return "";
    copyTree(controller ? demoControllerSourceDir() : demoSourceDir(), dir);
    const std::string exe = dir + "\\VelmoraInstaller.exe";
    writeBytes(exe, readBytes(built));
    return exe;
}

// Keeps the file open until the destructor, so others meet the sharing limit in share: 0 shuts out
// other opens, FILE_SHARE_READ lets readers in.
HeldFile::HeldFile(const std::string& path, unsigned long share)
    : h(CreateFileW(d2r::wide(path)->c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}

HeldFile::~HeldFile() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

namespace {

// Runs a Unix command on a path of this prefix (Wine starts it without a
// Windows process handle, so the caller polls for its effect).
bool runUnix(const std::string& program, const std::string& args, const std::string& path) {
    using GetUnixName = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<GetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return false;
    char* unixPath = fn(d2r::wide(path)->c_str());
    if (!unixPath) return false;
    std::wstring cmd = *d2r::wide("Z:" + program + " " + args + " \"") + *d2r::wide(unixPath) + L"\"";
    HeapFree(GetProcessHeap(), 0, unixPath);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (pi.hProcess) {
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    // True means the command was started, not that it worked.
    return true;
}

// Whether a new file can be made in the folder now.
bool folderTakesFiles(const std::string& dir) {
    std::string probe = dir + "\\immutable-folder-probe";
    HANDLE h = CreateFileW(d2r::wide(probe)->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool pollFor(const std::function<bool()>& pred, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (pred()) return true;
        Sleep(50);
    }
    // One last check after the final sleep: a limit of 120 ms checks at about 0, 50, 100 and 150
    // ms, and a limit of 0 checks once.
    return pred();
}

}  // namespace

ImmutableFolder::ImmutableFolder(const std::string& d) : dir(d) {
    // Setting the flag needs rights the test may lack, so on is taken from the effect: the folder
    // must refuse a new file within about 10 seconds.
    on = runUnix("/usr/bin/chattr", "+i", dir) && pollFor([&] { return !folderTakesFiles(dir); }, 10000);
}

ImmutableFolder::~ImmutableFolder() {
    runUnix("/usr/bin/chattr", "-i", dir);
    // Waits until the folder takes files again, or removing it afterwards could fail.
    pollFor([&] { return folderTakesFiles(dir); }, 10000);
}

void* startSibling(const std::string& exe, const std::string& args) {
    std::wstring cmd = L"\"" + *d2r::wide(siblingExe(exe)) + L"\" " + *d2r::wide(args);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    // The caller owns this handle; waitExit closes it.
    return pi.hProcess;
}

unsigned long waitExit(void* process, unsigned long timeoutMs) {
    // Past the deadline the process is ended: its code would read
    // STILL_ACTIVE (259), which no caller could tell from a real one.
    if (WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        // TerminateProcess returns before the process has ended, so its end is awaited before the
        // code is read.
        WaitForSingleObject(process, 10000);
    }
    DWORD code = 99;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

bool waitForFile(const std::string& path, int timeoutMs) {
    return pollFor([&] { return pathExists(path); }, timeoutMs);
}

std::string corpusDir() {
    std::string d = envPath("D2R_CORPUS_DIR");
    if (d.empty() || !pathExists(d)) return "";
    return d;
}

std::vector<std::pair<std::string, std::string>> corpusFiles() {
    std::vector<std::pair<std::string, std::string>> out;
    std::string d = corpusDir();
    if (d.empty()) return out;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(d2r::wide(d + "\\*.json")->c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        std::string name = d2r::narrow(fd.cFileName);
        out.emplace_back(name, readBytes(d + "\\" + name));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // FindNextFileW promises no order, so the names are sorted to give the same sequence on each
    // run.
    std::sort(out.begin(), out.end());
    return out;
}

std::string corpusFile(const std::string& name) {
    std::string d = corpusDir();
    return d.empty() ? std::string() : readBytes(d + "\\" + name);
}

#else  // native build: only what the pure tests need

std::string readBytes(const std::string& path) {
    // A file that cannot be opened gives an empty string, as in the Windows build.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

std::string corpusDir() {
    std::string d = envPath("D2R_CORPUS_DIR");
    if (d.empty() || !std::filesystem::is_directory(d)) return "";
    return d;
}

std::vector<std::pair<std::string, std::string>> corpusFiles() {
    std::vector<std::pair<std::string, std::string>> out;
    std::string d = corpusDir();
    if (d.empty()) return out;
    for (auto& e : std::filesystem::directory_iterator(d)) {
        if (e.path().extension() == ".json") out.emplace_back(e.path().filename().string(), readBytes(e.path().string()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string corpusFile(const std::string& name) {
    std::string d = corpusDir();
    return d.empty() ? std::string() : readBytes(d + "/" + name);
}

#endif

}  // namespace testsupport
