#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Control ids: the skin names each control's role with its `func` attribute; the window id of the
// control and the controller's vocabulary come from this one table.

const int32_t kFirstControlId = 12345;
const int32_t kLastControlId = 12442;
const int32_t kIdCaptionClose = 12345;

struct ControlIdEntry {
    int32_t id;
    const char* func;
    // The text the controller logs for a click on this id; null when it logs none of its own.
    const char* logName;
};

// The id of a `func` name (exact, case-sensitive, whole string); -1 for an empty or unknown name.
int32_t FuncNameToId(const std::string& name);
// The log name of an id, or null.
const char* ControlIdLogName(int32_t id);
// The whole table in id order.
const ControlIdEntry* ControlIdTable(size_t& count);
