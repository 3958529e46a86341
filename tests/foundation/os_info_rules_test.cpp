/*
 * Checks the text and the 64-bit flag that DescribeOperatingSystem derives from plain version
 * facts, so releases other than the running one can be covered. Facts builds a record from the
 * common fields, and a case that needs a suite mask, service pack, product type or R2 mark sets it
 * afterwards. One test feeds a table of such records to the describer; the other looks up edition
 * names by product number.
 */
#include "foundation/os_description.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OsVersionFacts Facts(uint32_t major, uint32_t minor, uint32_t build, bool workstation,
                     uint16_t architecture = kArchitectureAmd64)
{
    OsVersionFacts f;
    f.major = major;
    f.minor = minor;
    f.build = build;
    f.workstation = workstation;
    f.architecture = architecture;
    return f;
}

TEST(OsInfoDescription, ProductTable)
{
    struct Case {
        OsVersionFacts facts;
        const char* text;
        // Expected value of the flag, which is not simply "a 64-bit processor": the Itanium rows
        // and the AMD64 rows of version 5.2 expect false.
        bool is64;
    };
    OsVersionFacts win10Pro = Facts(10, 0, 19045, true);
    win10Pro.hasProductType = true;
    win10Pro.productType = 48;
    OsVersionFacts win7Sp1 = Facts(6, 1, 7601, true, kArchitectureIntel);
    // Given without a leading space; the expected text shows that the describer separates it from
    // the edition.
    win7Sp1.servicePack = "Service Pack 1";
    win7Sp1.hasProductType = true;
    win7Sp1.productType = 1;
    OsVersionFacts xpHome = Facts(5, 1, 2600, true, kArchitectureIntel);
    // The 5.x cases set no product type. Where their text names a varying edition, the suite mask
    // selects it, here Home Edition.
    xpHome.suiteMask = 0x0200;
    xpHome.servicePack = "Service Pack 3";
    OsVersionFacts w2000Dc = Facts(5, 0, 2195, false, kArchitectureIntel);
    w2000Dc.suiteMask = 0x0080;
    OsVersionFacts w2003R2 = Facts(5, 2, 3790, false, kArchitectureAmd64);
    w2003R2.serverR2 = true;
    w2003R2.suiteMask = 0x0002;
    OsVersionFacts w2003Web = Facts(5, 2, 3790, false, kArchitectureIntel);
    w2003Web.suiteMask = 0x0400;
    OsVersionFacts w2003Ia64 = Facts(5, 2, 3790, false, kArchitectureIa64);
    w2003Ia64.suiteMask = 0x0080;
    OsVersionFacts unknownEdition = Facts(6, 3, 9600, true);
    unknownEdition.hasProductType = true;
    // A number without an edition name must add nothing: the text runs from "8.1" straight to "
    // (Build 9600)".
    unknownEdition.productType = 999;

    // Version 10.0 covers several releases, so the build decides: 21995 is still Windows 10 and
    // 22000 is Windows 11, while server build 17677 is the 2019 preview and 17763 the release.
    const Case cases[] = {
        {win10Pro, "Microsoft Windows 10 Professional (Build 19045), 64-bit", true},
        {Facts(10, 0, 22000, true), "Microsoft Windows 11 (Build 22000), 64-bit", true},
        {Facts(10, 0, 21995, true), "Microsoft Windows 10 (Build 21995), 64-bit", true},
        {Facts(10, 0, 17677, false), "Microsoft Windows Server 2019 Preview (Build 17677), 64-bit",
         true},
        {Facts(10, 0, 17763, false), "Microsoft Windows Server 2019 (Build 17763), 64-bit", true},
        {Facts(10, 0, 14393, false), "Microsoft Windows Server 2016 (Build 14393), 64-bit", true},
        {win7Sp1, "Microsoft Windows 7 Ultimate Edition Service Pack 1 (Build 7601), 32-bit",
         false},
        {Facts(6, 0, 6002, false), "Microsoft Windows Server 2008 (Build 6002), 64-bit", true},
        {unknownEdition, "Microsoft Windows 8.1 (Build 9600), 64-bit", true},
        {Facts(6, 4, 9841, true), "Microsoft Windows 10 Technical Preview (Build 9841), 64-bit",
         true},
        {Facts(6, 9, 1, true), "Microsoft  (Build 1), 64-bit", true},
        {xpHome, "Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)", false},
        {Facts(5, 2, 3790, true), "Microsoft Windows XP Professional x64 Edition (Build 3790)",
         false},
        {w2000Dc, "Microsoft Windows 2000Datacenter Server (Build 2195)", false},
        {w2003R2, "Microsoft Windows Server 2003 R2, Enterprise Edition (Build 3790)", false},
        {w2003Web, "Microsoft Windows Server 2003, Web Edition (Build 3790)", false},
        {w2003Ia64,
         "Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (Build 3790)",
         false},
        {Facts(6, 1, 7601, true, kArchitectureIa64), "Microsoft Windows 7 (Build 7601)", false},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a true left by the row before cannot satisfy this one.
        bool is64 = false;
        EXPECT_EQ(DescribeOperatingSystem(c.facts, is64), c.text);
        // Must follow the text check, because the call made there fills the flag. The row's text
        // is printed to show which case failed.
        EXPECT_EQ(is64, c.is64) << c.text;
    }
}

TEST(OsInfoDescription, EditionNames)
{
    // Names carry their own leading space, so they can be put directly behind a release name.
    EXPECT_STREQ(ProductEditionName(4), " Enterprise Edition");
    EXPECT_STREQ(ProductEditionName(10), " Enterprise Edition");
    EXPECT_STREQ(ProductEditionName(101), " Home");
    EXPECT_STREQ(ProductEditionName(130), " Enterprise 2015 LTSB N Evaluation");
    // Unnamed numbers give an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(ProductEditionName(5), "");
    EXPECT_STREQ(ProductEditionName(0), "");
}

} // namespace
