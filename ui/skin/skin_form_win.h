#pragma once

#include "ui/skin/skinable_win.h"

#include <utility>
#include <vector>

struct SkinControlClass;

// One wizard page: its background image (with an optional bottom strip and size variants), its
// window region and its controls, built from a `step` element of the skin.
//
// Loading builds the page's controls; their windows are made by CreateControlWindows. The page's
// background is decoded, and its region cut, by DecodePendingImages (the window does it when it
// first shows the page); until then the page has the size its PNG header gives.
class CSkinForm : public CSkinBase<CSkinForm, ISkinForm> {
public:
    CSkinForm();
    ~CSkinForm() override;

    // Pages have no window of their own.
    HWND* SkinWindowHandle() { return nullptr; }

    // Region settings of common/region, read by the dialog before it builds the pages.
    static void SetRegionSettings(const SkinRegionSettings& settings);

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    // Decodes the page's images and builds its region; false (and the page keeps its pt and
    // size, paints nothing) when that fails.
    bool LoadImages(const tinyxml2::XMLElement* step);
    // Decodes the page's images and builds its region when Load left that for later.
    void DecodePendingImages();
    void Close() override;
    void Reload() override;

    // Creates the window of every control whose type has one, as a child of parent with the id
    // of its func; throws sleNoWindow when a window does not exist after its creation.
    void CreateControlWindows(HWND parent);

    int GetNum() override { return m_num; }
    // Null until the page's images are decoded (DecodePendingImages).
    HBITMAP GetImage() override { return m_image; }
    unsigned GetControlCount() override { return static_cast<unsigned>(m_controls.size()); }
    ISkinable* GetControl(unsigned index) override
    {
        return index < m_controls.size() ? m_controls[index] : nullptr;
    }
    void SelectSize(int variant) override;
    HBITMAP GetImageDown() override { return m_imageDown; }
    int GetDown() override { return m_down; }
    void GetSize(int size[2]) override;

    const std::vector<std::pair<int, int>>& SizeVariants() const { return m_sizes; }

private:
    // Reads the page's size from its PNG header alone; false when the image is no PNG or
    // cannot be found.
    bool ReadImageSize(const tinyxml2::XMLElement* step);
    bool DecodeImages(const tinyxml2::XMLElement* step);
    void KeepDescribedRect();

    std::vector<std::pair<int, int>> m_sizes;
    RECT m_describedRect = {0, 0, 0, 0}; // from pt and size
    bool m_imagesPending = false;
    HBITMAP m_image = nullptr;
    HBITMAP m_imageDown = nullptr;
    const tinyxml2::XMLElement* m_element = nullptr;
    int32_t m_down = 0;
    int32_t m_num = -1;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<ISkinable*> m_controls;
    std::vector<const SkinControlClass*> m_controlClasses;
};
