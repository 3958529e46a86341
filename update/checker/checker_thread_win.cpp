#include "update/checker/checker_thread_win.h"

#include <vector>

#include "update/data/image_crc.h"

namespace {

std::wstring OwnModulePath() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(path, n);
}

}  // namespace

CCheckerThread::~CCheckerThread() { Finish(INFINITE); }

void CCheckerThread::Init(const std::u16string& installFolder,
                          const std::u16string& launcherFileName, const std::string& language,
                          const std::string& newText, const std::string& previousText,
                          HWND owner, DownloadQueue* queue, bool loadAddPkg, bool mayDelete) {
  m_owner = owner;
  CCheckerCore::Init(installFolder, launcherFileName, language, newText, previousText, queue,
                     loadAddPkg, mayDelete);
}

void CCheckerThread::InitFast(const std::u16string& installFolder,
                              const std::u16string& launcherFileName,
                              const std::string& language, const std::string& newText,
                              const std::string& previousText, HWND owner,
                              DownloadQueue* queue) {
  m_owner = owner;
  CCheckerCore::InitFast(installFolder, launcherFileName, language, newText, previousText,
                         queue);
}

void CCheckerThread::InitAddPackages(const std::u16string& installFolder,
                                     const std::string& newText, HWND owner,
                                     DownloadQueue* queue,
                                     const std::set<std::u16string>& packs) {
  m_owner = owner;
  CCheckerCore::InitAddPackages(installFolder, newText, queue, packs);
}

bool CCheckerThread::Finish(DWORD milliseconds) {
  RequestStop();
  return Stop(milliseconds);
}

void CCheckerThread::PostResult(int result) {
  if (m_owner) PostMessageW(m_owner, kCheckFinishedMessage, 0, static_cast<LPARAM>(result));
}

std::string CCheckerThread::RunningLauncherVersion() {
  const std::wstring path = OwnModulePath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::string();
  std::vector<uint8_t> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::string();
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info)
    return std::string();
  char text[64];
  wsprintfA(text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
            HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return text;
}

int64_t CCheckerThread::RunningLauncherSize() {
  const std::wstring path = OwnModulePath();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER size;
  const bool ok = GetFileSizeEx(h, &size) != 0;
  CloseHandle(h);
  return ok ? size.QuadPart : -1;
}

uint32_t CCheckerThread::RunningLauncherCrc(uint32_t& crc) {
  return GetLauncherImageCrc(nullptr, 0, crc);
}
