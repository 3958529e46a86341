#include "launcher/pages/fixed_texts.h"

namespace {

const int32_t kBack = 0;
const int32_t kNext = -1;

const FixedText kBothSkins[] = {
    {12347, 42},    {12348, 43},    {12416, 38},    {12349, kBack}, {12350, kNext}, {12379, kBack},
    {12380, kNext}, {12383, kBack}, {12384, kNext}, {12382, 61},    {12386, 61},    {12387, 61},
    {12388, 61},    {12396, 49},    {12397, 50},    {12401, 52},    {12402, 51},    {12403, 53},
    {12398, 54},    {12399, 59},    {12381, 48},    {12385, 48},    {12400, 48},    {12392, 48},
    {12393, 48},    {12394, 48},    {12395, 48},    {12346, 60},    {12421, 48},    {12417, 55},
    {12418, 56},    {12419, 57},    {12420, 58},    {12426, 72},    {12427, 79},    {12428, 74},
    {12430, 76},    {12431, 78},    {12432, 78},    {12433, 80},    {12434, 81},    {12435, 82},
    {12438, 89},    {12439, 90},    {12440, 91},    {12441, 92},
};

const FixedText kSinglePageOnly[] = {
    {12355, 43}, {12356, 62}, {12362, 72}, {12353, 63}, {12352, 48}, {12358, 52},
    {12360, 53}, {12359, 51}, {12357, 50}, {12361, 61}, {12368, 67}, {12369, 68},
};

const int32_t kSingleInstallButton = 12354;
const int32_t kDownloadHeadline = 12429;

} // namespace

std::vector<FixedText> FixedControlTexts(bool singlePageMode, bool backNextArrowsInText,
                                         RunMode runMode)
{
    std::vector<FixedText> texts;
    if (singlePageMode) {
        texts.assign(std::begin(kSinglePageOnly), std::end(kSinglePageOnly));
        texts.push_back({kSingleInstallButton, runMode == rmUninstaller ? 48 : 64});
    }
    const int32_t back = backNextArrowsInText ? 44 : 46;
    const int32_t next = backNextArrowsInText ? 45 : 47;
    for (const FixedText& text : kBothSkins) {
        int32_t number = text.string == kBack ? back : text.string == kNext ? next : text.string;
        texts.push_back({text.id, number});
    }
    texts.push_back({kDownloadHeadline, runMode == rmInstall    ? 86
                                        : runMode == rmDownload ? 75
                                                                : 87});
    return texts;
}
