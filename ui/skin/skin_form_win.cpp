/*
 * Builds one wizard page from its `step` element and owns the result: the control objects and two
 * background bitmaps. Load reads the rectangle and number, takes the page size from the PNG header
 * where it can, and creates the controls. CreateControlWindows works on those controls, so it
 * comes after Load; DecodePendingImages later turns the remembered element into bitmaps, size
 * variants and region. First show and Reload both decode through LoadImages, which falls back to
 * the described rectangle on failure. Only a pointer to the element is kept, so the XML document
 * must outlive the page's last decode.
 */
#include "ui/skin/skin_form_win.h"

#include "ui/images/alpha_region_win.h"
#include "ui/images/png_image.h"
#include "ui/images/skin_load_profile.h"
#include "ui/images/skin_image_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_factory_win.h"
#include "ui/skin/skin_ids.h"

#include "foundation/xml_query.h"

#include <tinyxml2.h>

namespace {

// Shared by all pages and read at decode time: a change affects only pages decoded after it.
SkinRegionSettings g_regionSettings;

} // namespace

void CSkinForm::SetRegionSettings(const SkinRegionSettings& settings)
{
    g_regionSettings = settings;
}

CSkinForm::CSkinForm()
{
    m_type = 0;
}

CSkinForm::~CSkinForm()
{
    // The page owns its controls. The entries of m_controlClasses belong to the factory and are
    // not deleted; the region is freed by the base class.
    for (ISkinable* control : m_controls)
        delete control;
    m_controls.clear();
    if (m_image != nullptr)
        ::DeleteObject(m_image);
    if (m_imageDown != nullptr)
        ::DeleteObject(m_imageDown);
}

bool CSkinForm::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    m_element = element;
    ReadCommon(element);
    // Saved before ReadImageSize overwrites m_rect, because KeepDescribedRect has to restore it.
    m_describedRect = m_rect;
    m_width = m_rect.right - m_rect.left;
    m_height = m_rect.bottom - m_rect.top;
    int num = -1;
    // Fails before any control is created, so there is nothing to undo.
    if (!ReadStepNumber(element, num))
        return false;
    m_num = num;

    // A page's background is decoded, and its region built, when the page is first shown:
    // the first page appears without waiting for the others' images. Only its size is needed
    // now.
    if (ReadImageSize(element))
        m_imagesPending = true;
    else
        LoadImages(element);

    SkinImageCache imageCache;
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const SkinControlClass* kind = FindSkinControlClass(child->Name());
        if (kind == nullptr)
            continue;
        ISkinable* control = kind->create();
        if (control->Load(child, profiles)) {
            // Both vectors grow together: CreateControlWindows uses one index for a control and
            // its class.
            m_controls.push_back(control);
            m_controlClasses.push_back(kind);
        } else {
            // A control that cannot be loaded is left out; the page itself still loads.
            delete control;
        }
    }
    return true;
}

void CSkinForm::CreateControlWindows(HWND parent)
{
    SkinLoadStage windowsStage(&SkinLoadProfile::windows);
    for (size_t i = 0; i < m_controls.size(); ++i) {
        ISkinable* control = m_controls[i];
        int type = control->GetType();
        if (type < 1 || type > 10)
            continue;
        std::string func;
        control->GetFunc(func);
        // The returned handle is ignored, since the check below reads it through GetWindow. A
        // control whose func is empty or unknown gets the id -1.
        m_controlClasses[i]->createWindow(control, parent, FuncNameToId(func));
        HWND* window = control->GetWindow();
        // Cast because a handler for int would not catch the enum type.
        if (window == nullptr || *window == nullptr || !::IsWindow(*window))
            throw static_cast<int>(sleNoWindow);
    }
}

bool CSkinForm::ReadImageSize(const tinyxml2::XMLElement* step)
{
    const char* name = step->Attribute("img");
    std::vector<uint8_t> bytes;
    int imageWidth = 0;
    int imageHeight = 0;
    // Nothing in the page has changed when this returns false, so Load can go straight on to
    // LoadImages.
    if (name == nullptr || name[0] == '\0' || !FindThemeImageFile(name, bytes) ||
        !ReadPngSize(bytes.data(), bytes.size(), imageWidth, imageHeight))
        return false;
    m_width = imageWidth;
    m_height = imageHeight;
    XmlQueryInt(step, "down", m_down);
    m_sizes = ReadSizeVariants(step, imageWidth, imageHeight);
    // The position stays and the image replaces the described size: a page at 10,20 with a 600x400
    // image ends at 610,420.
    m_rect.right = m_rect.left + imageWidth;
    m_rect.bottom = m_rect.top + imageHeight;
    return true;
}

void CSkinForm::DecodePendingImages()
{
    if (!m_imagesPending)
        return;
    // Cleared before decoding, so a failed image is not tried again at each show; a later Reload
    // does try it again.
    m_imagesPending = false;
    if (m_element != nullptr)
        LoadImages(m_element);
}

bool CSkinForm::LoadImages(const tinyxml2::XMLElement* step)
{
    if (DecodeImages(step))
        return true;
    KeepDescribedRect();
    return false;
}

// A page whose image cannot be decoded or cut into a region keeps the rectangle of its pt and
// size, with no size variants and no region, and paints nothing.
void CSkinForm::KeepDescribedRect()
{
    m_rect = m_describedRect;
    m_width = m_rect.right - m_rect.left;
    m_height = m_rect.bottom - m_rect.top;
    m_sizes.clear();
    SetRegion(nullptr);
    if (m_image != nullptr)
        ::DeleteObject(m_image);
    m_image = nullptr;
}

bool CSkinForm::DecodeImages(const tinyxml2::XMLElement* step)
{
    if (!LoadSkinImage(step, "img", m_image, false))
        return false;
    int imageWidth = 0;
    int imageHeight = 0;
    if (m_image == nullptr || !GetBitmapSize(m_image, imageWidth, imageHeight))
        return false;
    m_width = imageWidth;
    m_height = imageHeight;

    // The result is ignored: a page without this second image is still complete.
    LoadSkinImage(step, "imgDown", m_imageDown, false);
    XmlQueryInt(step, "down", m_down);

    m_sizes = ReadSizeVariants(step, imageWidth, imageHeight);

    // Drops the region of an earlier decode, so that a page decoded without useAlpha ends with
    // none.
    SetRegion(nullptr);
    if (g_regionSettings.useAlpha) {
        HRGN region = nullptr;
        if (!AlphaToRegion(m_image, static_cast<uint8_t>(g_regionSettings.alphaSense), region) ||
            region == nullptr) {
            // Not yet handed to SetRegion, so it has to be freed here.
            if (region != nullptr)
                ::DeleteObject(region);
            return false;
        }
        SetRegion(region);
    }
    m_rect.right = m_rect.left + imageWidth;
    m_rect.bottom = m_rect.top + imageHeight;
    return true;
}

void CSkinForm::Close()
{
    for (ISkinable* control : m_controls)
        control->Close();
}

void CSkinForm::Reload()
{
    // A page not decoded yet takes the images of the language current when it is shown.
    if (m_element != nullptr && !m_imagesPending)
        LoadImages(m_element);
    // Controls reload even while the page's own images are still pending.
    for (ISkinable* control : m_controls)
        control->Reload();
}

void CSkinForm::SelectSize(int variant)
{
    if (variant < 0 || static_cast<size_t>(variant) >= m_sizes.size())
        return;
    m_width = m_sizes[static_cast<size_t>(variant)].first;
    m_height = m_sizes[static_cast<size_t>(variant)].second;
    m_rect.right = m_width;
    m_rect.bottom = m_height;
    // Replaces a region cut from the image by a plain rectangle of the variant's size; SetRegion
    // frees the old one and owns the new one.
    SetRegion(::CreateRectRgn(0, 0, m_width, m_height));
}

void CSkinForm::GetSize(int size[2])
{
    size[0] = m_width;
    size[1] = m_height;
}
