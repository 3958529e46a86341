#pragma once
// The messages the unpacker posts to the launcher dialog (eWindowsMessage_UnpackFinished and
// eWindowsMessage_UnpackProgress) are in the one table of the dialog's window messages.
#include "wire/window_messages.h"
