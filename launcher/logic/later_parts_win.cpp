// Controller steps that the download road, the pages, the assistant link, the client link and
// the tray are still to fill in. Each logs that it is not built yet and takes the road that lets
// a run end cleanly.
#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "launcher/logic/logic.h"

namespace {

const int kFatalState = 10;

} // namespace

void CLogic::OnBtnClicked(int id)
{
    // The uninstall page's button of the temporary uninstaller.
    if (id == 12399 && m_runMode == rmUninstaller && m_rc != rcUninstall) {
        StartUninstall();
        return;
    }
    Log(L"OnBtnClicked " + std::to_wstring(id) + L": page flow not built yet");
    // The caption's close button (also Esc and Alt+F4) ends the launcher.
    if (id == 12345 || id == 12346)
        Finish();
}

void CLogic::OnCBNSelChange(int id)
{
    Log(L"OnCBNSelChange " + std::to_wstring(id) + L": page flow not built yet");
}

void CLogic::ShowMessage(const std::wstring& text, int state, int buttons, bool)
{
    wchar_t line[96];
    swprintf(line, 96, L"message page (state %d, buttons %d): not built yet: ", state, buttons);
    Log(line, false);
    Log(text);
    // The fatal message's OK ends the launcher.
    if (state == kFatalState)
        Finish();
}

void CLogic::ShowMessageString(int stringNumber, int state, int buttons, bool errorList)
{
    std::wstring text = GetLangString(stringNumber);
    if (text.empty())
        text = L"language string " + std::to_wstring(stringNumber);
    ShowMessage(text, state, buttons, errorList);
}

void CLogic::EnableInstallControls()
{
}

void CLogic::SetInstallFolder(const std::wstring& folder)
{
    m_strInstallFolder = folder;
}

void CLogic::UpdateProgress(int)
{
}

void CLogic::ShowResultPage(bool success)
{
    Log(success ? L"result page (success): pages not built yet"
                : L"result page (failure): pages not built yet");
}
