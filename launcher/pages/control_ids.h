#pragma once

// The wizard's controls that the controller's files name, by their dialog item ids (the skins
// give each control's function name; the window's side maps the names to these ids).
#include <cstdint>

// Single-page skin: the main page.
const int32_t kSingleCancelUpdate = 12351;
const int32_t kSingleCancel = 12352;
const int32_t kSingleBrowse = 12353;
const int32_t kSingleInstall = 12354;
const int32_t kTermsCheckBox = 12355;
const int32_t kSingleDetails = 12356;
const int32_t kTermsButton = 12362;
const int32_t kSingleProgressBar = 12363;
const int32_t kSingleProgressText = 12364;
const int32_t kSingleFolder = 12365;
const int32_t kSingleWait = 12367;

// Language choice: the combo box and up to eight language buttons.
const int32_t kLanguageCombo = 12370;
const int32_t kFirstLanguageButton = 12371;
const int32_t kLastLanguageButton = 12378;
const int32_t kLanguageButtonCount = kLastLanguageButton - kFirstLanguageButton + 1;

// Extra applications page.
const int32_t kExtAppsBack = 12383;
const int32_t kExtAppHelp = 12386;
const int32_t kExtAppCheckBox = 12389;

// Multi-page skin.
const int32_t kFirstPageCancel = 12395;
const int32_t kLaunchButton = 12398;
const int32_t kTermsList = 12407;
const int32_t kResultList = 12408;
const int32_t kFolderText = 12409;
const int32_t kDownloadText = 12410;
const int32_t kAssistantProgressText = 12411;
const int32_t kDownloadBar = 12412;
const int32_t kAssistantBar = 12413;
const int32_t kFirstPageInfo = 12416;
const int32_t kAssistantHeadline = 12433;
const int32_t kFirstPageText = 12435;

// The message page.
const int32_t kMessageList = 12404;
const int32_t kErrorList = 12405;
const int32_t kErrorSprite = 12406;
const int32_t kYes = 12417;
const int32_t kNo = 12418;
const int32_t kOk = 12419;
const int32_t kRetry = 12420;
const int32_t kCancel = 12421;
const int32_t kMessageEdit = 12422;
const int32_t kMessageLink = 12423;
const int32_t kMessageEditLabel = 12424;

// The uninstall page: the folder that is to be removed.
const int32_t kUninstallFolderText = 12442;
