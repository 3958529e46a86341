/*
 * Indents with one TAB per level where tinyxml2 itself writes four spaces.
 */
#include "foundation/xml_tab_printer.h"

void CXmlTabPrinter::PrintSpace(int depth)
{
    for (int i = 0; i < depth; ++i)
        Write("\t");
}
