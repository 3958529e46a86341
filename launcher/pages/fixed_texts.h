#pragma once

// The wizard's fixed control texts: which language string each control shows whatever happens.
#include <cstdint>
#include <vector>

#include "launcher/startup/run_mode.h"

struct FixedText {
    int32_t id;
    int32_t string;
};

// Every fixed text of the skin (the single-page skin has some of its own); back and next show
// 44 and 45 with arrows in the text, else 46 and 47; the download page's headline and the
// single-page install button follow the run mode.
std::vector<FixedText> FixedControlTexts(bool singlePageMode, bool backNextArrowsInText,
                                         RunMode runMode);
