// The download page's progress: the text under the bar, the bar and the tray tooltip. The texts
// are kept as parts, so a language change renders them again in the new language.
#include "foundation/wide_text_win.h"
#include "launcher/download/download_rules.h"
#include "launcher/download/failure_texts.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "ui/controls/progress_win.h"

namespace {

// Language strings of the progress texts.
const int kDownloadedOfString = 4; // received and total kilobytes
const int kDownloadedString = 5; // received kilobytes, the total not known
const int kTrayTooltipString = 8; // the percentage
const int kUnpackingString = 16; // the percentage, then "%"
const int kAssistantString = 17; // the percentage, then "%"

TextPart Kilobytes(double kilobytes)
{
    return TextPart::Float(static_cast<float>(kilobytes));
}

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
        SetControlTextParts(textId, TextPart::LangString(kUnpackingString),
                            TextPart::Number(static_cast<int32_t>(view.percent)),
                            TextPart::Literal(u"%"));
    } else {
        m_strTrayTooltip =
            Wide(FillNumbers(Utf16(GetLangString(kTrayTooltipString)), {view.percent}));
        SetTrayIconTooltip();
        SetControlTextParts(textId, TextPart::LangString(kDownloadedOfString),
                            Kilobytes(view.receivedKb), Kilobytes(view.totalKb));
    }
    SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kDownloadBar, view.percent);
}

void CLogic::UpdateKBProgress(int received, int total)
{
    const int textId = m_bSinglePageMode ? kSingleProgressText : kDownloadText;
    const double receivedKb = received / 1024.0;
    if (total < 0) {
        SetControlTextParts(textId, TextPart::LangString(kDownloadedString), Kilobytes(receivedKb));
        SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kDownloadBar,
                       received * 100.0 / 1024000);
        return;
    }
    SetControlTextParts(textId, TextPart::LangString(kDownloadedOfString), Kilobytes(receivedKb),
                        Kilobytes(total / 1024.0));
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
    SetControlTextParts(m_bSinglePageMode ? kSingleProgressText : kAssistantProgressText,
                        TextPart::LangString(kAssistantString), TextPart::Number(percent),
                        TextPart::Literal(u"%"));
    SetProgressBar(m_bSinglePageMode ? kSingleProgressBar : kAssistantBar, percent);
}
