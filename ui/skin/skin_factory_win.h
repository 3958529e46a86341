#pragma once

#include "ui/skin/skinable_win.h"

#include <cstdint>

// The page builder's factory: control element name -> class. The table is in
// ui/controls/skin_factory_table_win.cpp; a control class joins it with one entry made by
// SkinControlEntry<Class>("element").
struct SkinControlClass {
    const char* element;
    // A new, empty control object whose type code is set.
    ISkinable* (*create)();
    // Creates the loaded control's window over its rectangle as a child of parent.
    HWND (*createWindow)(ISkinable* control, HWND parent, int id);
};

// The class of an element name (case-sensitive); null for names that are no control.
const SkinControlClass* FindSkinControlClass(const char* element);

template <class C>
ISkinable* NewSkinControl()
{
    return new C();
}

// C derives from ISkinable (through its interface) and from CSkinControlWindow.
template <class C>
HWND CreateSkinControlWindow(ISkinable* control, HWND parent, int id)
{
    C* object = static_cast<C*>(control);
    RECT rect;
    object->GetRect(rect);
    return object->CreateSkinWindow(parent, rect, object->GetType(), id);
}

template <class C>
SkinControlClass SkinControlEntry(const char* element)
{
    return SkinControlClass{element, &NewSkinControl<C>, &CreateSkinControlWindow<C>};
}
