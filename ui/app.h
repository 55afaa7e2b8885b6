// The window's state and the operations shared between the window code and
// the background workers. Everything here except the items under uiLock
// belongs to the window thread.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "installer/contract.h"
#include "installer/install.h"
#include "installer/source.h"
#include "installer/target.h"
#include "platform/guards.h"
#include "platform/hash.h"
#include "platform/scoped_win.h"
#include "ui/control_ids.h"

namespace d2r::ui {

// Held for the program's whole life, window or command line: one copy works at a time.
// Spelled after the installer family (InGameTamberlin), not the product: every installer of the family shares it.
inline constexpr const char* kInstanceLockName = "Global\\InGameTamberlin_DataInstaller_v1";

inline constexpr UINT msgWorkResult = WM_APP + 1;
inline constexpr UINT msgConfirmRequest = WM_APP + 2;
inline constexpr UINT msgBackupResult = WM_APP + 3;

// A reply queue with room for one value: putting never waits, and a second
// put into a full queue is refused instead of blocking.
template <class T>
class ReplyQueue {
public:
    bool tryPut(T v) {
        std::lock_guard<std::mutex> l(m_);
        if (v_) return false;
        v_ = std::move(v);
        cv_.notify_all();
        return true;
    }
    T take() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return v_.has_value(); });
        T v = std::move(*v_);
        v_.reset();
        return v;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<T> v_;
};

// A question from the install worker to the user.
struct confirmRequest {
    std::string text;
    std::string caption = "설치 확인";
    std::string preview;  // shown in the status box while the question is open
    ReplyQueue<bool> response;
};

// Counts the running workers so that the program can wait for them before it
// ends: a half-finished install or restore must never be cut off, and no
// thread may still run while the program takes itself down.
class WorkerCount {
public:
    void begin() {
        std::lock_guard<std::mutex> l(m_);
        ++n_;
    }
    void end() {
        std::lock_guard<std::mutex> l(m_);
        if (--n_ == 0) cv_.notify_all();
    }
    void waitIdle() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return n_ == 0; });
    }
    bool running() {
        std::lock_guard<std::mutex> l(m_);
        return n_ > 0;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int n_ = 0;
};

struct WindowState {
    HWND mainWindow = nullptr;
    HWND targetEdit = nullptr;
    HWND browseButton = nullptr;
    HWND noModFolderCheck = nullptr;
    HWND inspectButton = nullptr;
    HWND installButton = nullptr;
    HWND escCheck = nullptr;
    HWND exitButtonCheck = nullptr;
    HWND restartButtonsCheck = nullptr;
    HWND restartOrderLabel = nullptr;
    HWND restartOrderCombo = nullptr;
    HWND backupCombo = nullptr;
    HWND refreshBackupsButton = nullptr;
    HWND restoreButton = nullptr;
    HWND statusEdit = nullptr;
    HWND importButton = nullptr;
    HWND installStatusButton = nullptr;
    HWND uninstallButton = nullptr;
    HWND reportButton = nullptr;
    HWND copyLaunchButton = nullptr;
    HWND shortcutButton = nullptr;
    // Every control of the layout table, labels included, in table order.
    std::vector<HWND> tableControls;
    // The DPI the controls are laid out for, and what goes with it.
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    ScopedFont font;
    ScopedIcon bigIcon;
    ScopedIcon smallIcon;
    // The control that had the focus when the window was last deactivated.
    HWND savedFocus = nullptr;

    std::string installerDir;  // fixed after start-up; workers read it
    // The program-wide lock, held for the window's life; let go only for the
    // moment a restart as administrator takes over.
    NamedMutex instanceLock;
    bool busy = false;
    bool sourceReady = false;
    SourceContext inspectedSource;
    std::string inspectedFingerprint;
    std::vector<std::string> backupPaths;
    // The installed mod the last install, restore or status reported on: what
    // the launch buttons copy and link to. Forgotten when 대상 폴더 changes.
    std::string launchModName;
    std::string launchGameDir;
    bool exitChoiceSaved = false;
    bool savedExitChoice = false;
    HCURSOR arrowCursor = nullptr;

    // Hand-over slots, guarded by uiLock. A critical section is only a copy
    // or an assignment: no system call and no wait happens under the lock.
    std::mutex uiLock;
    workResult pendingResult;
    workResult pendingBackupResult;
    std::shared_ptr<confirmRequest> pendingConfirm;
    bool refreshRunning = false;
    // A refresh was asked for while one ran: that one may have listed the
    // folder before the newest backup was complete, so another follows it.
    bool refreshAgain = false;
    // Set when the window goes away: a question asked afterwards is answered
    // no at once, because nobody is left to show it.
    bool closing = false;

    WorkerCount workers;
    // Backup list refreshes only read: at close they are told to stop and
    // end within a hashed chunk, instead of keeping the program (and its
    // program-wide lock) alive for seconds.
    WorkerCount refreshes;
    StopFlag refreshStop{false};
};

extern WindowState win;

// Control operations (window thread only).
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void enable(HWND h, bool on);
void show(HWND h, bool on);
void setText(HWND h, const std::string& text);
std::string getText(HWND h);
bool checked(HWND h);
void setChecked(HWND h, bool on);
int msgbox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

void setBusy(bool on);
void updateOptionDependencies();

}  // namespace d2r::ui
