// Controller steps still to fill in. Each takes the road that lets a run end cleanly.
#include "launcher/logic/logic.h"

void CLogic::UpdateProgress(int)
{
}
