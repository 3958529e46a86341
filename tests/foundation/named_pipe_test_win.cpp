#include "foundation/named_pipe_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

std::wstring UniquePipeName(const wchar_t* tag)
{
    return MakePipePath(std::wstring(L"launcher_test_") + tag + L"_" +
                        std::to_wstring(::GetCurrentProcessId()));
}

TEST(Pipe, ConnectToMissingPipeFailsAtOnce)
{
    CNamedPipe client;
    DWORD before = ::GetTickCount();
    EXPECT_FALSE(client.Connect(UniquePipeName(L"missing")));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_LT(::GetTickCount() - before, 2000u);
}

TEST(Pipe, ClosedEndpointRefusesTransfers)
{
    CNamedPipe pipe;
    char byte = 0;
    EXPECT_FALSE(pipe.Write(&byte, 1));
    EXPECT_FALSE(pipe.Read(&byte, 1));
    EXPECT_TRUE(pipe.Close());
}

TEST(Pipe, CreateTwiceWithSameNameKeepsHandle)
{
    CNamedPipe server;
    std::wstring name = UniquePipeName(L"twice");
    ASSERT_TRUE(server.Create(name));
    HANDLE first = server.Handle();
    EXPECT_TRUE(server.Create(name));
    EXPECT_EQ(server.Handle(), first);
}

TEST(Pipe, SecondCreatorOfSameNameFails)
{
    CNamedPipe server, squatter;
    std::wstring name = UniquePipeName(L"first");
    ASSERT_TRUE(server.Create(name));
    EXPECT_FALSE(squatter.Create(name));
    // A squatter that came first makes our creation fail too (first-instance rule).
    server.Close();
    ASSERT_TRUE(squatter.Create(name));
    EXPECT_FALSE(server.Create(name));
}

TEST(Pipe, SplitWritesArriveAsOneRead)
{
    CNamedPipe server, client;
    std::wstring name = UniquePipeName(L"split");
    ASSERT_TRUE(server.Create(name));
    ASSERT_TRUE(client.Connect(name));
    EXPECT_EQ(server.GetPeerProcessId(), ::GetCurrentProcessId());
    EXPECT_EQ(client.GetPeerProcessId(), ::GetCurrentProcessId());
    EXPECT_TRUE(server.IsPeerProcess(::GetCurrentProcessId()));
    EXPECT_FALSE(server.IsPeerProcess(::GetCurrentProcessId() + 4));

    std::thread writer([&client] {
        client.Write("abc", 3);
        ::Sleep(100);
        client.Write("defgh", 5);
    });
    char buffer[9] = {};
    EXPECT_TRUE(server.Read(buffer, 8));
    writer.join();
    EXPECT_STREQ(buffer, "abcdefgh");

    // The other direction.
    ASSERT_TRUE(server.Write("xyz", 3));
    char back[4] = {};
    EXPECT_TRUE(client.Read(back, 3));
    EXPECT_STREQ(back, "xyz");
}

TEST(Pipe, PeerClosingEarlyFailsRead)
{
    CNamedPipe server;
    std::wstring name = UniquePipeName(L"early");
    ASSERT_TRUE(server.Create(name));
    // The client announces itself before the server reads (a server pipe that no client
    // has opened yet refuses reads).
    auto client = std::make_unique<CNamedPipe>();
    ASSERT_TRUE(client->Connect(name));
    std::thread peer([&client] {
        client->Write("abc", 3);
        client->Close();
    });
    char buffer[8] = {};
    EXPECT_FALSE(server.Read(buffer, 8));
    peer.join();
    EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
}

TEST(Pipe, WriteToVanishedPeerFails)
{
    CNamedPipe server;
    std::wstring name = UniquePipeName(L"vanished");
    ASSERT_TRUE(server.Create(name));
    {
        CNamedPipe client;
        ASSERT_TRUE(client.Connect(name));
    }
    EXPECT_FALSE(server.Write("abc", 3));
}

TEST(Pipe, BusyPipeThatStaysBusyGivesUpAfterTheWait)
{
    CNamedPipe server, first, second;
    std::wstring name = UniquePipeName(L"busy");
    ASSERT_TRUE(server.Create(name));
    ASSERT_TRUE(first.Connect(name)); // the one instance is taken
    DWORD before = ::GetTickCount();
    EXPECT_FALSE(second.Connect(name));
    DWORD elapsed = ::GetTickCount() - before;
    EXPECT_GE(elapsed, 9000u); // one 10000 ms wait for the busy pipe, then give up
    EXPECT_LT(elapsed, 60000u);
    EXPECT_FALSE(second.IsOpen());
}

// An outside program (the command interpreter) writes into our pipe.
TEST(Pipe, OutsideClientIsRead)
{
    CNamedPipe server;
    std::wstring name = UniquePipeName(L"cmd");
    ASSERT_TRUE(server.Create(name));
    std::wstring commandLine = L"cmd.exe /c \"echo hi>" + name + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE,
                                 CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    // Wait until the interpreter has opened the pipe: before that, reads are refused.
    BOOL connected = ::ConnectNamedPipe(server.Handle(), nullptr);
    EXPECT_TRUE(connected || ::GetLastError() == ERROR_PIPE_CONNECTED);
    char buffer[3] = {};
    bool read = server.Read(buffer, 2);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ASSERT_TRUE(read);
    EXPECT_STREQ(buffer, "hi");
}

} // namespace

// A standard user who elevates with an administrator's password starts the assistant as that
// administrator: the pipe must let Administrators (and SYSTEM) in besides the user. Wine runs
// one account only, so the DACL on the created pipe is read back and checked instead of opening
// the pipe as a second account.
TEST(Pipe, DaclGrantsUserSystemAndAdministrators_SecondAccountUntestableUnderWine)
{
    CNamedPipe server;
    std::wstring name = MakePipePath(L"pipe_dacl_" + std::to_wstring(::GetCurrentProcessId()));
    ASSERT_TRUE(server.Create(name));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(::GetSecurityInfo(server.Handle(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    std::wstring sddl = text;
    ::LocalFree(text);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 3) << "the user, SYSTEM and Administrators, nobody else";
    ::LocalFree(descriptor);
    EXPECT_EQ(sddl, PipeSecurityText());
    EXPECT_NE(sddl.find(L"D:P"), std::wstring::npos) << "no inherited entries";
    EXPECT_NE(sddl.find(L"(A;;GA;;;SY)"), std::wstring::npos);
    EXPECT_NE(sddl.find(L"(A;;GA;;;BA)"), std::wstring::npos);
}
