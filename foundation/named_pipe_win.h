#pragma once

#include <windows.h>

#include <string>

// One end of a local named pipe, used as server or client; blocking transfers.
class CNamedPipe {
public:
    CNamedPipe() = default;
    ~CNamedPipe();

    CNamedPipe(const CNamedPipe&) = delete;
    CNamedPipe& operator=(const CNamedPipe&) = delete;

    // Server side. The pipe must be the first instance of its name, refuses remote clients
    // and is open to the current user, SYSTEM and Administrators (PipeSecurityText). The same
    // name again keeps the open pipe.
    bool Create(const std::wstring& name);
    // Client side. Opens with identification-only impersonation; retries a busy pipe.
    bool Connect(const std::wstring& name);
    // True only when every byte was written.
    bool Write(const void* bytes, DWORD count);
    // True exactly when `count` bytes arrived.
    bool Read(void* buffer, DWORD count);
    // The same, but false when the bytes have not all arrived by `deadline` (a GetTickCount
    // value): a peer that stays silent cannot keep the reader waiting.
    bool ReadBefore(void* buffer, DWORD count, DWORD deadline);
    bool Close();

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    const std::wstring& Name() const { return m_name; }
    HANDLE Handle() const { return m_handle; }

    // Process id of the other end (the client for a server pipe, the server for a client
    // pipe); 0 when unknown.
    DWORD GetPeerProcessId() const;
    // Callers compare the peer with the process they expect.
    bool IsPeerProcess(DWORD processId) const;

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_name;
    bool m_isServer = false;
};

// The pipe's DACL as SDDL text: full access for the current user, SYSTEM and Administrators.
std::wstring PipeSecurityText();

// "\\.\pipe\" followed by the name.
std::wstring MakePipePath(const std::wstring& name);
