#pragma once

#include "ui/skin/skinable_win.h"

#include <string>
#include <utility>
#include <vector>

struct SkinControlClass;

// One wizard page: its background image (with an optional bottom strip and size variants), its
// window region and its controls, built from a `step` element of the skin.
//
// Loading reads only what the page is and which controls it describes. Its controls (their
// images and windows) are built when first needed: BuildControls, or any GetControl and
// GetControlCount. The Built* accessors never build.
class CSkinForm : public CSkinBase<CSkinForm, ISkinForm> {
public:
    // Called once a page's controls and their windows are built.
    struct BuiltCallback {
        void* context = nullptr;
        void (*function)(void* context, CSkinForm* page) = nullptr;
    };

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
    // Decodes the page's images and builds its region if that was left for the first time the
    // page is needed (see Load). Called before the page is shown.
    void EnsureImages();
    void Close() override;
    void Reload() override;

    // The window the controls' windows are made children of (none: controls without windows),
    // and who hears of each build.
    void SetParentWindow(HWND parent, BuiltCallback built);
    bool ControlsBuilt() const { return m_controlsBuilt; }
    // Loads the controls and creates their windows (hidden unless visible), then gives them the
    // texts set while they did not exist. Once; throws sleNoWindow when a window cannot be made.
    void BuildControls(bool visible);
    unsigned BuiltControlCount() const { return static_cast<unsigned>(m_controls.size()); }
    ISkinable* BuiltControl(unsigned index) const
    {
        return index < m_controls.size() ? m_controls[index] : nullptr;
    }
    // The first built control whose window is dialog item id, or null.
    ISkinable* FindBuiltControl(int32_t id) const;
    // Whether the page's description holds a control of that id (built or not).
    bool DescribesControl(int32_t id) const;
    // Every window the build made (the controls' and their own helpers, such as scroll bars),
    // in the order made.
    const std::vector<HWND>& Windows() const { return m_windows; }
    // The window text the control of that id gets when the page is built (the last one set).
    void SetPendingText(int32_t id, const std::wstring& text);

    int GetNum() override { return m_num; }
    HBITMAP GetImage() override
    {
        EnsureImages();
        return m_image;
    }
    unsigned GetControlCount() override
    {
        BuildControls(false);
        return static_cast<unsigned>(m_controls.size());
    }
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
    bool DecodeImages(const tinyxml2::XMLElement* step);
    void KeepDescribedRect();

    std::vector<std::pair<int, int>> m_sizes;
    RECT m_describedRect = {0, 0, 0, 0}; // from pt and size
    const tinyxml2::XMLElement* m_profiles = nullptr;
    HWND m_parent = nullptr;
    BuiltCallback m_built;
    bool m_controlsBuilt = false;
    std::vector<int32_t> m_describedIds;
    std::vector<HWND> m_windows;
    std::vector<std::pair<int32_t, std::wstring>> m_pendingTexts;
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
