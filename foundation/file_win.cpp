/*
 * Owns a Win32 file handle: attaching or opening closes the one held before, detaching gives up
 * ownership without closing, and the destructor closes what is left.
 */
#include "foundation/file_win.h"

CFile::~CFile()
{
    Close();
}

void CFile::Attach(HANDLE handle)
{
    // Attaching the handle already held must not close it.
    if (IsOpen() && handle != m_handle)
        ::CloseHandle(m_handle);
    m_handle = handle;
}

HANDLE CFile::Detach()
{
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    return handle;
}

bool CFile::Close()
{
    if (!IsOpen())
        return false;
    if (!::CloseHandle(m_handle))
        return false;
    m_handle = INVALID_HANDLE_VALUE;
    return true;
}

bool CFile::Flush()
{
    return IsOpen() && ::FlushFileBuffers(m_handle);
}

bool CFileT<wchar_t>::Open(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags)
{
    Close();
    if (!path)
        return false;
    m_handle = ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    return IsOpen();
}

bool CFileT<wchar_t>::Close()
{
    if (!IsOpen())
        return false;
    BOOL closed = ::CloseHandle(m_handle);
    // The member is cleared even when closing failed, so a second close is not tried on the same
    // value.
    m_handle = INVALID_HANDLE_VALUE;
    return closed != FALSE;
}
