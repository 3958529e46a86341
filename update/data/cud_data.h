// Client update data: the server lists of one face, the run-time data kept beside them, and
// their XML form (the content of CUD.dat).
#pragma once
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

struct ReplaceRule {
    std::string from;
    std::string to;
};
typedef std::vector<ReplaceRule> ReplaceRules;

struct CUDData {
    std::string faceId;
    bool askLoginURL = false;
    std::vector<std::string> LoginURLs;
    std::vector<std::string> DataUpdateURLs;

    // Applies the rules to both lists; returns how many rules matched a URL.
    int ApplyReplaceURLs(const ReplaceRules& rules);
    // Takes the other's lists where they are not empty and differ; true when a list changed.
    bool Merge(const CUDData& other);
};

struct RTD {
    ReplaceRules replaceRules; // from the configuration only, never stored
    std::string SelectedURL;
    std::string selectedDataUpdateURL; // never stored
    std::string LastKnownGoodURL;
    std::string customURL; // never stored
    std::string country = "N/A";
    std::string city = "N/A";
};

// True when the list is not empty and every URL in it starts with "https://" (any letter case).
bool AllHttpsUrls(const std::vector<std::string>& urls);
// Removes every URL that does not start with "https://"; returns how many went.
int DropNonHttpsUrls(std::vector<std::string>& urls);
// Reads the texts of `element`'s first URL child and its following siblings; false when no
// URL was found (the list is emptied first).
bool ReadURLList(const tinyxml2::XMLElement* element, std::vector<std::string>& list);
// Reads ReplaceURLs/Replace rules of `element`; true when rules exist.
bool ParseReplaceURLs(const tinyxml2::XMLElement* element, ReplaceRules& rules);
// Upper-cases (ASCII), splits at ",", trims blanks and drops repeats; at most 255 characters of
// the value are read.
void SplitCommaList(const std::string& value, std::vector<std::string>& list);
// Prints the data as tab-indented XML without a declaration; false when the face id is empty.
bool BuildCUDXml(std::string& out, const CUDData& data, const RTD& runtime);
