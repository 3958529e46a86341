// The rights descriptor in memory: Wine keeps key DACLs but synthesises file DACLs from Unix
// modes, so the descriptor given to the folder tree is checked here before it is applied.
#include "assistant/access_rights_win.h"
#include "launcher_harness_win.h"

#include <gtest/gtest.h>

#include <sddl.h>

namespace {

// Only the DACL part is asked for, so owner and group never enter the comparison. The text is
// allocated by the system and must go back through LocalFree, hence the copy first. A failed
// conversion gives an empty string, which matches no expected text.
std::wstring DescriptorSddl(CRightsDescriptor& descriptor)
{
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.Get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::wstring();
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// The SID is that of the running process, so the expected text fits whichever account runs the
// tests.
std::wstring OwnSid()
{
    std::vector<unsigned char> sid = ProcessUserSid(GetCurrentProcessId());
    LPWSTR text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text))
        return std::wstring();
    std::wstring result = text;
    LocalFree(text);
    return result;
}

} // namespace

TEST(AssistantRights, DescriptorHoldsTheFiveInheritableEntriesInOrder)
{
    CRightsDescriptor descriptor;
    ASSERT_TRUE(descriptor.Make(CurrentUserSamName(), GetCurrentProcessId()));
    // BA, BU, SY and WD are administrators, users, the local system and everyone. OICI passes an
    // entry on to subfolders and files. CC is the lowest access bit, which on a folder means
    // listing it. The comparison is of text, so a changed order of entries fails too.
    EXPECT_EQ(DescriptorSddl(descriptor),
              L"D:(A;OICI;GA;;;BA)(A;OICI;GA;;;" + OwnSid() +
                  L")(A;OICI;GXGR;;;BU)(A;OICI;GA;;;SY)(A;OICI;CC;;;WD)");
    ACL_SIZE_INFORMATION size = {};
    ASSERT_TRUE(GetAclInformation(descriptor.Dacl(), &size, sizeof size, AclSizeInformation));
    EXPECT_EQ(size.AceCount, 5u);
    EXPECT_EQ(size.AclBytesFree, 0u) << "the list is sized exactly";
    EXPECT_EQ(descriptor.Dacl()->AclRevision, ACL_REVISION_DS);
}

TEST(AssistantRights, GroupsUnknownNamesAndOtherProcessesAccountsAreRefused)
{
    CRightsDescriptor descriptor;
    EXPECT_FALSE(descriptor.Make(L"", GetCurrentProcessId()));
    // Everyone and Administrators are real accounts, so resolving the name is not enough for Make
    // to accept it.
    EXPECT_FALSE(descriptor.Make(L"Everyone", GetCurrentProcessId()));
    EXPECT_FALSE(descriptor.Make(L"BUILTIN\\Administrators", GetCurrentProcessId()));
    EXPECT_FALSE(descriptor.Make(L"NoSuchDomain\\NoSuchUser", GetCurrentProcessId()));
    EXPECT_FALSE(descriptor.Make(CurrentUserSamName(), 0)) << "no launcher process";
}

TEST(AssistantRights, KeyDescriptorHandsTheUsersControlToNoLaterKey)
{
    CRightsDescriptor descriptor;
    ASSERT_TRUE(
        descriptor.Make(CurrentUserSamName(), GetCurrentProcessId(), UserGrant::ThisObjectOnly));
    // Only the user's own entry loses OICI: a key created below later inherits the other four
    // entries but not this full control.
    EXPECT_EQ(DescriptorSddl(descriptor),
              L"D:(A;OICI;GA;;;BA)(A;;GA;;;" + OwnSid() +
                  L")(A;OICI;GXGR;;;BU)(A;OICI;GA;;;SY)(A;OICI;CC;;;WD)");
}
