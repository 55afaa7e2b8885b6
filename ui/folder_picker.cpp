/*
 * Runs the shell's file-open dialog in folder mode and turns its outcome into a Result. COM is
 * started first, then the dialog is created, set up and shown modally. The chosen item is read and
 * its path converted only after Show has succeeded. A failure to create, show or read ends the
 * call with an error text.
 */
#include "ui/folder_picker.h"

#include <shobjidl.h>

#include <cstdio>

#include "platform/fs.h"
#include "platform/scoped_win.h"
#include "platform/wide.h"

namespace d2r::ui {

namespace {

std::string hexCode(const char* format, HRESULT hr) {
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(hr));
    return buf;
}

// FOS_FORCEFILESYSTEM keeps out shell items without a file-system path, for which
// SIGDN_FILESYSPATH below would fail.
constexpr FILEOPENDIALOGOPTIONS kFolderOptions = FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
constexpr size_t kMaxPathUnits = 0x8000;

}  // namespace

Result<std::string> PickFolder(HWND owner, const std::string& title, const std::string& startDir) {
    // Declaration order is the order of taking; scope exit releases in reverse.
    ComInit com;
    ComPtr<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  dialog.outVoid());
    if (FAILED(hr) || !dialog.get()) return makeError(hexCode("IFileOpenDialog 생성 실패: 0x%X", hr));

    // The settings below only lose themselves when they fail; the dialog still opens.
    FILEOPENDIALOGOPTIONS options = 0;
    // Our flags are added to those already set; passing kFolderOptions alone would clear the
    // dialog's defaults.
    if (SUCCEEDED(dialog->GetOptions(&options))) dialog->SetOptions(options | kFolderOptions);
    if (!title.empty()) dialog->SetTitle(wptr(wide(title)));
    if (!startDir.empty() && fs::isDir(startDir)) {
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(wptr(wide(startDir)), nullptr, IID_IShellItem,
                                                  folder.outVoid())) &&
            folder.get()) {
            dialog->SetFolder(folder.get());
        }
    }

    hr = dialog->Show(owner);
    // A cancel arrives as a failed HRESULT, so it is tested before FAILED, or it would be shown as
    // an error.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::string();
    if (FAILED(hr)) return makeError(hexCode("폴더 선택 실패: 0x%X", hr));

    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || !item.get()) return makeError("선택 결과를 읽지 못했습니다");
    TaskText name;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.out())) || !name.get()) {
        return makeError("선택 경로 변환 실패");
    }
    // Counts units up to the terminator, at most kMaxPathUnits: "C:\Mods" gives 7.
    size_t n = 0;
    while (n < kMaxPathUnits && name.get()[n] != L'\0') ++n;
    return narrow(std::wstring_view(name.get(), n));
}

}  // namespace d2r::ui
