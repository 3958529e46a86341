#pragma once

#include <string>

class CDialog;
class CSkinComboBox;

// What skin_demo does for the list controls in place of the controller: the UI language with its
// string tables, the texts of the page's text controls, the terms and message lists, and the
// language combo box; and the list actions.

// Loads the demo's string tables (lang\en.lng, lang\de.lng of the archive) and makes code
// current, so images are looked up with its prefix. False when a table cannot be loaded.
bool LoadDemoLanguage(const std::string& code);
// Fills the current page's texts, lists and combo box from the current language.
void FillDemoTexts(CDialog& dialog);
// Fills a language combo box with the demo languages and selects the current one.
void FillDemoLanguageCombo(CSkinComboBox& combo);
// scrollmid:FUNC  drags the list's scroll bar thumb to the middle of its track
// select:FUNC:N   clicks the N-th shown row of the list
// drop:FUNC       presses the combo box and opens its list
// Returns false for another verb or a control of another kind.
bool RunListAction(CDialog& dialog, const std::string& verb, const std::string& rest);
