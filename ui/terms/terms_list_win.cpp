/*
 * Feeds the formatter's lines into a list view, one item per line, and logs the reason when the
 * text was cut, even with logLines off.
 */
#include "ui/terms/terms_list_win.h"

#include <commctrl.h>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "ui/terms/terms_formatter.h"

namespace {

class ListViewLineSink : public ITermsLineSink {
public:
    explicit ListViewLineSink(HWND listView) : m_listView(listView) {}

    void InsertLine(int32_t position, const std::u16string& line) override
    {
        // The item needs a writable, terminated buffer. Copying unit by unit is enough because
        // wchar_t has 16 bits on Windows.
        std::wstring text(line.begin(), line.end());
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = position;
        item.iSubItem = 0;
        item.pszText = &text[0];
        SendMessageW(m_listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }

private:
    HWND m_listView;
};

} // namespace

TermsCut FormatHtmlToList(HWND listView, const std::string& text, int width, bool logLines)
{
    ListViewLineSink sink(listView);
    const TermsCut cut = FormatHtmlToLines(sink, text, width, logLines ? g_pLog : nullptr);
    if (cut != TermsCut::None && g_pLog != nullptr)
        g_pLog->Write(TermsCutText(cut).c_str(), true);
    return cut;
}
