#pragma once
// Pure rules of the uninstaller: progress values and pacing, shortcut name suffixes.
#include <cstdint>
#include <string>

// 1..99 while files go: (deleted x 100 / total) x 99 / 100 + 1, integer steps; 0 when total <= 0.
int32_t UninstallPercent(int64_t deleted, int64_t total);

// A progress message is skipped when one was posted no more than 55 ms ago, unless it is 0 or
// 100. lastTick 0 means none was posted yet.
bool ShouldPostProgress(uint32_t now, uint32_t lastTick, int32_t percent);

// The part of an installation's shortcut name that a second installation adds to every name:
// " Portable", " (n)" or both, as the shortcut names are made; empty for the first one.
std::u16string ShortcutNameSuffix(const std::u16string& shortcutName,
                                  const std::u16string& productName);
