// Where the window and its workers meet. A worker thread is handed this hub
// (or less) and never the window: it hands back exactly one result through a
// slot under uiLock and a bare message posted to the window, and asks its
// questions the same way. The window thread collects from the slots when the
// message arrives.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "installer/actions/actions.h"
#include "ui/task_question.h"
#include "platform/hash.h"
#include "ui/worker_sync.h"

namespace d2r::ui {

// The bare messages the hub posts to the window: "look into your slot".
inline constexpr UINT msgWorkResult = WM_APP + 1;
inline constexpr UINT msgConfirmRequest = WM_APP + 2;
inline constexpr UINT msgBackupResult = WM_APP + 3;
// Posted by the window to itself: a mod folder was picked from 대상 폴더's list.
inline constexpr UINT msgTargetPicked = WM_APP + 4;

// A question from the install worker to the user.
struct confirmRequest {
    std::string text;
    std::string caption = "설치 확인";
    std::string preview;  // shown in the status box while the question is open
    // The question as a task dialog (verbs, counts, the list); a plain
    // yes/no box when its yes verb is empty.
    QuestionParts parts;
    ReplyQueue<bool> response;
};

class WorkerHub {
public:
    WorkerHub() = default;
    WorkerHub(const WorkerHub&) = delete;
    WorkerHub& operator=(const WorkerHub&) = delete;

    // ---- Window side: called on the window thread only.

    // The window the messages go to; set before the first worker starts, so
    // every worker sees it.
    void postTo(HWND window) { mainWindow = window; }

    // An action on a worker of its own; its result arrives as msgWorkResult.
    template <class Work>
    void startAction(Action kind, Work work) {
        spawn(kind, &WorkerHub::postResult, std::move(work), workers);
    }
    // False when a refresh runs already: that one is then run again after it,
    // and nothing is to start now.
    bool beginRefresh();
    // The backup list refresh begun; its result arrives as msgBackupResult.
    template <class Work>
    void startRefresh(Work work) {
        spawn(Action::BackupRefresh, &WorkerHub::postBackupResult, std::move(work), refreshes);
    }

    // The last action's result, on msgWorkResult.
    workResult takeResult();
    // The refresh's result, on msgBackupResult; again when another refresh
    // was asked for meanwhile and the window is not closing.
    struct RefreshEnd {
        workResult result;
        bool again = false;
    };
    RefreshEnd endRefresh();
    // Only the window thread writes refreshRunning, so reading it here
    // without the lock is sound.
    bool refreshing() const { return refreshRunning; }

    // The question waiting for the user, on msgConfirmRequest (null when it
    // was answered no in the meantime), and its removal once answered.
    std::shared_ptr<confirmRequest> openQuestion();
    void questionAnswered(const std::shared_ptr<confirmRequest>& req);

    // Window teardown: answers a waiting question no and refuses later ones.
    void answerPendingConfirmNo();
    // Window teardown: a running refresh gives up.
    void abandonRefresh() { refreshStop = true; }
    bool actionsRunning() { return workers.running(); }
    void waitForActions() { workers.waitIdle(); }
    void waitForRefreshes() { refreshes.waitIdle(); }

    // ---- Worker side: what a worker thread may call.

    void postResult(workResult r);
    void postBackupResult(workResult r);
    // A question with its caption, and the plan's list for the status box.
    bool requestConfirmation(const std::string& question, const std::string& caption, const std::string& preview,
                             const QuestionParts* parts = nullptr);
    // The same, asked as a task dialog.
    bool requestQuestion(const QuestionParts& parts, const std::string& preview);
    // Set at close: a refresh only reads, so it stops within a hashed chunk
    // instead of keeping the program (and its program-wide lock) alive.
    const StopFlag* refreshStopFlag() const { return &refreshStop; }

private:
    // Starts a detached worker, counted in count, that the program waits for
    // before it ends. When no thread can be made, the failure is delivered
    // like a worker's result so the window does not wait for a result that
    // never comes.
    template <class Work>
    void spawn(Action kind, void (WorkerHub::*deliver)(workResult), Work work, WorkerCount& count) {
        count.begin();
        try {
            std::thread([this, kind, work = std::move(work), deliver, &count]() mutable {
                (this->*deliver)(resultOf(kind, work));
                count.end();
            }).detach();
        } catch (const std::exception& e) {
            count.end();
            (this->*deliver)(panicResult(kind, e.what()));
        }
    }

    // The work's result; a fault that escapes it (in what the worker does
    // before or after the action's own boundary) comes back as the fault
    // result the action would give, never ending the program.
    template <class Work>
    static workResult resultOf(Action kind, Work& work) {
        try {
            return work();
        } catch (const std::exception& e) {
            return panicResult(kind, e.what());
        } catch (...) {
            return panicResult(kind, "unknown exception");
        }
    }

    HWND mainWindow = nullptr;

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
    // Backup list refreshes only read: at close they are told to stop.
    WorkerCount refreshes;
    StopFlag refreshStop{false};
};

}  // namespace d2r::ui
