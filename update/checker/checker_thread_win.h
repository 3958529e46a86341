// The checker as a worker thread of the controller: reports to the owner window with the
// check-finished message; the window only wakes the controller, which then reads the results
// from this object (nothing travels as a pointer inside the message).
#pragma once
#include <windows.h>

#include "foundation/thread_win.h"
#include "update/checker/checker_core.h"
#include "wire/window_messages.h"

class CCheckerThread : public CThread, public CCheckerCore {
public:
    CCheckerThread() = default;
    ~CCheckerThread() override;

    void Init(const std::u16string& installFolder, const std::u16string& launcherFileName,
              const std::string& language, const std::string& newText,
              const std::string& previousText, HWND owner, DownloadQueue* queue, bool loadAddPkg,
              bool mayDelete);
    void InitFast(const std::u16string& installFolder, const std::u16string& launcherFileName,
                  const std::string& language, const std::string& newText,
                  const std::string& previousText, HWND owner, DownloadQueue* queue);
    void InitAddPackages(const std::u16string& installFolder, const std::string& newText,
                         HWND owner, DownloadQueue* queue, const std::set<std::u16string>& packs);

    void Run() override { RunCheck(); }
    // Stops a run: sets the stop flag, wakes a waiting check, then waits for the thread.
    bool Finish(DWORD milliseconds);

protected:
    void PostResult(int result) override;
    std::string RunningLauncherVersion() override;
    int64_t RunningLauncherSize() override;
    uint32_t RunningLauncherCrc(uint32_t& crc) override;
    void GiveUpTimeSlice() override { Sleep(0); }

private:
    HWND m_owner = nullptr;
};
