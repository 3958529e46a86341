/*
 * Turns stored bytes into a vector of 32-bit numbers and back, and decides from that vector
 * whether an action still has to run. The functions that write a version or an id first pad the
 * vector to four numbers, because an id appended to a shorter one would land in a version slot. No
 * state is kept here: the caller holds the vector while it decodes, tests, records and encodes.
 */
#include "update/actions/changes_data.h"

namespace {

// -1, 0 or 1 as the recorded version is below, equal to or above the other.
int CompareVersions(const std::vector<uint32_t>& numbers, const int32_t other[4])
{
    for (int i = 0; i < 4; ++i) {
        const int32_t recorded = static_cast<int32_t>(numbers[size_t(i)]);
        if (recorded != other[i])
            return recorded < other[i] ? -1 : 1;
    }
    return 0;
}

} // namespace

std::vector<uint32_t> DecodeChanges(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> numbers;
    // One to three bytes left over at the end are dropped: 10 bytes give two numbers, which the
    // padding then brings to four.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        numbers.push_back(uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 |
                          uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24);
    }
    while (numbers.size() < 4)
        numbers.push_back(0);
    return numbers;
}

std::vector<uint8_t> EncodeChanges(const std::vector<uint32_t>& numbers)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(numbers.size() * 4);
    for (uint32_t n : numbers) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(n >> shift));
    }
    return bytes;
}

void ParseVersionParts(const std::string& text, int32_t parts[4])
{
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        parts[i] = 0;
        // A position past the end marks the text as used up. A position equal to the size still
        // passes and yields an empty part, so "1." gives {1,0,0,0}.
        if (pos > text.size())
            continue;
        size_t dot = text.find('.', pos);
        const std::string part =
            text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        uint32_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                break;
            value = value * 10u + uint32_t(c - '0'); // wraps like a 32-bit conversion would
        }
        parts[i] = static_cast<int32_t>(value);
        pos = dot == std::string::npos ? text.size() + 1 : dot + 1;
    }
}

void StoreClientVersion(std::vector<uint32_t>& numbers, const std::string& versionText)
{
    while (numbers.size() < 4)
        numbers.push_back(0);
    int32_t parts[4];
    ParseVersionParts(versionText, parts);
    for (int i = 0; i < 4; ++i)
        numbers[size_t(i)] = static_cast<uint32_t>(parts[i]);
}

bool IsActionApplicable(const std::vector<uint32_t>& numbers, uint32_t id,
                        const std::string& verStart, const std::string& verEnd)
{
    // The fourth number is left out of this test. Both bounds are inclusive, and an empty bound
    // leaves that side open.
    if (numbers.size() >= 4 && (numbers[0] | numbers[1] | numbers[2]) != 0) {
        int32_t start[4], end[4];
        ParseVersionParts(verStart, start);
        ParseVersionParts(verEnd, end);
        if (!verStart.empty() && CompareVersions(numbers, start) < 0)
            return false;
        if (!verEnd.empty() && CompareVersions(numbers, end) > 0)
            return false;
    }
    if (id != 0) {
        for (size_t i = 4; i < numbers.size(); ++i) {
            if (numbers[i] == id)
                return false;
        }
    }
    return true;
}

bool RecordActionId(std::vector<uint32_t>& numbers, uint32_t id)
{
    if (id == 0)
        return false;
    while (numbers.size() < 4)
        numbers.push_back(0);
    for (size_t i = 4; i < numbers.size(); ++i) {
        if (numbers[i] == id)
            return true;
    }
    numbers.push_back(id);
    return true;
}
