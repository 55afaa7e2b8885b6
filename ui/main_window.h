// The installer's one window. It owns its HWND, its controls and the state they
// show; the window procedure finds it in GWLP_USERDATA, set at WM_NCCREATE,
// and hands every message to wndProc. Its workers are handed the hub, never
// the window, so a worker thread can only reach what the hub offers.
//
// The class's definitions are split by concern: main_window.cpp (the window,
// its controls and messages), workers.cpp (the actions and their results) and
// launch_buttons.cpp (starting the game with the installed mod).
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/actions/actions.h"
#include "installer/contract.h"
#include "installer/places/source.h"
#include "installer/places/target_session.h"
#include "platform/guards.h"
#include "platform/scoped_win.h"
#include "ui/cli_main.h"
#include "ui/target_choices.h"
#include "ui/window_controls.h"
#include "ui/window_place.h"
#include "ui/worker_hub.h"

namespace d2r::ui {

class MainWindow : private WindowControls {
public:
    // instanceLock is the program-wide lock, held for the window's life.
    MainWindow(std::string installerDir, NamedMutex instanceLock);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window, filled from start when the command line named a
    // folder, and runs it until it closes; returns once every worker has
    // ended. The program's exit code.
    int run(const std::optional<WindowStart>& start);

private:
    // ---- main_window.cpp: the window, its controls and its messages.
    static LRESULT CALLBACK routeMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT wndProc(UINT msg, WPARAM wp, LPARAM lp);
    bool handleDialogKeys(MSG& m);
    HWND createMainWindow(const wchar_t* title);
    SIZE startSize(UINT atDpi) const;
    // Every control placed for the client area's size and the DPI.
    void layOut();
    void setupControls();
    void applyWindowStart(const WindowStart& start);
    // The option controls set to options (the defaults at first).
    void showOptions(const Options& options);
    void applyFont(UINT newDpi);
    void applyIcons(UINT newDpi);
    void applyDpi(UINT newDpi);
    void handleCommand(int id);
    void browse();
    // 대상 폴더 set by the window itself: the mod reported on goes with the
    // old text, as when the player types.
    void setTarget(const std::string& text);
    // The drop-down filled with the mod folders of the game found, and 대상
    // 폴더 with the target used last (or the one mod folder there is).
    void fillTargetChoices(bool withLastTarget);
    // A mod folder picked from the drop-down: its path replaces the label.
    void takePickedTarget();
    void restoreFocus();
    // A new result in the status box, shown from its first line.
    void showInStatus(const std::string& text);
    // EnableWindow, with the focus moved to the status box first when it is
    // on a control being disabled.
    void enable(HWND h, bool on);
    // The backup list, its refresh and the restore: off while busy or while
    // the list is being made.
    void enableBackupControls(bool on);
    void setBusy(bool on);
    void updateOptionDependencies();

    // ---- workers.cpp: the actions started on workers and their results.
    void startInspect();
    void startInstall();
    void startRefreshBackups();
    void startRestore();
    void startImport();
    void startInstallStatus();
    void startUninstall();
    void startReport();
    void startCleanBackups();
    Options currentOptions();
    void finishWork();
    void finishInstallConfirmation();
    void finishBackupRefresh();
    void applyBackupList(const std::vector<std::string>& paths, const std::vector<BackupSummary>& summaries);
    // A restore resolves its target on a worker; the window then asks its
    // question and, on yes, starts the restore with that target.
    struct RestorePending {
        std::string typed;                    // 대상 폴더 as the restore began
        std::string backup;                   // the chosen backup's folder
        std::optional<BackupSummary> summary; // what the list showed of it, when it did
        std::optional<TargetSession> session; // the target, once resolved
    };
    void continueRestore(const workResult& r, RestorePending& pending);
    // A backup of another mod folder (own, its data root) than 대상 폴더's
    // (dataRoot): refused before the question, with the offer to take the
    // backup's folder. True when refused.
    bool refuseOtherFolderBackup(const std::string& own, const std::string& dataRoot);
    std::optional<std::string> realPathOfLinkedTarget(const workResult& r);
    void offerRealTarget(const std::string& shown, const std::string& real);
    void offerElevation(const std::string& shown);
    void finishReport(const workResult& r);

    // ---- launch_buttons.cpp: the launch arguments to the clipboard and the
    // desktop shortcut, for the mod the status box reports on.

    // The mod a successful install, restore or status reported on becomes the
    // one the buttons serve.
    void showLaunch(const workResult& r);
    // 대상 폴더 changed, or the mod was removed: the buttons serve nothing.
    void forgetLaunch();
    // The buttons' enabled state: off while busy, else as the known mod
    // allows (copy with its name, shortcut only with its game folder).
    void enableLaunchButtons(bool whileBusy);
    // "실행 인수 복사": exactly "-mod <N> -txt" on the clipboard as Unicode text.
    void copyLaunchArguments();
    // "바로가기 만들기": "Diablo II Resurrected - <N>.lnk" on the desktop, to
    // <game>\D2R.exe with the arguments, started in the game folder; a file
    // of that name is replaced only when the player says so.
    void makeGameShortcut();
    // One more line below what the status box shows.
    void tellInStatus(const std::string& line);


    HWND mainWindow = nullptr;
    // Every control of the layout table, labels included, in table order.
    std::vector<HWND> tableControls;
    // The DPI the controls are laid out for, and what goes with it.
    UINT dpi = USER_DEFAULT_SCREEN_DPI;
    ScopedFont font;
    ScopedIcon bigIcon;
    ScopedIcon smallIcon;
    // The control that had the focus when the window was last deactivated.
    HWND savedFocus = nullptr;
    HCURSOR arrowCursor = nullptr;
    // Where the window was closed last, read once at start.
    std::optional<WindowPlace> savedPlace;

    const std::string installerDir;  // copied into each worker
    // The program-wide lock; let go only for the moment a restart as
    // administrator takes over.
    NamedMutex instanceLock;
    bool busy = false;
    bool sourceReady = false;
    SourceContext inspectedSource;
    std::string inspectedFingerprint;
    std::vector<std::string> backupPaths;
    std::vector<BackupSummary> backupSummaries;  // one per entry of backupPaths
    // The mod folders 대상 폴더's drop-down lists, in list order.
    std::vector<ModFolderChoice> modChoices;
    // The inspection at start has not come back yet: the focus, which the
    // busy window gave the status box, then goes to 대상 폴더.
    bool startInspectionPending = true;
    // The running install was a first install (the box ticked as it began).
    bool installingFirst = false;
    // The restore whose target a worker resolves (workers.cpp).
    std::shared_ptr<RestorePending> restorePending;
    // The installed mod the last install, restore or status reported on: what
    // the launch buttons copy and link to. Forgotten when 대상 폴더 changes.
    std::string launchModName;
    std::string launchGameDir;
    bool exitChoiceSaved = false;
    bool savedExitChoice = false;

    // All a worker is handed: the result slots, the questions, the counts.
    WorkerHub hub;
};

}  // namespace d2r::ui
