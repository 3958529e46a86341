/*
 * Turns the XML body of a busy answer into a title and a message for one text id.
 * ParseHttx503AnswerWith sends a visitor through the parsed document; it gathers the texts of the
 * div with the wanted id and the end time from the div "time". The message gets its second line
 * only if that line has a place for the time and the time is still ahead, and the caller's
 * formatter then supplies the time text. The calendar arithmetic is plain UTC without system
 * calls.
 */
#include "net/httx_503_answer.h"

#include <tinyxml2.h>

#include <cstring>

#include "foundation/xml_query.h"

namespace {

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // January and February count as the last months of the year before, so a leap day ends the
    // counted year. For 1970-01-01 this gives era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
    // 135080 is 719468, which the last line takes off to reach 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

const char* ClassOf(const tinyxml2::XMLElement* element)
{
    return element->Attribute("class");
}

bool ClassIs(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = ClassOf(element);
    return value && std::strcmp(value, name) == 0;
}

class C503Visitor : public tinyxml2::XMLVisitor {
public:
    explicit C503Visitor(const std::string& wantedId) : m_wantedId(wantedId) {}

    // Returning false keeps the walk out of a div that has just been read; true lets it go on into
    // nested elements. A div counts only if "id" is its first attribute.
    bool VisitEnter(const tinyxml2::XMLElement& element,
                    const tinyxml2::XMLAttribute* first) override
    {
        if (std::strcmp(element.Name(), "div") != 0 || !first ||
            std::strcmp(first->Name(), "id") != 0)
            return true;
        if (std::strcmp(first->Value(), "time") == 0) {
            ReadTime(element);
            return false;
        }
        if (m_wantedId == first->Value()) {
            ReadTexts(element);
            return false;
        }
        return true;
    }

    int64_t endTime = 0;
    std::string title;
    std::string line1;
    std::string line2Before;
    std::string line2After;
    bool hasTimePlace = false;

private:
    // A part that stays 0 matters differently: a year, month or day of 0 makes the date invalid
    // and leaves endTime as it was, while hour and minute 0 are valid.
    void ReadTime(const tinyxml2::XMLElement& div)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0;
        for (const tinyxml2::XMLElement* child = div.FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (ClassIs(child, "year"))
                XmlGetTextInt(child, year);
            else if (ClassIs(child, "month"))
                XmlGetTextInt(child, month);
            else if (ClassIs(child, "day"))
                XmlGetTextInt(child, day);
            else if (ClassIs(child, "hour"))
                XmlGetTextInt(child, hour);
            else if (ClassIs(child, "minute"))
                XmlGetTextInt(child, minute);
        }
        const int64_t time = UtcMillisecondsOf(year, month, day, hour, minute);
        if (time >= 0)
            endTime = time;
    }

    void ReadTexts(const tinyxml2::XMLElement& div)
    {
        for (const tinyxml2::XMLElement* child = div.FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            if (ClassIs(child, "title"))
                XmlGetText(child, title);
            else if (ClassIs(child, "line1"))
                XmlGetText(child, line1);
            else if (ClassIs(child, "line2"))
                ReadLine2(*child);
        }
    }

    // Splits the line at its first child of class "time". Text inside child elements, the time
    // element included, is not taken over.
    void ReadLine2(const tinyxml2::XMLElement& line2)
    {
        for (const tinyxml2::XMLNode* node = line2.FirstChild(); node; node = node->NextSibling()) {
            if (const tinyxml2::XMLText* textNode = node->ToText()) {
                (hasTimePlace ? line2After : line2Before) += textNode->Value();
            } else if (const tinyxml2::XMLElement* element = node->ToElement()) {
                if (!hasTimePlace && ClassIs(element, "time"))
                    hasTimePlace = true;
            }
        }
    }

    // A reference, so the string must outlive the visitor.
    const std::string& m_wantedId;
};

void ReplaceNoBreakSpaces(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // U+00A0 is the byte pair C2 A0 in UTF-8; both bytes give one blank.
        if (static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            out += ' ';
            ++i;
        } else {
            out += text[i];
        }
    }
    text.swap(out);
}

} // namespace

int64_t UtcMillisecondsOf(int year, int month, int day, int hour, int minute)
{
    // The month is tested before DaysInMonth uses it as an index.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    const int64_t days = DaysFromCivil(year, month, day);
    // For 1970-01-02 01:30, days is 1, which makes 1530 minutes or 91800000 ms. Results are whole
    // minutes, so -1 cannot be a real time.
    return ((days * 24 + hour) * 60 + minute) * 60 * 1000;
}

bool ParseHttx503AnswerWith(const std::string& answer, const std::string& wantedId,
                            std::string& title, std::string& text, bool& timeShown,
                            int64_t nowUtcMilliseconds, const BusyTimeFormatter& formatTime)
{
    if (answer.empty() || wantedId.empty())
        return false;
    // Whitespace is preserved so that the blanks of line2 beside the time place survive.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(answer.data(), answer.size()) != tinyxml2::XML_SUCCESS)
        return false;
    C503Visitor visitor(wantedId);
    document.Accept(&visitor);
    if (visitor.title.empty() || visitor.line1.empty())
        return false;

    std::string timeText;
    const bool useLine2 =
        visitor.hasTimePlace && visitor.endTime != 0 && visitor.endTime > nowUtcMilliseconds;
    if (useLine2) {
        if (!formatTime || !formatTime(visitor.endTime, timeText) ||
            timeText.size() > kBusyTimeTextMax)
            return false;
    }
    // The outputs are written from here on, after the last failing return, so a false result
    // leaves them unchanged.
    timeShown = false;
    title = visitor.title;
    text = visitor.line1;
    if (useLine2) {
        text += "\n\n";
        text += visitor.line2Before;
        text += timeText;
        text += visitor.line2After;
        ReplaceNoBreakSpaces(text);
        timeShown = true;
    }
    return true;
}
