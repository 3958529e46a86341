#pragma once

#include <windows.h>

// Owner of one Win32 file handle; INVALID_HANDLE_VALUE means closed.
class CFile {
public:
    CFile() = default;
    explicit CFile(HANDLE handle) : m_handle(handle) {}
    virtual ~CFile();

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_handle; }
    // Takes ownership of a handle, closing the one held before.
    void Attach(HANDLE handle);
    // Gives the handle up without closing it.
    HANDLE Detach();
    // The handle is forgotten only when CloseHandle succeeded.
    bool Close();
    bool Flush();

protected:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

template <class Ch>
class CFileT;

// File handle owner of the update-data reader and writer; forgets the handle even when
// CloseHandle fails.
template <>
class CFileT<wchar_t> : public CFile {
public:
    CFileT() = default;
    explicit CFileT(HANDLE handle) : CFile(handle) {}
    ~CFileT() override { Close(); }

    bool Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL);
    bool Close();
};
