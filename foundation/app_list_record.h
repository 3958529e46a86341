#pragma once

// One record of "applist.dat", the applications registered in an install folder: UTF-16LE,
// zero-filled. Written by the launcher, read by both programs.
struct AppListRecord {
    char16_t Name[65]; // shortcut name, empty for an extra application of an "ext" pack
    char16_t Exec[261]; // program path relative to the install folder
};
static_assert(sizeof(AppListRecord) == 652, "applist.dat record size");
