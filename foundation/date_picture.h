#pragma once

// Narrowing of a locale's date or time picture ("dddd, MMMM d, yyyy", "h:mm:ss tt") to the
// parts a mask selects. Template over the character type (wchar_t on Windows, char16_t in
// the portable tests).

#include <cstdint>
#include <string>
#include <vector>

// The whole picture is kept with this mask.
const uint32_t kDateTimePictureAll = 0x7FF;

// The picture that stands for exactly one flag (DateTimePictureMap); null when none does.
const char* DateTimePictureForFlag(uint32_t flag);

// The flags a run of `length` equal picture characters `c` can stand for; 0 when the run
// is no picture of this kind.
uint32_t DateTimePictureGroup(char c, size_t length, bool date);

template <class Ch>
std::basic_string<Ch> FilterDateTimePicture(const std::basic_string<Ch>& picture, bool date,
                                            uint32_t mask)
{
    using String = std::basic_string<Ch>;
    if (mask == kDateTimePictureAll)
        return picture;

    auto isPictureChar = [date](Ch c) {
        if (date)
            return c == Ch('M') || c == Ch('d') || c == Ch('y') || c == Ch('g');
        return c == Ch('H') || c == Ch('h') || c == Ch('m') || c == Ch('s') || c == Ch('t');
    };

    // separators[k] precedes runs[k]; separators.back() follows the last run.
    std::vector<String> separators(1);
    std::vector<String> runs;
    size_t i = 0;
    while (i < picture.size()) {
        Ch c = picture[i];
        if (c == Ch('\'')) {
            size_t end = picture.find(Ch('\''), i + 1);
            end = end == String::npos ? picture.size() : end + 1;
            separators.back() += picture.substr(i, end - i);
            i = end;
        } else if (isPictureChar(c)) {
            size_t end = i;
            while (end < picture.size() && picture[end] == c)
                ++end;
            runs.push_back(picture.substr(i, end - i));
            separators.emplace_back();
            i = end;
        } else {
            separators.back().push_back(c);
            ++i;
        }
    }

    std::vector<bool> keepSeparator(separators.size(), true);
    std::vector<String> output(runs.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        uint32_t group = DateTimePictureGroup(static_cast<char>(runs[k][0]), runs[k].size(), date);
        uint32_t selected = group & mask;
        const char* replacement = nullptr;
        if (selected == group && group != 0) {
            output[k] = runs[k];
        } else if (selected != 0 && (replacement = DateTimePictureForFlag(selected)) != nullptr) {
            for (const char* p = replacement; *p; ++p)
                output[k].push_back(Ch(*p));
        }
        if (output[k].empty()) {
            // A date keeps the separator before a dropped run, a time the one after it.
            size_t drop = date ? k + 1 : k;
            if (!date && k == 0)
                drop = 1;
            keepSeparator[drop] = false;
        }
    }

    String result;
    for (size_t k = 0; k < separators.size(); ++k) {
        if (keepSeparator[k])
            result += separators[k];
        if (k < runs.size())
            result += output[k];
    }
    return result;
}
