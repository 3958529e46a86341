// The rights each folder walk asks for on its root. Wine keeps no file access-control lists, so a
// folder the user may list and delete but does not own cannot be made here; instead the access
// granted to the walk's own handle of the root is read while the walk runs.
#include "foundation/file_system_win.h"
#include "foundation/tree_walker_win.h"

#include <gtest/gtest.h>
#include <winternl.h>

#include <functional>
#include <string>

namespace {

struct BasicObjectInfo {
    ULONG Attributes;
    ACCESS_MASK GrantedAccess;
    ULONG HandleCount;
    ULONG PointerCount;
    ULONG Reserved[10];
};

using QueryObjectFn = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);

std::wstring g_watchedRoot; // the root whose handles are looked at during a walk
ACCESS_MASK g_seenAccess = 0;
int g_rootHandlesSeen = 0;

std::wstring FinalPath(HANDLE handle)
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path, MAX_PATH * 2, 0);
    if (length == 0 || length >= MAX_PATH * 2)
        return std::wstring();
    std::wstring text(path, length);
    if (text.compare(0, 4, L"\\\\?\\") == 0)
        text.erase(0, 4);
    return text;
}

// Every handle of this process that names the watched root adds its granted access.
void NoteRootHandles()
{
    static const QueryObjectFn query = reinterpret_cast<QueryObjectFn>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject"));
    ASSERT_NE(query, nullptr);
    for (ULONG_PTR value = 4; value < 0x4000; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (::GetFileType(handle) != FILE_TYPE_DISK)
            continue;
        if (lstrcmpiW(FinalPath(handle).c_str(), g_watchedRoot.c_str()) != 0)
            continue;
        BasicObjectInfo info = {};
        if (query(handle, ObjectBasicInformation, &info, sizeof info, nullptr) == 0) {
            g_seenAccess |= info.GrantedAccess;
            ++g_rootHandlesSeen;
        }
    }
}

} // namespace

// The walker stops here before each entry it opens (the product's version does nothing).
void PauseForTest(const wchar_t* moment, const std::wstring&)
{
    if (!g_watchedRoot.empty() && lstrcmpW(moment, L"entry") == 0)
        NoteRootHandles();
}

namespace {

class WalkAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_root = std::wstring(temp) + L"walk_access_" + std::to_wstring(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryW(m_root.c_str(), nullptr));
        Fill();
        HANDLE h = ::CreateFileW(m_root.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        m_final = FinalPath(h);
        ::CloseHandle(h);
    }
    void TearDown() override
    {
        g_watchedRoot.clear();
        RemoveDirectoryTree(m_root);
    }
    void Fill()
    {
        ::CreateDirectoryW((m_root + L"\\sub").c_str(), nullptr);
        HANDLE f = ::CreateFileW((m_root + L"\\sub\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ::CloseHandle(f);
    }
    // The access the walk's handles of the root were granted while it ran.
    ACCESS_MASK Watch(const std::function<void()>& walk)
    {
        g_seenAccess = 0;
        g_rootHandlesSeen = 0;
        g_watchedRoot = m_final;
        walk();
        g_watchedRoot.clear();
        EXPECT_GT(g_rootHandlesSeen, 0) << "no handle of the root was seen during the walk";
        return g_seenAccess;
    }

    std::wstring m_root;
    std::wstring m_final;
};

const ACCESS_MASK kOwnerRights = WRITE_DAC | WRITE_OWNER;

TEST_F(WalkAccessTest, UserWalksAskOnlyForListingAndDeleting)
{
    // The launcher's shortcut folder clean-up and the uninstaller's progress count entries.
    unsigned long count = 0;
    const ACCESS_MASK counting = Watch([&] { CountFolderEntries(m_root, count); });
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(counting & (kOwnerRights | DELETE | READ_CONTROL), 0u) << std::hex << counting;
    EXPECT_NE(counting & FILE_LIST_DIRECTORY, 0u) << std::hex << counting;

    const ACCESS_MASK emptying = Watch([&] { EXPECT_TRUE(DeleteDirectoryContents(m_root)); });
    EXPECT_EQ(emptying & (kOwnerRights | READ_CONTROL), 0u) << std::hex << emptying;
    EXPECT_NE(emptying & DELETE, 0u) << std::hex << emptying;

    Fill();
    const ACCESS_MASK removing = Watch([&] { EXPECT_TRUE(RemoveDirectoryTree(m_root)); });
    EXPECT_EQ(removing & (kOwnerRights | READ_CONTROL), 0u) << std::hex << removing;
    EXPECT_NE(removing & DELETE, 0u) << std::hex << removing;
    EXPECT_EQ(::GetFileAttributesW(m_root.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(::CreateDirectoryW(m_root.c_str(), nullptr)); // for TearDown
}

TEST_F(WalkAccessTest, AssistantWalkKeepsItsStrictRights)
{
    CTreeWalker walker;
    const ACCESS_MASK strict = Watch([&] {
        ASSERT_TRUE(walker.Open(m_root));
        uint64_t count = 0;
        walker.Count(count);
        walker.Close();
    });
    EXPECT_EQ(strict & (WRITE_DAC | DELETE), static_cast<ACCESS_MASK>(WRITE_DAC | DELETE))
        << std::hex << strict;
    EXPECT_EQ(WalkRootAccess(WalkAccess::Strict) & (WRITE_DAC | DELETE | READ_CONTROL),
              static_cast<DWORD>(WRITE_DAC | DELETE | READ_CONTROL));
}

} // namespace
