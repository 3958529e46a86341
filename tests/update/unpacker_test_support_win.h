/*
 * Gives the tests an unpacker that stores its messages instead of posting them to a window, plus
 * folder, file and archive helpers. The unpacker thread adds to the message list and signals a
 * condition variable; the test thread waits on it or takes a copy of the list, both under one
 * mutex.
 */
#pragma once
// Helpers of the unpacker tests: a scratch folder, a recording unpacker, a stored ZIP maker.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "update/unpacker/unpacker_thread_win.h"

struct PostedMessage {
    UINT message;
    LPARAM lParam;
};

class CRecordingUnpacker : public CUnpackerThread {
public:
    std::vector<PostedMessage> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    // Waits for eWindowsMessage_UnpackFinished; -1 when none came in time.
    LPARAM WaitFinished(int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is compared, not just the signal, so a message that came before the wait is
        // not missed.
        const bool got = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [this] { return m_finishedSeen < CountFinished(); });
        if (!got)
            return -1;
        // Each successful wait uses up one finish message: the first call returns the first
        // lParam, the second call the second.
        ++m_finishedSeen;
        LPARAM last = 0;
        size_t seen = 0;
        for (const PostedMessage& m : m_messages) {
            if (m.message == eWindowsMessage_UnpackFinished && ++seen == m_finishedSeen)
                last = m.lParam;
        }
        return last;
    }
    // The flag is set under the unpacker's lock before the wake-up, so the woken thread finds it
    // set.
    void Finish()
    {
        EnterCriticalSection(&Lock());
        m_bFinish = true;
        LeaveCriticalSection(&Lock());
        Wake();
    }

protected:
    void PostToOwner(UINT message, WPARAM, LPARAM lParam) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({message, lParam});
        m_changed.notify_all();
    }

private:
    // The caller must hold m_mutex, which cannot be locked twice by one thread.
    size_t CountFinished() const
    {
        size_t n = 0;
        for (const PostedMessage& m : m_messages)
            n += m.message == eWindowsMessage_UnpackFinished;
        return n;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PostedMessage> m_messages;
    size_t m_finishedSeen = 0;
};

class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    const std::wstring& Path() const { return m_path; }
    std::wstring Sub(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

void RemoveTree(const std::wstring& folder);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadBytes(const std::wstring& path, std::string& bytes);
bool Exists(const std::wstring& path);
// A ZIP archive of the entries: method 0 (stored, packed = data) or 8 (packed = raw deflate).
struct ZipEntry {
    std::string name;
    std::string data;
    std::string packed;
    uint16_t method;
};
std::string ZipOf(const std::vector<ZipEntry>& entries);
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
