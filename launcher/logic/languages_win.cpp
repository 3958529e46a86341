// The controller's side of the wizard languages; the language tables do the work.
#include "launcher/logic/logic.h"
#include "foundation/text_convert_win.h"
#include "ui/lang/lang_registry_win.h"
#include "ui/lang/launcher_lang_table.h"

bool CLogic::LoadLanguages()
{
    FreeLanguageTable();
    return ::LoadLanguages(m_configDoc.RootElement(), m_languages, m_pLog);
}

bool CLogic::InitLanguage()
{
    if (!::InitLanguage(m_languages, Utf8ToWide(m_strRegPath), m_runMode == rmInstall,
                        m_runMode == rmDownload))
        return false;
    m_downloader.SetLanguageCode(m_languages.currentCode);
    return true;
}

void CLogic::SaveLanguage()
{
    ::SaveLanguage(m_languages, Utf8ToWide(m_strRegPath), m_runMode == rmDownload);
}

void CLogic::OnLanguageSelected(int index)
{
    int32_t fontSlot = 0;
    if (SelectLanguageEntry(m_languages, index, fontSlot))
        m_downloader.SetLanguageCode(m_languages.currentCode);
}

std::wstring CLogic::GetLangString(int number) const
{
    return ::GetLangString(number);
}
