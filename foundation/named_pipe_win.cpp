#include "foundation/named_pipe_win.h"

#include <sddl.h>

#include <memory>
#include <vector>

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace {

const DWORD kPipeBufferSize = 1024;
const int kConnectAttempts = 5;
const DWORD kBusyWaitMs = 10000;
const DWORD kSilentPeerPollMs = 10;

// SDDL text of the current user's SID, empty when the token cannot be read.
std::wstring CurrentUserSidText()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    std::wstring result;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size) {
        std::vector<BYTE> data(size);
        if (::GetTokenInformation(token, TokenUser, data.data(), size, &size)) {
            LPWSTR text = nullptr;
            auto* user = reinterpret_cast<TOKEN_USER*>(data.data());
            if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
                result = text;
                ::LocalFree(text);
            }
        }
    }
    ::CloseHandle(token);
    return result;
}

// Security descriptor of PipeSecurityText().
class CPipeSecurity {
public:
    CPipeSecurity()
    {
        std::wstring sddl = PipeSecurityText();
        if (sddl.empty())
            return;
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                               &m_descriptor, nullptr);
    }
    ~CPipeSecurity()
    {
        if (m_descriptor)
            ::LocalFree(m_descriptor);
    }
    SECURITY_ATTRIBUTES* Attributes()
    {
        if (!m_descriptor)
            return nullptr;
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        return &m_attributes;
    }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes = {};
};

} // namespace

std::wstring PipeSecurityText()
{
    std::wstring sid = CurrentUserSidText();
    if (sid.empty())
        return std::wstring();
    // The user, and the accounts an elevated peer may run as: a standard user who elevates
    // with an administrator's password starts the peer as that administrator, who is a member
    // of Administrators. The peer's process id is checked on top of this.
    return L"D:P(A;;GA;;;" + sid + L")(A;;GA;;;SY)(A;;GA;;;BA)";
}

std::wstring MakePipePath(const std::wstring& name)
{
    return L"\\\\.\\pipe\\" + name;
}

CNamedPipe::~CNamedPipe()
{
    Close();
}

bool CNamedPipe::Create(const std::wstring& name)
{
    if (IsOpen() && m_name == name)
        return true;
    Close();
    m_name = name;
    CPipeSecurity security;
    SECURITY_ATTRIBUTES* attributes = security.Attributes();
    if (!attributes)
        return false; // never fall back to the default (wider) security
    m_handle = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                      PIPE_REJECT_REMOTE_CLIENTS,
                                  1, kPipeBufferSize, kPipeBufferSize, 0, attributes);
    m_isServer = IsOpen();
    return IsOpen();
}

bool CNamedPipe::Connect(const std::wstring& name)
{
    Close();
    m_name = name;
    m_isServer = false;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        m_handle =
            ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (IsOpen())
            return true;
        if (::GetLastError() != ERROR_PIPE_BUSY)
            return false;
        if (!::WaitNamedPipeW(name.c_str(), kBusyWaitMs))
            return false;
    }
    return false;
}

bool CNamedPipe::Write(const void* bytes, DWORD count)
{
    if (!IsOpen())
        return false;
    DWORD written = 0;
    if (!::WriteFile(m_handle, bytes, count, &written, nullptr))
        return false;
    return written == count;
}

bool CNamedPipe::Read(void* buffer, DWORD count)
{
    if (!IsOpen())
        return false;
    auto* out = static_cast<BYTE*>(buffer);
    DWORD total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!::ReadFile(m_handle, out + total, count - total, &got, nullptr))
            break;
        total += got;
    }
    return total == count;
}

bool CNamedPipe::ReadBefore(void* buffer, DWORD count, DWORD deadline)
{
    if (!IsOpen())
        return false;
    auto* out = static_cast<BYTE*>(buffer);
    DWORD total = 0;
    while (total < count) {
        DWORD available = 0;
        if (!::PeekNamedPipe(m_handle, nullptr, 0, nullptr, &available, nullptr))
            return false; // the peer closed its end
        if (available == 0) {
            if (static_cast<LONG>(::GetTickCount() - deadline) >= 0)
                return false;
            ::Sleep(kSilentPeerPollMs);
            continue;
        }
        // Only what is there already is read, so this read never blocks.
        DWORD got = 0;
        DWORD wanted = available < count - total ? available : count - total;
        if (!::ReadFile(m_handle, out + total, wanted, &got, nullptr))
            return false;
        total += got;
    }
    return true;
}

bool CNamedPipe::Close()
{
    m_name.clear();
    if (IsOpen()) {
        ::FlushFileBuffers(m_handle);
        ::DisconnectNamedPipe(m_handle);
        ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    m_isServer = false;
    return true;
}

DWORD CNamedPipe::GetPeerProcessId() const
{
    if (!IsOpen())
        return 0;
    ULONG processId = 0;
    BOOL known = m_isServer ? ::GetNamedPipeClientProcessId(m_handle, &processId)
                            : ::GetNamedPipeServerProcessId(m_handle, &processId);
    return known ? processId : 0;
}

bool CNamedPipe::IsPeerProcess(DWORD processId) const
{
    return processId != 0 && GetPeerProcessId() == processId;
}
