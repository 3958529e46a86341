// The download page's progress: the text under the bar, the bar and the tray tooltip.
#include "foundation/wide_text_win.h"
#include "launcher/download/download_rules.h"
#include "launcher/download/failure_texts.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "ui/controls/progress_win.h"

namespace {

} // namespace

void CLogic::SetProgressBar(int id, double percent)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (auto* bar = dynamic_cast<CSkinProgress*>(m_dialog.FindControl(id))) {
        if (IsWindowVisible(bar->m_hWnd))
            bar->SetPercent(static_cast<int>(percent));
    }
}

void CLogic::SetCustomAddressEditText(const std::wstring& text)
{
    SetControlTextDirect(12422, text);
}

void CLogic::UpdateDownloadProgress(int64_t unpackedBytes)
{
    if (unpackedBytes > 0)
        m_lastUnpackedBytes = unpackedBytes;
    ProgressInput input;
    input.totalBytes = g_downloadTotalBytes;
    input.receivedBytes = g_downloadReceivedBytes;
    input.unpackedBytes = m_lastUnpackedBytes;
    input.unpackTotal = m_unpackTotalBytes;
    input.launcherUpdate = m_bLauncherUpdate;
    const ProgressView view = ComputeDownloadProgress(input);
    m_lastProgressKb = static_cast<int>(m_lastUnpackedBytes >> 10);
    const int textId = m_bSinglePageMode ? kSingleProgressText : kDownloadText;
    if (view.unpackPhase && !m_bTray) {
        SetControlTextDirect(
            textId, Wide(WithPercentSign(FillNumbers(Utf16(GetLangString(16)), {view.percent}))));
    } else {
        m_strTrayTooltip = Wide(FillNumbers(Utf16(GetLangString(8)), {view.percent}));
        SetTrayIconTooltip();
        SetControlTextDirect(
            textId, Wide(FillNumbers(Utf16(GetLangString(4)), {view.receivedKb, view.totalKb})));
    }
    SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kDownloadBar, view.percent);
}

void CLogic::UpdateKBProgress(int received, int total)
{
    const int textId = m_bSinglePageMode ? kSingleProgressText : kDownloadText;
    const double receivedKb = received / 1024.0;
    if (total < 0) {
        SetControlTextDirect(textId, Wide(FillNumbers(Utf16(GetLangString(5)), {receivedKb})));
        SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kDownloadBar,
                       received * 100.0 / 1024000);
        return;
    }
    SetControlTextDirect(textId,
                         Wide(FillNumbers(Utf16(GetLangString(4)), {receivedKb, total / 1024.0})));
    SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kDownloadBar,
                   total == 0 ? 100 : received * 100.0 / total);
}

void CLogic::UpdateAssistantProgress(int percent)
{
    // The assistant and the uninstaller report 0 to 100; anything else is cut to that range.
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    SetControlTextDirect(m_bSinglePageMode ? kSingleProgressText : kAssistantProgressText,
                         Wide(WithPercentSign(FillNumbers(Utf16(GetLangString(17)),
                                                          {static_cast<double>(percent)}))));
    SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kAssistantBar, percent);
}
