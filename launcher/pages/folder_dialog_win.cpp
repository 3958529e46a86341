// Install folder choice: the default folder, the system's folder dialog with its edit box.
#include "launcher/pages/folder_dialog_win.h"

#include <shlobj.h>

#include <vector>

#include "foundation/file_system_win.h"
#include "foundation/install_dirs_win.h"
#include "foundation/shortcuts_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/folder_choice.h"
#include "launcher/pages/wizard_pages.h"

namespace {

const DWORD kEditStyle = 0x50800080; // child, visible, border, automatic horizontal scroll
const int kEditLimit = 260;
const int kTreeWidth = 290;
const int kTreeHeight = 170;
const int kEditHeight = 18;
const int kTreeRaise = 20;
const int kFolderTitleString = 24;
const int kEmptyFolderString = 93;

std::wstring WindowText(HWND window)
{
    int length = ::GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    int copied = ::GetWindowTextW(window, buffer.data(), length + 1);
    return std::wstring(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

std::wstring ProgramFilesFolder()
{
    std::wstring folder;
    if (GetSpecialFolderPath(CSIDL_PROGRAM_FILES, folder) && !folder.empty())
        return folder;
    wchar_t value[MAX_PATH + 1] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                        KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::wstring();
    DWORD type = 0;
    LONG status = ::RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type,
                                     reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    return std::wstring(value, wcsnlen(value, size / sizeof(wchar_t)));
}

struct BrowseRecord {
    std::wstring treeFolder; // the folder the tree opens at
    CEditInstaller* edit = nullptr;
};

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data)
{
    BrowseRecord* record = reinterpret_cast<BrowseRecord*>(data);
    if (message == BFFM_INITIALIZED) {
        record->edit->Create(dialog);
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                       reinterpret_cast<LPARAM>(record->treeFolder.c_str()));
        record->edit->ShowStartText();
    } else if (message == BFFM_SELCHANGED && record->edit->m_hWnd != nullptr) {
        wchar_t path[MAX_PATH + 1] = {};
        if (::SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(lParam), path))
            record->edit->OnSelChanged(std::wstring(path, wcsnlen(path, MAX_PATH)));
    }
    return 0;
}

} // namespace

void CEditInstaller::Create(HWND browseDialog)
{
    if (m_hWnd != nullptr) {
        ShowStartText();
        return;
    }
    RECT empty = {0, 0, 0, 0};
    if (CWindowImpl::Create(L"EDIT", browseDialog, empty, L"", kEditStyle, 0, 0) == nullptr)
        return;
    ::SendMessageW(m_hWnd, EM_LIMITTEXT, kEditLimit, 0);
    if (HWND tree = ::FindWindowExW(browseDialog, nullptr, L"SysTreeView32", nullptr)) {
        RECT treeRect;
        ::GetWindowRect(tree, &treeRect);
        POINT offset = {treeRect.left, treeRect.top};
        ::ScreenToClient(browseDialog, &offset);
        ::MoveWindow(tree, offset.x, offset.y - kTreeRaise, kTreeWidth, kTreeHeight, TRUE);
        ::SetWindowPos(m_hWnd, HWND_BOTTOM, offset.x, offset.y + kTreeHeight, kTreeWidth,
                       kEditHeight, SWP_SHOWWINDOW);
    }
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
                   TRUE);
    ShowStartText();
}

void CEditInstaller::ShowStartText()
{
    if (m_hWnd != nullptr)
        ::SetWindowTextW(m_hWnd, m_startText.c_str());
}

void CEditInstaller::OnSelChanged(const std::wstring& path)
{
    std::u16string text =
        EditTextForSelection(Utf16(path), Utf16(m_keptFolder), Utf16(m_productFolder));
    if (m_hWnd != nullptr)
        ::SetWindowTextW(m_hWnd, Wide(text).c_str());
}

bool CEditInstaller::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM, LPARAM, LRESULT&)
{
    // The text stays readable after the dialog has closed.
    if (message == WM_DESTROY)
        m_text = WindowText(hWnd);
    return false;
}

bool CLogic::SetInstallFolder(const std::wstring& folder)
{
    int display = m_bSinglePageMode ? kSingleFolder : kFolderText;
    std::wstring shown;
    if (!folder.empty()) {
        m_strInstallFolder = folder;
    } else if (m_strInstallFolder.empty()) {
        DefaultFolderInput input;
        input.runMode = m_runMode;
        input.fullName = Utf16(m_strFullNameW);
        input.moduleDirectory = Utf16(GetModuleDirectory());
        if (m_runMode == rmInstall) {
            input.registeredFirst = Utf16(m_installDirs.GetFirst());
            if (input.registeredFirst.size() < 4) {
                CInstallDirs machine;
                if (machine.Open(Utf8ToWide(m_strRegPath), HKEY_LOCAL_MACHINE)) {
                    machine.Read();
                    input.machineFirst = Utf16(machine.GetFirst());
                }
                if (input.machineFirst.size() < 4)
                    input.programFiles = Utf16(ProgramFilesFolder());
            }
        }
        std::u16string chosen;
        if (!ChooseDefaultInstallFolder(input, chosen))
            return false;
        m_strInstallFolder = Wide(chosen);
    } else {
        m_checker.SetInstallFolder(Utf16(m_strInstallFolder));
        return true;
    }
    std::u16string text = DisplayedFolder(Utf16(m_strInstallFolder), Utf16(m_strTypedFolder));
    m_dialog.SetItemText(display, Wide(text));
    // The check compares with the folder the files go to.
    m_checker.SetInstallFolder(Utf16(m_strInstallFolder));
    return true;
}

void CLogic::ChangeInstallFolder()
{
    std::wstring title = GetLangString(kFolderTitleString);
    // An install folder that exists opens the tree at itself, and selecting it again keeps it.
    // One still to be made (a first install) opens the tree at its nearest existing parent,
    // while the box still shows the install folder; selecting that parent, as any other folder,
    // gives the parent and the product's folder name, never the parent alone.
    BrowseRecord record;
    record.treeFolder = m_strInstallFolder;
    const bool exists = IsDirectory(m_strInstallFolder);
    if (!exists)
        FindExistingParent(record.treeFolder);
    CEditInstaller edit(m_strInstallFolder, exists ? m_strInstallFolder : std::wstring(),
                        m_strFullNameW);
    record.edit = &edit;

    wchar_t displayName[MAX_PATH + 1] = {};
    BROWSEINFOW info = {};
    info.hwndOwner = DialogWindow() ? DialogWindow() : ::GetActiveWindow();
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(&record);
    // The shell's dialog wants COM on this thread.
    HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    LPITEMIDLIST result = ::SHBrowseForFolderW(&info);
    if (SUCCEEDED(com))
        ::CoUninitialize();
    if (result == nullptr)
        return;
    wchar_t path[MAX_PATH + 1] = {};
    bool hasPath = ::SHGetPathFromIDListW(result, path) != FALSE;
    ::CoTaskMemFree(result);
    if (!hasPath)
        return;

    std::u16string typed = Utf16(edit.Text());
    if (!NormalizeTypedFolder(typed)) {
        ShowMessageString(kEmptyFolderString, msInfo, mbOk, false);
        return;
    }
    m_strTypedFolder = Wide(typed);
    int display = m_bSinglePageMode ? kSingleFolder : kFolderText;
    m_dialog.SetItemText(display, m_strTypedFolder);
}
