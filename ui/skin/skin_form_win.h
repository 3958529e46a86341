#pragma once

#include "ui/skin/skinable_win.h"

#include <utility>
#include <vector>

struct SkinControlClass;

// One wizard page: its background image (with an optional bottom strip and size variants), its
// window region and its controls, built from a `step` element of the skin.
class CSkinForm : public CSkinBase<CSkinForm, ISkinForm> {
public:
    CSkinForm();
    ~CSkinForm() override;

    // Pages have no window of their own.
    HWND* SkinWindowHandle() { return nullptr; }

    // Region settings of common/region, read by the dialog before it builds the pages.
    static void SetRegionSettings(const SkinRegionSettings& settings);

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool LoadImages(const tinyxml2::XMLElement* step);
    // Decodes the page's images and builds its region if that was left for the first time the
    // page is needed (see Load). Called before the page is shown.
    void EnsureImages();
    void Close() override;
    void Reload() override;

    int GetNum() override { return m_num; }
    HBITMAP GetImage() override
    {
        EnsureImages();
        return m_image;
    }
    unsigned GetControlCount() override { return static_cast<unsigned>(m_controls.size()); }
    ISkinable* GetControl(unsigned index) override;
    void SelectSize(int variant) override;
    HBITMAP GetImageDown() override
    {
        EnsureImages();
        return m_imageDown;
    }
    int GetDown() override { return m_down; }
    void GetSize(int size[2]) override;

    const std::vector<std::pair<int, int>>& SizeVariants() const { return m_sizes; }
    // The factory class control index was made by (it creates the control's window).
    const SkinControlClass* GetControlClass(unsigned index) const;

private:
    // Reads the page's size from its PNG header alone; false when the image is no PNG or
    // cannot be found.
    bool ReadImageSize(const tinyxml2::XMLElement* step);

    std::vector<std::pair<int, int>> m_sizes;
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
