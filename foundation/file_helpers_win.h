#pragma once

// The file, path, string, date and process helpers in one include.
#include "foundation/date_time_win.h"
#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/process_kill_win.h"
#include "foundation/text_convert_win.h"
