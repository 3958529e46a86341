#include "launcher/logic.h"

// Controller steps that succeed without doing anything yet: the entry point already starts,
// logs, parses every switch and ends cleanly with them.

CLogic::CLogic() = default;

CLogic::~CLogic() = default;

bool CLogic::preinit()
{
    return true;
}

bool CLogic::init(int, std::wstring)
{
    return true;
}

bool CLogic::run()
{
    return true;
}

void CLogic::uninit() {}

bool WriteCrcFile()
{
    return false;
}
