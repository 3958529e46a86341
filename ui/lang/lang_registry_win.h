#pragma once

#include <string>

#include "ui/lang/language_list.h"

// The saved language: value "Language" (REG_SZ) of HKEY_CURRENT_USER\<regPath>\Language.

// Value of the LANGUAGE placeholder resource (type "LANGUAGE", id 135); empty when missing.
std::string ReadLanguageResource();
// The saved code (REG_SZ or REG_EXPAND_SZ, at most 50 characters); empty when there is none.
// Outside download mode the key is created when missing; in download mode it is only opened,
// so that mode leaves nothing behind in the registry.
std::string ReadSavedLanguage(const std::wstring& regPath, bool downloadMode);
// Writes code as the saved language; never in download mode. Failures are silent.
void WriteSavedLanguage(const std::wstring& regPath, const std::string& code, bool downloadMode);
// The system's ISO 639 language name ("en", "de").
std::string SystemLanguageName();

// Chooses and applies the starting language (resource, saved choice, system language, else the
// first configured one) and saves it outside download mode. False when the chosen language is
// not loaded.
//   CLogic::InitLanguage() { return ::InitLanguage(m_languages, m_regPath,
//                                    m_runMode == rmInstall, m_runMode == rmDownload); }
bool InitLanguage(LanguageList& list, const std::wstring& regPath, bool installMode,
                  bool downloadMode);
//   CLogic::SaveLanguage() { ::SaveLanguage(m_languages, m_regPath, m_runMode == rmDownload); }
void SaveLanguage(const LanguageList& list, const std::wstring& regPath, bool downloadMode);
