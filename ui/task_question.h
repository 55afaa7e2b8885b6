// The window's yes/no questions before a change: a task dialog with verbs on
// its buttons, what changes counted and each shared file named, and the whole
// change list under an expander. Where comctl32 offers no TaskDialogIndirect,
// the same text in a message box.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "installer/plan/preview.h"

namespace d2r::ui {

struct QuestionParts {
    std::string caption;
    std::string mainText;  // the question itself, as the message box asked it
    std::string content;   // the counts and the shared files; may be empty
    std::string expanded;  // the whole change list; may be empty
    std::string yesVerb;   // "설치", "제거", "복구"
    std::string noVerb = "취소";
};

// The counts and shared-file lines of a plan's change list: how many files
// are new, changed and removed, then one line per file shared with the game
// or another mod saying what happens to it.
std::string changeSummary(const std::vector<PlannedFile>& files);

// The whole list, one line per file, for the expander.
std::string changeList(const std::vector<PlannedFile>& files);

// True when the player chose the yes verb. The task dialog's buttons carry
// IDYES and IDNO, as the message box's do.
bool askQuestion(HWND owner, const QuestionParts& q);

}  // namespace d2r::ui
