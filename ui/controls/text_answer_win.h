#pragma once

// How a skin control gives the text it shows, as a static control does (WM_GETTEXT,
// WM_GETTEXTLENGTH): for screen readers and other programs.
#include <windows.h>

#include <algorithm>
#include <string>

// Copies text into the caller's buffer of `room` characters (cut to fit, always ended);
// the number of characters copied.
inline LRESULT AnswerGetText(const std::wstring& text, WPARAM room, LPARAM buffer)
{
    wchar_t* out = reinterpret_cast<wchar_t*>(buffer);
    const size_t size = static_cast<size_t>(room);
    size_t copied = 0;
    if (out != nullptr && size > 0) {
        copied = std::min(size - 1, text.size());
        text.copy(out, copied);
        out[copied] = L'\0';
    }
    return static_cast<LRESULT>(copied);
}
