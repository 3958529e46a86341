#pragma once

#include <tinyxml2.h>

// XML printer into memory that indents each nesting level with one TAB.
class CXmlTabPrinter : public tinyxml2::XMLPrinter {
public:
    CXmlTabPrinter() : tinyxml2::XMLPrinter(nullptr, false) {}

protected:
    void PrintSpace(int depth) override;
};
