#include "foundation/os_description.h"

#include <cstdio>

namespace {

// VER_SUITE_* bits.
const uint32_t kSuiteEnterprise = 0x0002;
const uint32_t kSuiteDatacenter = 0x0080;
const uint32_t kSuitePersonal = 0x0200;
const uint32_t kSuiteBlade = 0x0400;
const uint32_t kSuiteStorageServer = 0x2000;
const uint32_t kSuiteComputeServer = 0x4000;
const uint32_t kSuiteHomeServer = 0x8000;

struct Edition {
    uint32_t type;
    const char* text;
};

const Edition kEditions[] = {
    {1, " Ultimate Edition"},
    {2, " Home Basic Edition"},
    {3, " Home Premium Edition"},
    {4, " Enterprise Edition"},
    {6, " Business Edition"},
    {7, " Standard Edition"},
    {8, " Datacenter Edition"},
    {9, " Small Business Server"},
    {10, " Enterprise Edition"},
    {11, " Starter Edition"},
    {12, " Datacenter Edition (core installation)"},
    {13, " Standard Edition (core installation)"},
    {14, " Enterprise Edition (core installation)"},
    {15, " Enterprise Edition for Itanium-based Systems"},
    {17, " Web Server Edition"},
    {18, " Cluster Server Edition"},
    {25, " Small Business Server Premium Edition"},
    {48, " Professional"},
    {72, " Enterprise Evaluation"},
    {84, " Enterprise N Evaluation"},
    {98, " Home N"},
    {99, " Home China"},
    {100, " Home Single Language"},
    {101, " Home"},
    {121, " Education"},
    {122, " Education N"},
    {123, " IoT Core"},
    {125, " Enterprise 2015 LTSB"},
    {126, " Enterprise 2015 LTSB N"},
    {129, " Enterprise 2015 LTSB Evaluation"},
    {130, " Enterprise 2015 LTSB N Evaluation"},
};

bool Has(uint32_t mask, uint32_t bit)
{
    return (mask & bit) != 0;
}

std::string Windows2000(const OsVersionFacts& f)
{
    std::string text = "Windows 2000";
    if (f.workstation)
        return text + " Professional";
    if (Has(f.suiteMask, kSuiteDatacenter))
        return text + "Datacenter Server";
    if (Has(f.suiteMask, kSuiteEnterprise))
        return text + " Advanced Server";
    return text + " Server";
}

std::string Windows2003Edition(const OsVersionFacts& f)
{
    if (f.architecture == kArchitectureIa64) {
        if (Has(f.suiteMask, kSuiteDatacenter))
            return " Datacenter Edition for Itanium-based Systems";
        if (Has(f.suiteMask, kSuiteEnterprise))
            return " Enterprise Edition for Itanium-based Systems";
        return std::string();
    }
    if (f.architecture == kArchitectureAmd64) {
        if (Has(f.suiteMask, kSuiteDatacenter))
            return " Datacenter Edition";
        if (Has(f.suiteMask, kSuiteEnterprise))
            return " Enterprise Edition";
        return " Standard Edition";
    }
    if (Has(f.suiteMask, kSuiteComputeServer))
        return " Compute Cluster Edition";
    if (Has(f.suiteMask, kSuiteDatacenter))
        return " Datacenter Edition";
    if (Has(f.suiteMask, kSuiteEnterprise))
        return " Enterprise Edition";
    if (Has(f.suiteMask, kSuiteBlade))
        return " Web Edition";
    return " Standard Edition";
}

std::string Windows2003Family(const OsVersionFacts& f)
{
    std::string text;
    if (f.serverR2)
        text = "Windows Server 2003 R2,";
    else if (Has(f.suiteMask, kSuiteStorageServer))
        text = "Windows Storage Server 2003";
    else if (Has(f.suiteMask, kSuiteHomeServer))
        text = "Windows Home Server";
    else if (f.workstation && f.architecture == kArchitectureAmd64)
        text = "Windows XP Professional x64 Edition";
    else
        text = "Windows Server 2003,";
    if (!f.workstation)
        text += Windows2003Edition(f);
    return text;
}

std::string Version6Product(const OsVersionFacts& f)
{
    switch (f.minor) {
    case 0:
        return f.workstation ? "Windows Vista" : "Windows Server 2008";
    case 1:
        return f.workstation ? "Windows 7" : "Windows Server 2008 R2";
    case 2:
        return f.workstation ? "Windows 8" : "Windows Server 2012";
    case 3:
        return f.workstation ? "Windows 8.1" : "Windows Server 2012 R2";
    case 4:
        return "Windows 10 Technical Preview";
    default:
        return std::string();
    }
}

std::string Version10Product(const OsVersionFacts& f)
{
    if (f.workstation)
        return f.build > 21995 ? "Windows 11" : "Windows 10";
    if (f.build == 17677)
        return "Windows Server 2019 Preview";
    return f.build > 17677 ? "Windows Server 2019" : "Windows Server 2016";
}

std::string EditionText(const OsVersionFacts& f)
{
    if (!f.hasProductType)
        return std::string();
    return ProductEditionName(f.productType);
}

} // namespace

const char* ProductEditionName(uint32_t productType)
{
    for (const Edition& edition : kEditions) {
        if (edition.type == productType)
            return edition.text;
    }
    return "";
}

std::string DescribeOperatingSystem(const OsVersionFacts& f, bool& is64Bit)
{
    std::string text = "Microsoft ";
    if (f.major == 5 && f.minor == 0)
        text += Windows2000(f);
    else if (f.major == 5 && f.minor == 1)
        text += Has(f.suiteMask, kSuitePersonal) ? "Windows XP Home Edition"
                                                 : "Windows XP Professional";
    else if (f.major == 5 && f.minor == 2)
        text += Windows2003Family(f);
    else if (f.major == 6)
        text += Version6Product(f) + EditionText(f);
    else if (f.major == 10)
        text += Version10Product(f) + EditionText(f);

    if (!f.servicePack.empty())
        text += " " + f.servicePack;
    char build[32];
    std::snprintf(build, sizeof(build), " (Build %u)", f.build);
    text += build;
    if (f.major > 5) {
        if (f.architecture == kArchitectureAmd64) {
            text += ", 64-bit";
            is64Bit = true;
        } else if (f.architecture == kArchitectureIntel) {
            text += ", 32-bit";
        }
    }
    return text;
}
