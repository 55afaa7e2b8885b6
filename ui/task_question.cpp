/*
 * Puts planned file changes into words and asks a yes-or-no question. changeSummary gives the
 * counts and a line for each shared file that changes, while changeList gives every file it is
 * handed with the changes inside it; both only build text. askQuestion shows its parts in a task
 * dialog with the long list folded away, and turns to a plain message box when the dialog is not
 * available or fails. Only IDYES counts as yes, so cancelling the dialog is a no.
 */
#include "ui/task_question.h"

#include <commctrl.h>

#include "base/paths.h"
#include "installer/contract.h"
#include "platform/wide.h"
#include "ui/controls.h"

namespace d2r::ui {

namespace {

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Shared with the game or another mod: files whose other content this mod
// keeps, member by member.
bool sharedFile(const PlannedFile& f) {
    // The second test matches the start of any path component after the first and is
    // case-sensitive: "a/pauselayouthd.json" counts as shared, "a/mypauselayout.json" does not.
    return f.rel == rel::kHudPanel || f.rel.find("/pauselayout") != std::string::npos;
}

std::string joined(const std::vector<std::string>& lines, const char* sep) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : sep) + l;
    return out;
}

}  // namespace

std::string changeSummary(const std::vector<PlannedFile>& files) {
    size_t made = 0, changed = 0, removed = 0;
    for (const auto& f : files) {
        if (f.change == FileChange::New) ++made;
        if (f.change == FileChange::Changed) ++changed;
        if (f.change == FileChange::Removed) ++removed;
    }
    std::string out = "새 파일 " + std::to_string(made) + "개, 바뀌는 파일 " + std::to_string(changed) +
                      "개, 지우는 파일 " + std::to_string(removed) + "개";
    for (const auto& f : files) {
        // Files of this mod alone appear only in the counts. A shared file gets its own line, with
        // its inner changes joined by "; " or, when none are listed, just the label of its change.
        if (!sharedFile(f) || f.change == FileChange::Same) continue;
        const char* whose = f.change == FileChange::New ? " (게임의 파일, 새로 만듦)" : " (다른 모드의 파일)";
        // Appended piece by piece: "text" + string trips a false -Wrestrict in GCC 12.
        out += "\n";
        out += paths::baseName(f.rel);
        out += whose;
        out += ": ";
        out += f.inside.empty() ? std::string(fileChangeLabel(f.change)) : joined(f.inside, "; ");
    }
    return out;
}

// Files that stay the same are listed too, under their own label; nothing is filtered here.
std::string changeList(const std::vector<PlannedFile>& files) {
    std::string out;
    for (const auto& f : files) {
        if (!out.empty()) out += "\n";
        out += "[";
        out += fileChangeLabel(f.change);
        out += "] ";
        out += f.rel;
        for (const auto& line : f.inside) {
            out += "\n    - ";
            out += line;
        }
    }
    return out;
}

bool askQuestion(HWND owner, const QuestionParts& q) {
    // Loaded by name: the manifest's activation context gives version 6, the
    // one that has task dialogs; without it, the message box.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    auto taskDialog =
        comctl ? reinterpret_cast<TaskDialogIndirectFn>(
                         reinterpret_cast<void (*)()>(GetProcAddress(comctl, "TaskDialogIndirect"))) : nullptr;
    if (!taskDialog) {
        if (comctl) FreeLibrary(comctl);
        // The message box has no room for the folded list or the button verbs, so only the main
        // text and the content carry over.
        std::string text = q.mainText;
        if (!q.content.empty()) text += "\n\n" + q.content;
        return msgbox(owner, text, q.caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // The config below stores bare pointers, so these strings need names that live until the
    // dialog returns.
    auto caption = wide(q.caption), main = wide(q.mainText), content = wide(q.content), expanded = wide(q.expanded);
    auto yes = wide(q.yesVerb), no = wide(q.noVerb);
    auto more = wide("바뀌는 파일 모두 보기"), less = wide("목록 접기");
    const TASKDIALOG_BUTTON buttons[] = {{IDYES, wptr(yes)}, {IDNO, wptr(no)}};
    TASKDIALOGCONFIG c{};
    c.cbSize = sizeof(c);
    c.hwndParent = owner;
    // The list opens below the buttons, so a long one never pushes them off the screen.
    c.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW | TDF_EXPAND_FOOTER_AREA;
    c.pszWindowTitle = wptr(caption);
    c.pszMainIcon = TD_INFORMATION_ICON;
    c.pszMainInstruction = wptr(main);
    if (!q.content.empty()) c.pszContent = wptr(content);
    if (!q.expanded.empty()) {
        c.pszExpandedInformation = wptr(expanded);
        c.pszExpandedControlText = wptr(less);
        c.pszCollapsedControlText = wptr(more);
    }
    c.cButtons = 2;
    c.pButtons = buttons;
    c.nDefaultButton = IDYES;  // as the message box it replaces
    int pressed = 0;
    HRESULT hr = taskDialog(&c, &pressed, nullptr, nullptr);
    // Freed only after the call, since taskDialog points into this library.
    FreeLibrary(comctl);
    if (FAILED(hr)) {
        std::string text = q.mainText;
        if (!q.content.empty()) text += "\n\n" + q.content;
        return msgbox(owner, text, q.caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    return pressed == IDYES;
}

}  // namespace d2r::ui
