#pragma once

#include <windows.h>

#include "foundation/iunk.h"
#include "ui/skin/skin_description.h"

#include <string>

namespace tinyxml2 {
class XMLElement;
}

// Every object of the skin (page or control).
struct ISkinable : IUnk {
    virtual bool Load(const tinyxml2::XMLElement* element,
                      const tinyxml2::XMLElement* profiles) = 0;
    virtual void Close() = 0;
    virtual void GetRect(RECT& rect) = 0;
    // The address of the object's window handle; null for pages.
    virtual HWND* GetWindow() = 0;
    virtual int GetType() = 0;
    // The address of the object's region (null region: none).
    virtual HRGN* GetRegion() = 0;
    virtual bool SetAlpha(BYTE alpha) = 0;
    virtual void GetFunc(std::string& func) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void Reload() = 0;
};

// One wizard page.
struct ISkinForm : ISkinable {
    virtual int GetNum() = 0;
    virtual HBITMAP GetImage() = 0;
    virtual unsigned GetControlCount() = 0;
    virtual ISkinable* GetControl(unsigned index) = 0;
    virtual void SelectSize(int variant) = 0;
    virtual HBITMAP GetImageDown() = 0;
    virtual int GetDown() = 0;
    virtual void GetSize(int size[2]) = 0;
};

// The data part of every skin object.
class CSkinCommon {
public:
    CSkinCommon() = default;
    CSkinCommon(const CSkinCommon&) = delete;
    CSkinCommon& operator=(const CSkinCommon&) = delete;
    virtual ~CSkinCommon();

    // pt, size, func, visible from the object's own element.
    void ReadCommon(const tinyxml2::XMLElement* element);
    void SetRegion(HRGN region);
    // Width and height become the given ones, the position stays.
    void SetSize(int width, int height);

    RECT m_rect = {0, 0, 0, 0};
    HRGN m_region = nullptr;
    int32_t m_type = 0;
    std::string m_func;
    bool m_visible = true;
    BYTE m_alpha = 255;
};

// The shared ISkinable slots for every class. T is the concrete class; it provides
// SkinWindowHandle() (the address of its window handle, null for pages).
template <class T, class I>
class CSkinBase : public CSkinCommon, public I {
public:
    void Close() override {}
    void GetRect(RECT& rect) override { rect = m_rect; }
    HWND* GetWindow() override { return static_cast<T*>(this)->SkinWindowHandle(); }
    int GetType() override { return m_type; }
    HRGN* GetRegion() override { return &m_region; }
    bool SetAlpha(BYTE alpha) override
    {
        if (alpha == m_alpha)
            return false;
        m_alpha = alpha;
        HWND* window = GetWindow();
        if (window != nullptr && *window != nullptr)
            ::InvalidateRect(*window, nullptr, FALSE);
        return true;
    }
    void GetFunc(std::string& func) override { func = m_func; }
    bool IsVisible() override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    void Reload() override {}
};
