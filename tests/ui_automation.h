// Drives the installer's window from another process, as a user would: finds
// the window by class, its controls by ID, types and clicks through window
// messages, and finds and answers the message boxes it shows. Every wait
// polls with a deadline; nothing relies on a fixed delay.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide.h"

namespace uiauto {

inline constexpr const wchar_t* kWindowClass = L"TamberlinInstallerWindow";
inline constexpr int kMessageTextId = 0xFFFF;  // the static text of a message box
inline constexpr UINT kSendTimeoutMs = 10000;

// Polls pred until it holds or timeoutMs passed; true when it held.
inline bool waitFor(const std::function<bool()>& pred, DWORD timeoutMs = 60000) {
    ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (pred()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(30);
    }
}

inline LRESULT sendTo(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(h, msg, wp, lp, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) return -1;
    return static_cast<LRESULT>(result);
}

// The text of a window of another process (WM_GETTEXT is marshalled).
inline std::string textOf(HWND h) {
    LRESULT n = sendTo(h, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return "";
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    LRESULT got = sendTo(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    if (got < 0) return "";
    return d2r::narrow(std::wstring_view(buf.c_str()));
}

inline std::string classOf(HWND h) {
    wchar_t buf[128] = {};
    GetClassNameW(h, buf, 128);
    return d2r::narrow(buf);
}

// The line a player types into: an edit control itself, or the edit child of
// a drop-down that can be typed in (대상 폴더).
inline HWND typingLineOf(HWND h) {
    if (h && classOf(h) == "ComboBox") {
        if (HWND edit = FindWindowExW(h, nullptr, L"Edit", nullptr)) return edit;
    }
    return h;
}

// Text put into the line, and the window told of it as typing tells it: an
// edit control says so itself; the edit of a drop-down says nothing of a
// WM_SETTEXT, so the drop-down's own notification of typed text is sent.
inline void typeText(HWND h, const std::string& text) {
    std::wstring w = *d2r::wide(text);
    HWND line = typingLineOf(h);
    sendTo(line, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
    if (line != h) {
        sendTo(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), CBN_EDITCHANGE), reinterpret_cast<LPARAM>(h));
    }
}

inline DWORD processOf(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

// The visible top-level windows of a class (and of a process, when pid != 0);
// hidden ones too when visibleOnly is false.
inline std::vector<HWND> topWindows(const wchar_t* cls, DWORD pid, bool visibleOnly = true) {
    struct Query {
        const wchar_t* cls;
        DWORD pid;
        bool visibleOnly;
        std::vector<HWND> found;
    } q{cls, pid, visibleOnly, {}};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* q = reinterpret_cast<Query*>(lp);
            wchar_t buf[128] = {};
            GetClassNameW(h, buf, 128);
            if (std::wstring(buf) == q->cls && (!q->visibleOnly || IsWindowVisible(h)) &&
                (q->pid == 0 || processOf(h) == q->pid)) {
                q->found.push_back(h);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&q));
    return q.found;
}

inline HWND findMainWindow(DWORD pid) {
    auto all = topWindows(kWindowClass, pid);
    return all.empty() ? nullptr : all.front();
}

inline HWND waitMainWindow(DWORD pid, DWORD timeoutMs = 60000) {
    HWND h = nullptr;
    waitFor([&] { return (h = findMainWindow(pid)) != nullptr; }, timeoutMs);
    return h;
}

// A message box, or a task dialog read the same way: text is the question
// (a task dialog's main instruction); a task dialog's further texts follow.
struct MessageBoxInfo {
    HWND hwnd = nullptr;
    std::string caption;
    std::string text;
    bool taskDialog = false;
    std::vector<std::string> moreTexts;  // a task dialog: content, then the expanded list
};

inline MessageBoxInfo describeBox(HWND h) {
    MessageBoxInfo b;
    b.hwnd = h;
    b.caption = textOf(h);
    b.text = textOf(GetDlgItem(h, kMessageTextId));
    return b;
}

// Wine's task dialog is a dialog of plain controls: labels without an ID (the
// main instruction first, then the content and the expanded information) and
// buttons carrying the IDs the program gave them. Real Windows draws a task
// dialog without child controls; the tests read Wine's.
inline bool isTaskDialog(HWND h) {
    if (!GetDlgItem(h, IDYES) && !GetDlgItem(h, IDOK)) return false;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const std::string cls = classOf(c);
        if (cls != "Static" && cls != "Button" && cls != "SysLink") return false;
    }
    return true;
}

inline MessageBoxInfo describeTaskDialog(HWND h) {
    MessageBoxInfo b;
    b.hwnd = h;
    b.caption = textOf(h);
    b.taskDialog = true;
    bool first = true;
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (classOf(c) != "Static") continue;
        std::string t = textOf(c);
        if (t.empty()) continue;
        if (first) {
            b.text = t;
            first = false;
        } else {
            b.moreTexts.push_back(t);
        }
    }
    return b;
}

// A message box or task dialog owned by owner; with owner null, an unowned
// one of process pid.
inline MessageBoxInfo findBox(HWND owner, DWORD pid = 0) {
    for (HWND h : topWindows(L"#32770", pid)) {
        if (GetWindow(h, GW_OWNER) != owner) continue;
        if (GetDlgItem(h, kMessageTextId)) return describeBox(h);
        if (isTaskDialog(h)) return describeTaskDialog(h);
    }
    return {};
}

inline MessageBoxInfo waitBox(HWND owner, DWORD pid = 0, DWORD timeoutMs = 60000) {
    MessageBoxInfo b;
    waitFor([&] { return (b = findBox(owner, pid)).hwnd != nullptr; }, timeoutMs);
    return b;
}

// Presses a button of a message box (IDOK, IDYES, IDNO) and waits for it to go.
inline bool answerBox(const MessageBoxInfo& b, int buttonId) {
    if (!b.hwnd) return false;
    PostMessageW(b.hwnd, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(b.hwnd, buttonId)));
    return waitFor([&] { return !IsWindow(b.hwnd) || !IsWindowVisible(b.hwnd); }, 30000);
}

// A click on a push button: the notification the button would send. Posted,
// so that a message box the command opens does not block the caller.
inline void clickButton(HWND main, int id) {
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
}

// The same click, sent: returns once the window has handled it, so the state
// it starts (busy, the status text) is in place. Only for commands that open
// no message box on the window thread.
inline bool pressButton(HWND main, int id) {
    return sendTo(main, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(main, id))) == 0;
}

// A real click on a check box: it flips itself and notifies the window.
inline void clickCheck(HWND main, int id) { sendTo(GetDlgItem(main, id), BM_CLICK, 0, 0); }

inline bool isChecked(HWND main, int id) { return sendTo(GetDlgItem(main, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline bool isEnabled(HWND main, int id) { return IsWindowEnabled(GetDlgItem(main, id)) != FALSE; }

// What the window shows for a result text: the line of what comes next put
// in right after the result's own first two lines.
inline std::string withNextStep(const std::string& text, const std::string& line) {
    size_t at = text.find("\r\n");
    at = at == std::string::npos ? at : text.find("\r\n", at + 2);
    if (at == std::string::npos) return text + "\r\n" + line;
    return text.substr(0, at + 2) + line + "\r\n" + text.substr(at + 2);
}

// The next step after an install or restore of a mod outside a game folder.
inline constexpr const char* kNextStepCopyArguments =
    "다음 단계: 게임을 이 모드로 시작하려면 [실행 인수 복사]로 복사한 실행 인수를 Battle.net 게임 설정의 추가 명령줄 "
    "인수에 넣으세요.";

// Child window by class and exact text (for the labels, which have no ID).
inline HWND childByText(HWND main, const std::string& cls, const std::string& text) {
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (classOf(c) == cls && textOf(c) == text) return c;
    }
    return nullptr;
}

// Rectangle of a child in the parent's client coordinates.
inline RECT childRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The control of the installer's thread that has the keyboard focus: a
// drop-down that can be typed in, when the focus is on its edit child.
inline HWND focusOf(HWND main) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info)) return nullptr;
    HWND f = info.hwndFocus;
    HWND parent = f ? GetParent(f) : nullptr;
    if (parent && parent != main && GetParent(parent) == main && classOf(parent) == "ComboBox") return parent;
    return f;
}

// Makes the window the one that typed keys go to.
inline bool bringToFront(HWND main) {
    return waitFor(
        [&] {
            if (GetForegroundWindow() == main) return true;
            SetForegroundWindow(main);
            return false;
        },
        10000);
}

// Types one key as the user would: through the system's input queue to the
// foreground window, Shift held down around it when asked.
inline bool typeKey(WORD vk, bool shift = false) {
    std::vector<INPUT> keys;
    auto add = [&](WORD k, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(in);
    };
    if (shift) add(VK_SHIFT, false);
    add(vk, false);
    add(vk, true);
    if (shift) add(VK_SHIFT, true);
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

// A started process of the installer.
struct Process {
    HANDLE handle = nullptr;
    DWORD pid = 0;
};

// workDir empty: the process starts in this process's working folder.
inline Process startProcess(const std::string& exe, const std::string& workDir = "") {
    std::wstring cmd = L"\"" + *d2r::wide(exe) + L"\"";
    std::wstring dir = workDir.empty() ? std::wstring() : *d2r::wide(workDir);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                        &si, &pi))
        return {};
    CloseHandle(pi.hThread);
    return {pi.hProcess, pi.dwProcessId};
}

// Waits for the process to end; its exit code, or STILL_ACTIVE after the deadline.
inline DWORD waitExit(const Process& p, DWORD timeoutMs = 60000) {
    if (WaitForSingleObject(p.handle, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(p.handle, &code);
    return code;
}

// A test seam of the installer (ui/test_seams.h) turned on in the processes
// started while the object lives: its variable, and the switch that makes the
// installer read it. Without the switch (seamsOn false) only the variable is
// set, as a player's environment might hold it.
class TestSeam {
public:
    TestSeam(const wchar_t* name, const std::wstring& value, bool seamsOn = true) : name_(name) {
        SetEnvironmentVariableW(name, value.c_str());
        if (seamsOn) SetEnvironmentVariableW(L"D2R_TEST_SEAMS", L"1");
    }
    ~TestSeam() {
        SetEnvironmentVariableW(name_, nullptr);
        SetEnvironmentVariableW(L"D2R_TEST_SEAMS", nullptr);
    }
    TestSeam(const TestSeam&) = delete;
    TestSeam& operator=(const TestSeam&) = delete;

private:
    const wchar_t* name_;
};

// The installer's first file write, held open (D2R_TEST_HOLD_WRITE) in the
// processes started while the object lives: the program makes "held" in
// folder once it waits there, and goes on when "go" appears.
class HeldWrite {
public:
    explicit HeldWrite(const std::string& folder, bool seamsOn = true)
        : folder_(folder), seam_(L"D2R_TEST_HOLD_WRITE", *d2r::wide(folder), seamsOn) {
        CreateDirectoryW(d2r::wide(folder)->c_str(), nullptr);
    }
    ~HeldWrite() {
        release();  // never leave a program waiting
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;
    bool held(DWORD timeoutMs = 60000) const {
        return waitFor([&] { return GetFileAttributesW(d2r::wide(folder_ + "\\held")->c_str()) !=
                                    INVALID_FILE_ATTRIBUTES; },
                       timeoutMs);
    }
    void release() {
        HANDLE h = CreateFileW(d2r::wide(folder_ + "\\go")->c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }

private:
    std::string folder_;
    TestSeam seam_;
};

// A log-off as Windows delivers it to a program with windows, which Wine
// never does: WM_QUERYENDSESSION, then WM_ENDSESSION, sent to window while
// the write stays held. Windows ends the process as soon as WM_ENDSESSION
// returns, so atReturn looks at the target at that very moment.
struct LogOffOutcome {
    LRESULT query = -1;
    bool returnedWhileHeld = false;
    bool returned = false;
};
inline LogOffOutcome logOffDuringHeldWrite(HWND window, HeldWrite& write, const std::function<void()>& atReturn) {
    LogOffOutcome o;
    o.query = sendTo(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    std::atomic<bool> returned{false};
    std::thread session([&] {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 120000, &result)) {
            atReturn();
            returned = true;
        }
    });
    // The process would end here if WM_ENDSESSION came back in the middle of the write.
    o.returnedWhileHeld = waitFor([&] { return returned.load(); }, 500);
    write.release();
    session.join();
    o.returned = returned;
    return o;
}

}  // namespace uiauto
