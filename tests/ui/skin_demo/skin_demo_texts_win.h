#pragma once

class CDialog;

// Fills the shown wizard with the texts the launcher's controller puts into it after the window is
// made: the fixed texts of every control by control id, the single-page skin's own ones, and
// for each page the content it has when it first appears (install folder, progress texts, the
// terms text, a message, the uninstall result). With details, the single-page main page shows
// its details as the details switch shows them (in the size variant with room for them). The
// current language must be loaded.
void FillControllerTexts(CDialog& dialog, bool singlePage, bool details = false);
