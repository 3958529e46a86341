/*
 * Keeps the lists of login and data update URLs, chooses the one to try next and stores the state
 * in a CUD file. InitCUD has to succeed before the select, update, custom URL and save calls do
 * anything. It starts from the predefined XML and the given server list and then merges the stored
 * file; UpdateCUD merges received XML later, and both filter new URLs through RefuseDowngrades
 * first. Both select calls walk their list through SelectNextURL, each with its own attempt
 * counter. Changes set m_modified, without which SaveCUDFile writes nothing.
 */
#include "update/data/url_selector.h"

#include <algorithm>
#include <cstdio>
#include <tinyxml2.h>

#include "foundation/buffer.h"
#include "foundation/cipher.h"
#include "foundation/log_redact.h"
#include "foundation/xml_query.h"
#include "update/data/local_file.h"

const char kDefaultCudKeyText[] = "5A3C0E7F19B24D6A8C11F0E2B7D94A63";

namespace {

const char kRule[] =
    "--------------------------------------------------------------------------------";

bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return text;
}

// An empty list sets no limit. A list of US and CA lets US pass and stops DE, and it also stops an
// empty value, as when the country is unknown.
bool ListAllows(const tinyxml2::XMLElement* element, const char* attribute,
                const std::string& value)
{
    std::string text;
    XmlGetAttributeString(element, attribute, text);
    std::vector<std::string> list;
    SplitCommaList(text, list);
    return list.empty() || Contains(list, value);
}

void RedactEach(std::vector<std::string>& urls)
{
    for (std::string& url : urls)
        url = RedactUrlUserInfo(url);
}

bool ParseXmlText(tinyxml2::XMLDocument& document, const std::string& text)
{
    if (text.empty())
        return false;
    // A document without a root element counts as a failure, so callers can use RootElement
    // without a null check.
    return document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS &&
           document.RootElement() != nullptr;
}

} // namespace

// Moves current to the next URL and counts the attempts of one round. With A and B, no current and
// attempts 0, the calls give A, then B, then false with both values reset, so the next call starts
// a new round at A.
bool SelectNextURL(const std::vector<std::string>& list, std::string& current, int& attempts)
{
    if (list.empty()) {
        attempts = 0;
        current.clear();
        return false;
    }
    std::string candidate = list.front();
    if (!current.empty()) {
        auto it = std::find(list.begin(), list.end(), current);
        if (it != list.end()) {
            // At attempts 0 a URL kept from before is tried first: with A, B and C and current B,
            // the round goes B, C, A.
            if (attempts == 0) {
                candidate = *it;
            } else {
                ++it;
                candidate = it == list.end() ? list.front() : *it;
            }
        }
    }
    current = candidate;
    attempts += 1;
    // The count ends the round, not the position, since a round may begin in the middle of the
    // list.
    if (attempts > static_cast<int>(list.size())) {
        attempts = 0;
        current.clear();
        return false;
    }
    return true;
}

// Writes nothing unless logging is on and a function is set. Callers pass 0 as endOfLine for text
// that the next call completes, such as "Saving CUD file... " and then "OK".
void CUrlSelector::Log(const char* text, int endOfLine) const
{
    if (m_logging && m_logFunction)
        m_logFunction(m_logUser, text, endOfLine);
}

void CUrlSelector::LogRule() const
{
    Log(kRule);
}

void CUrlSelector::LogChosenURL(const std::string& url) const
{
    // The temporary string lives until Log returns, so its c_str() stays valid. Outside debug mode
    // the URL itself is not logged.
    Log(m_debug ? RedactUrlUserInfo(url).c_str() : "OK");
}

// Reads one Face element into out. With matchId it is the Face whose id equals m_data.faceId,
// otherwise the first one, whose id then becomes out.faceId. With useLocation the login list is
// chosen by country and city. A failed parse can leave out partly filled, so the stored and
// received data are parsed into separate objects.
bool CUrlSelector::ParseCUD(const tinyxml2::XMLElement* element, CUDData& out, bool matchId,
                            bool useLocation) const
{
    const tinyxml2::XMLElement* first = element ? element->FirstChildElement("Face") : nullptr;
    if (!first)
        return false;
    // Read from the first Face, whichever one is matched below.
    XmlQueryBool(first, "askLoginURL", out.askLoginURL);

    const tinyxml2::XMLElement* face = nullptr;
    if (matchId) {
        if (m_data.faceId.empty())
            return false;
        for (const tinyxml2::XMLElement* e = first; e; e = e->NextSiblingElement()) {
            const char* id = e->Attribute("id");
            // An element without an id that comes before the match fails the whole parse.
            if (!id)
                return false;
            if (m_data.faceId == id) {
                face = e;
                break;
            }
        }
        if (!face)
            return false;
    } else {
        face = first;
    }
    const char* id = face->Attribute("id");
    if (!id)
        return false;
    out.faceId = id;

    const tinyxml2::XMLElement* login = face->FirstChildElement("LoginURLs");
    if (useLocation) {
        const std::string country = UpperAscii(m_runtime.country);
        const std::string city = UpperAscii(m_runtime.city);
        const tinyxml2::XMLElement* chosen = nullptr;
        for (const tinyxml2::XMLElement* e = login; e && !chosen; e = e->NextSiblingElement()) {
            if (ListAllows(e, "country", country) && ListAllows(e, "city", city))
                chosen = e;
        }
        login = chosen;
    }
    ReadURLList(login, out.LoginURLs);
    ReadURLList(face->FirstChildElement("DataUpdateURLs"), out.DataUpdateURLs);
    return true;
}

// Returns false with out untouched in debug mode, without a key or when the cipher fails.
bool CUrlSelector::EncryptCUD(const std::string& text, std::string& out) const
{
    if (m_debug || m_cudKey.empty())
        return false;
    CCipher cipher;
    CBuffer buffer;
    if (!cipher.Encrypt(m_cudKey.c_str(), text.data(), static_cast<uint32_t>(text.size()), buffer))
        return false;
    out.assign(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    return true;
}

// Unlike EncryptCUD this ignores m_debug, so a debug run can still read an encrypted file.
bool CUrlSelector::DecryptCUD(const std::string& bytes, std::string& out) const
{
    if (m_cudKey.empty())
        return false;
    CCipher cipher;
    CBuffer buffer;
    if (!cipher.Decrypt(m_cudKey.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()),
                        buffer))
        return false;
    out.assign(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
    return true;
}

// Fills whichever of data and runtime is given; either may be null. When both are given, runtime
// comes second, so a file whose data is rejected changes no runtime value.
bool CUrlSelector::LoadCUDFile(const std::u16string& path, CUDData* data, RTD* runtime)
{
    Log("Loading CUD file... ", 0);
    std::string bytes;
    if (!ReadWholeLocalFile(path, bytes)) {
        Log("cannot open CUD file");
        return false;
    }
    std::string text = bytes;
    // Text that starts with "<Client" is taken as plain XML. Other content is decrypted first, and
    // if that fails the bytes go to the parser as they are.
    if (bytes.size() >= 8 && bytes.compare(0, 7, "<Client") != 0) {
        std::string plain;
        if (DecryptCUD(bytes, plain))
            text.swap(plain);
    }
    tinyxml2::XMLDocument document;
    if (!ParseXmlText(document, text)) {
        Log("failed to parse CUD file");
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (data && !ParseCUD(root, *data, true, false)) {
        Log("failed to parse CUD file");
        return false;
    }
    if (runtime) {
        if (const tinyxml2::XMLElement* location = root->FirstChildElement("Location")) {
            XmlGetAttributeString(location, "country", runtime->country);
            XmlGetAttributeString(location, "city", runtime->city);
        }
        XmlGetText(root->FirstChildElement("SelectedURL"), runtime->SelectedURL);
        XmlGetText(root->FirstChildElement("LastKnownGoodURL"), runtime->LastKnownGoodURL);
    }
    Log("OK");
    return true;
}

// Drops URLs that are not https from a list whose configured counterpart was https only; the two
// lists are judged separately. It has to run before Merge, so that refused URLs do not reach
// m_data.
void CUrlSelector::RefuseDowngrades(CUDData& data) const
{
    int refused = 0;
    if (m_httpsOnlyLogin)
        refused += DropNonHttpsUrls(data.LoginURLs);
    if (m_httpsOnlyDataUpdate)
        refused += DropNonHttpsUrls(data.DataUpdateURLs);
    if (refused > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "%d URLs refused: the configured list uses https only",
                      refused);
        Log(line);
    }
}

void CUrlSelector::DumpCUD(const char* title)
{
    if (!m_debug)
        return;
    char head[512];
    std::snprintf(head, sizeof head, "\n--- %s ---\n", title);
    Log(head);
    // The masking is done on copies, so the URLs that are used and saved keep their user-info.
    CUDData data = m_data;
    RedactEach(data.LoginURLs);
    RedactEach(data.DataUpdateURLs);
    RTD runtime = m_runtime;
    runtime.SelectedURL = RedactUrlUserInfo(runtime.SelectedURL);
    runtime.LastKnownGoodURL = RedactUrlUserInfo(runtime.LastKnownGoodURL);
    std::string xml;
    BuildCUDXml(xml, data, runtime);
    Log(xml.c_str());
    Log("\n--- end CUD data ---\n");
}

// The order matters: the predefined data gives the faceId that LoadCUDFile has to match, a
// non-empty serverList replaces the login list, the https flags are taken from the result, and
// only then is the stored file merged.
bool CUrlSelector::InitCUD(const tinyxml2::XMLElement* predefined,
                           const std::vector<std::string>& serverList,
                           const std::u16string& cudPath, bool debug)
{
    Log("");
    Log("Initializing CUD... ", 0);
    m_debug = debug;
    if (predefined) {
        if (!ParseCUD(predefined, m_data, false, false)) {
            Log("failed to parse predefined CUD");
            return false;
        }
        ParseReplaceURLs(predefined, m_runtime.replaceRules);
    }
    // An empty placeholder list stands for none: the configuration's list stays, and where
    // neither gives one (also when the configuration has the element with an empty list), the
    // stored CUD file may supply it; only when that gives none either does the start fail. An
    // all-zero server placeholder is passed on as an empty list for exactly this case, so an
    // installation whose list came in client data of an earlier run keeps starting.
    if (!serverList.empty())
        m_data.LoginURLs = serverList;
    // Both flags are taken before the file is merged, so stored or received URLs have no say in
    // them.
    m_httpsOnlyLogin = AllHttpsUrls(m_data.LoginURLs);
    m_httpsOnlyDataUpdate = AllHttpsUrls(m_data.DataUpdateURLs);
    Log("OK");
    if (!cudPath.empty()) {
        // Kept even when loading fails, so that a later SaveCUDFile can create the file.
        m_cudPath = cudPath;
        CUDData loaded;
        if (LoadCUDFile(cudPath, &loaded, &m_runtime)) {
            // The rules run before RefuseDowngrades and Merge, so both work on the URLs as
            // replaced.
            if (!m_runtime.replaceRules.empty()) {
                Log("Replacing URLs in loaded CUD file... ", 0);
                const int count = loaded.ApplyReplaceURLs(m_runtime.replaceRules);
                char line[64];
                std::snprintf(line, sizeof line, "%d URLs replaced/removed", count);
                Log(line);
            }
            RefuseDowngrades(loaded);
            Log("Updating inner CUD by loaded CUD file... ", 0);
            Log(m_data.Merge(loaded) ? "URLs updated" : "no new URLs");
        }
    }
    if (m_data.LoginURLs.empty()) {
        Log("list of predefined server URLs is empty");
        return false;
    }
    DumpCUD("initial CUD data");
    // Lets the first SaveCUDFile write even if nothing changes after the start.
    m_modified = true;
    m_initialised = true;
    return true;
}

bool CUrlSelector::SelectServerURL()
{
    if (!m_initialised)
        return false;
    LogRule();
    Log("Selecting server URL: ", 0);
    if (!m_runtime.customURL.empty()) {
        Log("cannot select while custom URL is set");
        return false;
    }
    const bool selected = SelectNextURL(m_data.LoginURLs, m_runtime.SelectedURL, m_loginAttempts);
    if (!selected) {
        Log("list depleted");
    } else {
        LogChosenURL(m_runtime.SelectedURL);
    }
    LogRule();
    // Set for a depleted list too, since SelectedURL was cleared then.
    m_modified = true;
    return selected;
}

bool CUrlSelector::SelectDataUpdateURL()
{
    // A pending custom URL does not block this choice; it concerns the login list only.
    if (!m_initialised || m_data.DataUpdateURLs.empty())
        return false;
    LogRule();
    Log("Selecting update URL: ", 0);
    const bool selected =
        SelectNextURL(m_data.DataUpdateURLs, m_runtime.selectedDataUpdateURL, m_dataUpdateAttempts);
    if (!selected) {
        Log("list depleted");
    } else {
        LogChosenURL(m_runtime.selectedDataUpdateURL);
    }
    LogRule();
    m_modified = true;
    return selected;
}

// Returns true only when the merge brought something new, so false covers both a failed parse and
// data already known. A reply that cannot be parsed leaves m_data as it was.
bool CUrlSelector::UpdateCUD(const std::string& text)
{
    if (!m_initialised)
        return false;
    Log("CUD data received");
    if (m_debug) {
        Log("\n--- incoming CUD data ---");
        Log("");
        // As received, with the user-info of its URLs masked as in the data dumps.
        Log(RedactUrlUserInfoInText(text).c_str());
        Log("\n--- end CUD data ---\n");
    }
    Log("Updating CUD by incoming data... ", 0);
    tinyxml2::XMLDocument document;
    CUDData incoming;
    if (!ParseXmlText(document, text) || !ParseCUD(document.RootElement(), incoming, true, true)) {
        Log("\nFailed to parse CUD file");
        return false;
    }
    RefuseDowngrades(incoming);
    const bool changed = m_data.Merge(incoming);
    Log(changed ? "OK" : "no new URLs");
    if (changed) {
        m_modified = true;
        DumpCUD("current CUD data");
    }
    return changed;
}

// Selects a URL from outside the login list without adding it. SelectServerURL then refuses to
// choose until AcceptCustomURL adds the URL or DropCustomURL takes it back.
bool CUrlSelector::SetCustomURL(const std::string& url)
{
    if (!m_initialised)
        return false;
    LogRule();
    Log("Setting custom URL: ", 0);
    if (url.empty()) {
        Log("URL is empty");
        return false;
    }
    if (Contains(m_data.LoginURLs, url)) {
        Log("URL already exist");
        return false;
    }
    m_runtime.SelectedURL = url;
    m_runtime.customURL = url;
    m_loginAttempts = 0;
    m_modified = true;
    LogChosenURL(url);
    LogRule();
    return true;
}

bool CUrlSelector::AcceptCustomURL()
{
    if (!m_initialised || m_runtime.customURL.empty())
        return false;
    LogRule();
    Log("Accepting custom server URL... ", 0);
    if (Contains(m_data.LoginURLs, m_runtime.customURL)) {
        m_runtime.customURL.clear();
        Log("URL already exist");
        return false;
    }
    m_data.LoginURLs.push_back(m_runtime.customURL);
    m_runtime.SelectedURL = m_runtime.customURL;
    // The custom URL counts as the first attempt of a round. Added after A and B, it is followed
    // by A and then B, and the next call finds the list depleted.
    m_loginAttempts = 1;
    m_runtime.customURL.clear();
    m_modified = true;
    Log("OK");
    LogRule();
    DumpCUD("current CUD data");
    return true;
}

void CUrlSelector::DropCustomURL()
{
    if (!m_initialised || m_runtime.customURL.empty())
        return;
    // SetCustomURL refuses a listed URL, so a match here means that the list has changed since.
    auto it = std::find(m_data.LoginURLs.begin(), m_data.LoginURLs.end(), m_runtime.customURL);
    if (it != m_data.LoginURLs.end()) {
        m_data.LoginURLs.erase(it);
        // One URL fewer takes one attempt off, so that the count still fits the shorter list.
        if (m_loginAttempts > 0)
            --m_loginAttempts;
        m_modified = true;
    }
    if (m_runtime.SelectedURL == m_runtime.customURL) {
        m_loginAttempts = 0;
        m_runtime.SelectedURL.clear();
        m_modified = true;
    }
    m_runtime.customURL.clear();
}

// Runtime data taken from the file does not count as a change: without an earlier modification
// nothing is read or written. If the file cannot be loaded for the merge, the save goes on with
// the values in memory.
bool CUrlSelector::SaveCUDFile(bool mergeRuntimeData)
{
    if (!m_initialised || m_cudPath.empty())
        return false;
    Log("Saving CUD file... ", 0);
    if (!m_modified) {
        Log("not modified");
        return false;
    }
    if (mergeRuntimeData) {
        Log("need to merge RTD");
        RTD stored;
        if (LoadCUDFile(m_cudPath, nullptr, &stored)) {
            Log("Updating RTD... ", 0);
            bool changed = false;
            // A stored value wins over the one in memory unless it is empty. SelectedURL is not
            // taken over.
            const auto take = [&changed](const std::string& theirs, std::string& ours) {
                if (!theirs.empty() && theirs != ours) {
                    ours = theirs;
                    changed = true;
                }
            };
            take(stored.LastKnownGoodURL, m_runtime.LastKnownGoodURL);
            take(stored.country, m_runtime.country);
            take(stored.city, m_runtime.city);
            Log(changed ? "RTD updated" : "no new RTD");
        }
    }
    return WriteCUDFile();
}

bool CUrlSelector::WriteCUDFile()
{
    std::string xml;
    if (!BuildCUDXml(xml, m_data, m_runtime)) {
        Log("CUD not initialized properly");
        return false;
    }
    std::string bytes;
    // bytes is still empty when EncryptCUD fails, so the swap puts the plain XML there;
    // LoadCUDFile accepts both forms.
    if (!EncryptCUD(xml, bytes))
        bytes.swap(xml);
    bool writeFailed = false;
    if (!ReplaceLocalFile(m_cudPath, bytes.data(), bytes.size(), &writeFailed)) {
        Log(writeFailed ? "CUD file writing failed" : "cannot open CUD file for writing");
        return false;
    }
    // Cleared only after the file was replaced, so a failed save can be tried again.
    m_modified = false;
    Log("OK");
    return true;
}
