/*
 * Copies a theme's font files from an archive into a temporary folder, registers them with GDI for
 * this process and later undoes both. Unpack fills m_unpacked and m_created, Init turns m_unpacked
 * into m_registered, Uninit walks m_registered, and DeleteFolder works from m_created and
 * m_folder. Uninit has to run before DeleteFolder, because the system may hold a registered font
 * file open. A null log is accepted throughout, since output goes through one helper that checks
 * it.
 */
#include "ui/fonts/private_fonts_win.h"

#include "ui/fonts/font_entry_rules.h"

#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "update/archive/archive_helper_rar.h"

namespace {

// AddFontResourceExW and RemoveFontResourceExW must get the same flags, or the removal does not
// match the registration.
const DWORD kPrivateFontFlags = FR_PRIVATE | FR_NOT_ENUM;

void Log(CLogImplW* log, const std::wstring& text, bool newline)
{
    if (log != nullptr)
        log->Write(text.c_str(), newline);
}

// A new folder with a unique name in the temporary folder; empty when none could be made.
std::wstring MakeFontsFolder()
{
    wchar_t tempPath[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, tempPath);
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    wchar_t name[MAX_PATH + 1] = {};
    // With 0 as the unique number the call also creates an empty file under the name it picks.
    // That file has to go before a folder can take the name.
    if (::GetTempFileNameW(tempPath, L"FNT", 0, name) == 0)
        return std::wstring();
    ::DeleteFileW(name);
    // The name was free a moment ago; a folder that exists now belongs to someone else.
    if (!::CreateDirectoryW(name, nullptr))
        return std::wstring();
    // The trailing backslash lets Unpack append file names directly; DeleteFolder cuts it off
    // again.
    return std::wstring(name) + L"\\";
}

bool WriteNewFile(const std::wstring& path, const uint8_t* data, uint32_t size)
{
    // CREATE_NEW fails when the path exists, so a second entry with the same name keeps the first
    // file and is not counted.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure, and the partial file is then deleted rather than left for
    // registration.
    bool ok = ::WriteFile(file, data, size, &written, nullptr) && written == size;
    ::CloseHandle(file);
    if (!ok)
        ::DeleteFileW(path.c_str());
    return ok;
}

} // namespace

CPrivateFonts::~CPrivateFonts()
{
    Uninit(nullptr);
    DeleteFolder(nullptr);
}

int CPrivateFonts::Unpack(const CArchiveHelperRar& store, const std::string& themePath,
                          CLogImplW* log)
{
    Log(log, L"", true);
    Log(log, L"Unpack fonts to temp", false);
    Log(log, L"", true);
    // m_folder and m_created are kept, so a repeated Unpack reuses the folder and DeleteFolder
    // still removes the files of earlier calls.
    m_unpacked.clear();
    const std::string prefix = themePath + "fonts\\";
    bool any = false;
    bool folderRefused = false;
    int written = 0;
    for (const std::string& path : store.Paths()) {
        std::string name;
        if (!IsFontEntry(path, prefix, name))
            continue;
        // The folder is made at the first font entry, so a theme without fonts creates nothing on
        // disk.
        if (!any) {
            any = true;
            if (m_folder.empty())
                m_folder = MakeFontsFolder();
            folderRefused = m_folder.empty();
        }
        if (folderRefused)
            break;
        std::wstring target = m_folder + Utf8ToWide(name);
        Log(log, L"  " + Utf8ToWide(path) + L" to ", false);
        Log(log, target, true);
        m_unpacked.push_back(target);
        if (!IsPlainFontFileName(name))
            continue;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!store.GetFile(path, &data, &size))
            continue;
        if (WriteNewFile(target, data, size)) {
            m_created.push_back(target);
            ++written;
        }
        CArchiveHelperRar::FreeFile(data);
    }
    if (!any)
        Log(log, L" .. no new fonts", true);
    else if (folderRefused)
        Log(log, L" .. Fail: no folder for the fonts", true);
    return written;
}

bool CPrivateFonts::Init(CLogImplW* log)
{
    Log(log, L"Init fonts", true);
    m_registered.clear();
    for (const std::wstring& path : m_unpacked) {
        Log(log, L"  " + path, false);
        // The call returns the number of fonts added, so 0 means failure.
        bool added = ::AddFontResourceExW(path.c_str(), kPrivateFontFlags, nullptr) > 0;
        if (added)
            m_registered.push_back(path);
        Log(log, added ? L" .. OK" : L" .. Fail", true);
    }
    Log(log, L"", true);
    return true;
}

void CPrivateFonts::Uninit(CLogImplW* log)
{
    Log(log, L"Uninit fonts", true);
    if (m_registered.empty())
        return;
    for (const std::wstring& path : m_registered) {
        Log(log, L"  " + path, false);
        bool removed = ::RemoveFontResourceExW(path.c_str(), kPrivateFontFlags, nullptr) != 0;
        Log(log, removed ? L" .. OK" : L" .. Fail", true);
    }
    m_registered.clear();
}

void CPrivateFonts::DeleteFolder(CLogImplW* log)
{
    if (m_folder.empty())
        return;
    Log(log, L"Delete fonts from temp", true);
    for (const std::wstring& path : m_created)
        ::DeleteFileW(path.c_str());
    m_created.clear();
    m_unpacked.clear();
    // Drops the trailing backslash. RemoveDirectoryW succeeds only on an empty folder, which is
    // why the files are deleted first.
    std::wstring folder = m_folder.substr(0, m_folder.size() - 1);
    ::RemoveDirectoryW(folder.c_str());
    m_folder.clear();
}
