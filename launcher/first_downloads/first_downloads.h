#pragma once
// The first request of a run and the terms text. No Windows calls.
#include <cstddef>
#include <string>

#include "launcher/startup/run_mode.h"

// The operating-system update package's file name, in the assistant's folder of the run.
constexpr const wchar_t* kOsUpdatePackageName = L"KB2999226.msu";

enum class FirstRequest { KB, License, UpdateXml };
FirstRequest ChooseFirstRequest(bool ucrtPresent, RunMode mode, bool singlePageMode);

// The terms text of a licence answer: the text of the LICENSE element directly under the root
// (any root name), entities decoded, "<br/>" made a line feed and then "&nbsp;" a blank. False
// for a body that does not parse or has no non-empty text there.
bool ExtractLicenseText(const char* body, size_t size, std::string& text);
