/*
 * Passes results and yes/no questions between worker threads and the window thread. Each slot is
 * filled under uiLock before its message is posted, so the handler finds it ready. A question also
 * blocks its worker until a reply arrives or closing refuses it.
 */
#include "ui/worker_hub.h"

namespace d2r::ui {

bool WorkerHub::beginRefresh() {
    std::lock_guard<std::mutex> l(uiLock);
    if (refreshRunning) {
        refreshAgain = true;
        return false;
    }
    refreshRunning = true;
    return true;
}

workResult WorkerHub::takeResult() {
    std::lock_guard<std::mutex> l(uiLock);
    // A copy: the slot keeps its result until the next postResult overwrites it.
    return pendingResult;
}

WorkerHub::RefreshEnd WorkerHub::endRefresh() {
    RefreshEnd end;
    {
        std::lock_guard<std::mutex> l(uiLock);
        end.result = pendingBackupResult;
        refreshRunning = false;
        // Three requests during one run still lead to a single further run, and to none once
        // closing is set.
        end.again = refreshAgain && !closing;
        refreshAgain = false;
    }
    return end;
}

std::shared_ptr<confirmRequest> WorkerHub::openQuestion() {
    std::lock_guard<std::mutex> l(uiLock);
    return pendingConfirm;
}

void WorkerHub::questionAnswered(const std::shared_ptr<confirmRequest>& req) {
    std::lock_guard<std::mutex> l(uiLock);
    // The comparison keeps a late answer to an old question from removing a newer one.
    if (pendingConfirm == req) pendingConfirm.reset();
}

void WorkerHub::answerPendingConfirmNo() {
    std::shared_ptr<confirmRequest> req;
    {
        std::lock_guard<std::mutex> l(uiLock);
        // Set under the lock that requestConfirmation checks it with: a question is either already
        // in the slot and answered below, or refused there, so no worker is left waiting.
        closing = true;
        req = std::move(pendingConfirm);
        pendingConfirm.reset();
    }
    if (req) req->response.tryPut(false);
}

void WorkerHub::postResult(workResult r) {
    {
        std::lock_guard<std::mutex> l(uiLock);
        pendingResult = std::move(r);
    }
    PostMessageW(mainWindow, msgWorkResult, 0, 0);
}

void WorkerHub::postBackupResult(workResult r) {
    {
        std::lock_guard<std::mutex> l(uiLock);
        pendingBackupResult = std::move(r);
    }
    PostMessageW(mainWindow, msgBackupResult, 0, 0);
}

bool WorkerHub::requestQuestion(const QuestionParts& parts, const std::string& preview) {
    return requestConfirmation(parts.mainText, parts.caption, preview, &parts);
}

bool WorkerHub::requestConfirmation(const std::string& question, const std::string& caption,
                                    const std::string& preview, const QuestionParts* parts) {
    auto req = std::make_shared<confirmRequest>();
    req->text = question;
    req->caption = caption;
    req->preview = preview;
    if (parts) req->parts = *parts;
    {
        std::lock_guard<std::mutex> l(uiLock);
        if (closing) return false;
        pendingConfirm = req;
    }
    // Without the message nobody would look into the slot, so the question is withdrawn and counts
    // as no.
    if (!PostMessageW(mainWindow, msgConfirmRequest, 0, 0)) {
        std::lock_guard<std::mutex> l(uiLock);
        if (pendingConfirm == req) pendingConfirm.reset();
        return false;
    }
    // Waits with uiLock released, since the window thread needs it to fetch the question.
    return req->response.take();
}

}  // namespace d2r::ui
