// Store of the client update data and selector of the server URL in use. UI thread only.
#pragma once
#include <string>
#include <vector>

#include "foundation/log_callback.h"
#include "update/data/cud_data.h"

namespace tinyxml2 {
class XMLElement;
}

// The one default of the CUD key setting; the configuration may give another.
extern const char kDefaultCudKeyText[];

// Selects the next URL of `list` after `current` (or `current` itself while attempts is 0);
// false, with current emptied and attempts 0, when the list is empty or depleted.
bool SelectNextURL(const std::vector<std::string>& list, std::string& current, int& attempts);

class CUrlSelector {
public:
    CUrlSelector() = default;
    virtual ~CUrlSelector() = default;

    void SetLogging(bool logging) { m_logging = logging; }
    void SetLogFunction(LogCallback function, void* user)
    {
        m_logFunction = function;
        m_logUser = user;
    }
    // Null or empty: no key (the file is then written as plain XML).
    void SetCudKey(const char* keyText) { m_cudKey = keyText ? keyText : ""; }

    // `predefined`: the configuration's ClientUpdateData element or null; `serverList`: the
    // placeholder's server URLs (empty = none); `cudPath`: CUD.dat (empty = no file). False when
    // the element cannot be parsed or no server URL is left once the file was merged. A list the
    // configuration and placeholders give with https URLs only takes no other scheme from the
    // file or from a data-update answer.
    bool InitCUD(const tinyxml2::XMLElement* predefined, const std::vector<std::string>& serverList,
                 const std::u16string& cudPath, bool debug);
    bool SelectServerURL();
    // The next data-update address (for fetching the client update data again); false when
    // the list has none or is depleted.
    bool SelectDataUpdateURL();
    bool UpdateCUD(const std::string& text);
    bool SetCustomURL(const std::string& url);
    bool AcceptCustomURL();
    void DropCustomURL();
    bool SaveCUDFile(bool mergeRuntimeData);

    bool ParseCUD(const tinyxml2::XMLElement* element, CUDData& out, bool matchId,
                  bool useLocation) const;
    bool LoadCUDFile(const std::u16string& path, CUDData* data, RTD* runtime);
    bool EncryptCUD(const std::string& text, std::string& out) const;
    bool DecryptCUD(const std::string& bytes, std::string& out) const;
    void DumpCUD(const char* title);

    const std::string& SelectedURL() const { return m_runtime.SelectedURL; }
    std::string& SelectedDataUpdateURL() { return m_runtime.selectedDataUpdateURL; }
    int& DataUpdateAttempts() { return m_dataUpdateAttempts; }
    const std::string& CustomURL() const { return m_runtime.customURL; }
    const std::vector<std::string>& LoginURLs() const { return m_data.LoginURLs; }
    const std::vector<std::string>& DataUpdateURLs() const { return m_data.DataUpdateURLs; }
    bool AskLoginURL() const { return m_data.askLoginURL; }
    bool DebugMode() const { return m_debug; }
    bool IsModified() const { return m_modified; }
    int LoginAttempts() const { return m_loginAttempts; }
    const CUDData& Data() const { return m_data; }
    RTD& RuntimeData() { return m_runtime; }

private:
    void Log(const char* text, int endOfLine = 1) const;
    void LogRule() const;
    // Debug mode names the URL, its user info masked; otherwise "OK".
    void LogChosenURL(const std::string& url) const;
    bool WriteCUDFile();
    // Drops the URLs that would move a list configured with https only to another scheme.
    void RefuseDowngrades(CUDData& data) const;

    CUDData m_data;
    RTD m_runtime;
    int m_loginAttempts = 0;
    int m_dataUpdateAttempts = 0;
    std::u16string m_cudPath;
    std::string m_cudKey;
    bool m_initialised = false;
    bool m_debug = false;
    bool m_modified = false;
    bool m_logging = false;
    bool m_httpsOnlyLogin = false;
    bool m_httpsOnlyDataUpdate = false;
    void* m_logUser = nullptr;
    LogCallback m_logFunction = nullptr;
};
