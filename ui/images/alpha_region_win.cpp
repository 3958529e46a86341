/*
 * Turns the sufficiently opaque pixels of a bitmap into a GDI region. AlphaToRegion reads the
 * pixels, has CollectAlphaRuns reduce them to row runs, and passes these in batches to
 * RegionOfRuns, joining the resulting regions into the caller's.
 */
#include "ui/images/alpha_region_win.h"

#include "ui/images/alpha_runs.h"
#include "ui/images/skin_image_win.h"
#include "ui/images/skin_load_profile.h"

#include <cstring>
#include <vector>

namespace {

// Runs go to the system in batches: one region per batch, joined by union. The result is the
// union of all run rectangles either way, without a CombineRgn per run.
const size_t kRunsPerBatch = 2000;

// Needs at least one run, since the bounds start from runs[0]; the loop in AlphaToRegion passes no
// empty batch.
HRGN RegionOfRuns(const AlphaRun* runs, size_t count)
{
    // ExtCreateRegion expects the header followed directly by the rectangles: a full batch takes
    // 32 + 2000 * 16 = 32032 bytes.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(count);
    header->nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    RECT bounds = {runs[0].left, runs[0].y, runs[0].right, runs[0].y + 1};
    for (size_t i = 0; i < count; ++i) {
        const RECT rect = {runs[i].left, runs[i].y, runs[i].right, runs[i].y + 1};
        std::memcpy(data.data() + sizeof(RGNDATAHEADER) + i * sizeof(RECT), &rect, sizeof(rect));
        if (rect.left < bounds.left)
            bounds.left = rect.left;
        if (rect.right > bounds.right)
            bounds.right = rect.right;
        // Runs arrive top to bottom, so the last one has the lowest edge and no comparison is
        // needed.
        bounds.bottom = rect.bottom;
    }
    header->rcBound = bounds;
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()),
                           reinterpret_cast<const RGNDATA*>(data.data()));
}

} // namespace

bool AlphaToRegion(HBITMAP bitmap, uint8_t threshold, HRGN& region)
{
    SkinLoadStage stage(&SkinLoadProfile::region);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadBitmapPixels(bitmap, pixels, width, height))
        return false;
    const std::vector<AlphaRun> runs =
        CollectAlphaRuns(pixels.data(), width, height, width * 4, threshold);
    for (size_t start = 0; start < runs.size(); start += kRunsPerBatch) {
        // For example, 4500 runs give batches of 2000, 2000 and 500.
        const size_t count =
            runs.size() - start < kRunsPerBatch ? runs.size() - start : kRunsPerBatch;
        HRGN part = RegionOfRuns(runs.data() + start, count);
        // A failure after the first batch leaves region holding the batches joined so far.
        if (part == nullptr)
            return false;
        if (region == nullptr) {
            // The handle itself passes to the caller, so only parts merged later are deleted here.
            region = part;
            continue;
        }
        const int result = CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
        if (result == ERROR)
            return false;
    }
    return true;
}
