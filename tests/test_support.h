// Helpers shared by the tests: temporary folders (with Korean names), whole
// file reads and writes, tree listings with hashes, the real-layout corpus.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "installer/apply/preflight.h"
#include "platform/fs.h"
#endif

namespace testsupport {

// The folder of real layout files from public mods, or "" when it is absent
// (tests that need it skip).
std::string corpusDir();
// Every *.json file of the corpus: file name and bytes.
std::vector<std::pair<std::string, std::string>> corpusFiles();
// One corpus file's bytes, or "" when the corpus or the file is absent.
std::string corpusFile(const std::string& name);

// The project checkout (for samples/), in the platform's path form.
std::string projectDir();

std::string readBytes(const std::string& path);  // "" when unreadable
void writeBytes(const std::string& path, const std::string& data);  // makes parent folders

// Whether s holds part anywhere.
inline bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

#ifdef _WIN32
// The checkout's samples: the demo install source, and the data folder of
// another mod (layouts of its own that an install must keep).
// demoSourceDir is the demo source without its controller layouts (a copy
// made once per test program), the source most tests judge against;
// demoControllerSourceDir is the demo source as it ships, with them.
std::string demoSourceDir();
std::string demoControllerSourceDir();
// Copies the demo source into dir without its controller layouts.
void copyWithoutController(const std::string& from, const std::string& dir);
std::string otherModDataDir();

// A fresh folder under %TEMP% whose name holds Korean text; removed with
// everything below it when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const;

private:
    std::string path_;
};

void removeTree(const std::string& path);
void makeDirs(const std::string& path);
bool pathExists(const std::string& path);

// The names a write's temporary file and its old copy take beside the file,
// spelled out here so that a change of them shows as a failing test.
inline std::string tmpOf(const std::string& p) { return p + ".data_installer_tmp"; }
inline std::string oldOf(const std::string& p) { return p + ".data_installer_old"; }

// Relative path (backslashes) -> SHA-256 of every file below root; folders
// are listed with the value "<dir>".
std::map<std::string, std::string> treeListing(const std::string& root);

// Makes a Unix symbolic link (Wine shows it as a reparse point); Wine's
// CreateSymbolicLinkW makes nothing, so this runs /bin/ln.
bool makeUnixSymlink(const std::string& target, const std::string& linkPath);

// The Unix path that Wine maps a Windows path to; "" outside Wine.
std::string unixPath(const std::string& winPath);

// Runs a Unix program (an absolute Unix path such as "/bin/cp") with the
// arguments, each passed as one, and waits for it: for its exit code where
// Wine gives a process handle, else until done() holds (at most 5 s). Lets a
// test make what Windows cannot name, such as a folder called "..\\x".
bool runUnixProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::function<bool()>& done);

// Whether dir's listing holds an entry of exactly this name (compared as
// text: the name need not be one a path can reach).
bool hasListedName(const std::string& dir, const std::string& name);

// A copy of a folder under a name that only a Unix program can give it (a
// Unix folder seen through Wine, as under Proton or CrossOver, may be named
// "..\\..\\x"), taken away again from the Unix side when the object goes.
// The copy is made under a plain name and renamed in one step, so nothing
// ever meets half of it.
class UnixNamedCopy {
public:
    UnixNamedCopy(const std::string& folder, const std::string& parent, std::string name);
    ~UnixNamedCopy();
    UnixNamedCopy(const UnixNamedCopy&) = delete;
    UnixNamedCopy& operator=(const UnixNamedCopy&) = delete;
    bool made() const { return made_; }

private:
    std::string unixTarget() const;
    std::string parent_, name_;
    bool made_ = false;
};

// Copies a folder tree (used to lay out the demo install source).
void copyTree(const std::string& from, const std::string& to);

// Path of a sibling executable (test tools built next to the test).
std::string siblingExe(const std::string& name);

// Lays out a copy of the installer as a player has it: the built
// VelmoraInstaller.exe beside the demo install source, in dir. Returns the
// copied executable's path, or "" when the installer is not built.
// controller: the demo source as it ships, with its controller layouts.
std::string layOutInstaller(const std::string& dir, bool controller = false);

// Installs a file-operation fault hook for the life of the object.
struct FaultScope {
    explicit FaultScope(d2r::fs::FaultHook hook) { d2r::fs::setFaultHook(std::move(hook)); }
    ~FaultScope() { d2r::fs::setFaultHook(nullptr); }
};

// Fails the Nth file operation below any of roots, once: a returned failure
// ("injected"), or a thrown std::runtime_error("boom"). The removal of an old
// file after a verified swap is never failed: its failure is ignored by design.
struct NthOperationFault {
    std::vector<std::string> roots;
    int n = 1;
    bool thrown = false;
    int count = 0;
    bool injected = false;
    std::string path{};  // where the fault was injected
    d2r::Status operator()(d2r::fs::Op op, const std::string& path);
};

// Feeds free-byte counts to the space check for the life of the object.
struct FreeBytesScope {
    explicit FreeBytesScope(d2r::FreeBytesSource s) { d2r::setFreeBytesSource(std::move(s)); }
    ~FreeBytesScope() { d2r::setFreeBytesSource(nullptr); }
};

// A handle on a file opened with the given sharing, as another program
// (an antivirus, the game) would hold it.
struct HeldFile {
    void* h;
    HeldFile(const std::string& path, unsigned long share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
};

// Makes a folder immutable (chattr +i, run on the Unix side): even root may
// not add a file to it, as a user may not below Program Files. on is false
// where chattr is not available. Undone when the object goes.
struct ImmutableFolder {
    std::string dir;
    bool on = false;
    explicit ImmutableFolder(const std::string& d);
    ~ImmutableFolder();
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
};

// Starts an executable built next to the test with the given command-line
// arguments; the process handle, or nullptr.
void* startSibling(const std::string& exe, const std::string& args);
// Waits for the process to end and gives its exit code (99 when unknown or
// when it is still running at the deadline: then it is ended); closes the handle.
unsigned long waitExit(void* process, unsigned long timeoutMs = 120000);
// Polls until the path exists.
bool waitForFile(const std::string& path, int timeoutMs = 60000);
#endif

}  // namespace testsupport
