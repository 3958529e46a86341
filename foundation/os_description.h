#pragma once

#include <cstdint>
#include <string>

// What the description of the operating system is built from (the fields of the version
// record and the system information).
struct OsVersionFacts {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    bool workstation = true; // product type VER_NT_WORKSTATION
    uint32_t suiteMask = 0; // VER_SUITE_* bits
    uint16_t architecture = 0; // PROCESSOR_ARCHITECTURE_*
    bool serverR2 = false; // GetSystemMetrics(SM_SERVERR2) != 0
    bool hasProductType = false; // GetProductInfo exists and answered
    uint32_t productType = 0;
    std::string servicePack; // UTF-8
};

const uint16_t kArchitectureIntel = 0;
const uint16_t kArchitectureIa64 = 6;
const uint16_t kArchitectureAmd64 = 9;

// "Microsoft <product>[<edition>][ <service pack>] (Build n)[, 64-bit|, 32-bit]"; is64Bit
// is set for x64 systems of major version 6 and later.
std::string DescribeOperatingSystem(const OsVersionFacts& facts, bool& is64Bit);

// The edition text of a GetProductInfo product type; empty for unknown types.
const char* ProductEditionName(uint32_t productType);
