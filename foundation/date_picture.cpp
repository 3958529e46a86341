/*
 * Maps single flag bits to date and time picture strings, and runs of picture characters back to
 * the flags they may stand for. FilterDateTimePicture masks the group of a run and, when only some
 * bits remain, looks up their picture. That lookup matches one exact flag, so a remainder of
 * several bits finds nothing and the run is dropped.
 */
#include "foundation/date_picture.h"

namespace {

struct PictureEntry {
    uint32_t flag;
    const char* picture;
};

// DateTimePictureMap
const PictureEntry kPictures[] = {
    {0x1, "ddd"},     {0x2, "dddd"},  {0x4, "d"},      {0x8, "dd"},    {0x10, "M"},
    {0x20, "MM"},     {0x40, "MMM"},  {0x80, "MMMM"},  {0x100, "y"},   {0x200, "yy"},
    {0x400, "yyyy"},  {0x800, "gg"},  {0x2000, "h"},   {0x4000, "hh"}, {0x8000, "H"},
    {0x10000, "HH"},  {0x20000, "m"}, {0x40000, "mm"}, {0x80000, "s"}, {0x100000, "ss"},
    {0x200000, "tt"},
};

} // namespace

const char* DateTimePictureForFlag(uint32_t flag)
{
    for (const PictureEntry& entry : kPictures) {
        if (entry.flag == flag)
            return entry.picture;
    }
    return nullptr;
}

uint32_t DateTimePictureGroup(char c, size_t length, bool date)
{
    if (date) {
        switch (c) {
        case 'M':
            return length <= 4 ? 0xF0 : 0;
        case 'd':
            return length <= 2 ? 0x0C : length <= 4 ? 0x03 : 0;
        case 'g':
            return length <= 2 ? 0x800 : 0;
        case 'y':
            return length <= 5 ? 0x700 : 0;
        default:
            return 0;
        }
    }
    switch (c) {
    case 'H':
    case 'h':
        // 0x1E000 is 0x2000, 0x4000, 0x8000 and 0x10000 together, so a mask of 0x8000 turns "hh"
        // into "H".
        return length <= 2 ? 0x1E000 : 0;
    case 'm':
        return length <= 2 ? 0x60000 : 0;
    case 's':
        return length <= 2 ? 0x180000 : 0;
    case 't':
        return length <= 2 ? 0x200000 : 0;
    default:
        return 0;
    }
}
