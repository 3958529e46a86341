#pragma once

#include <windows.h>

// A kernel object handle closed when its holder goes. Null and INVALID_HANDLE_VALUE (what the
// opening calls return on failure) hold nothing.
class CScopedHandle {
public:
    explicit CScopedHandle(HANDLE handle) : m_handle(handle) {}
    ~CScopedHandle()
    {
        if (IsValid())
            ::CloseHandle(m_handle);
    }
    CScopedHandle(const CScopedHandle&) = delete;
    CScopedHandle& operator=(const CScopedHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
