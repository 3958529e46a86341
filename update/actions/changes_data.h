#pragma once
// changes.dat: little-endian 32-bit numbers; 0-3 the installed client's version, then the ids
// of the applied actions. Pure helpers; the file access is in CActionsApplier.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// size / 4 numbers, padded with zeros to at least four.
std::vector<uint32_t> DecodeChanges(const uint8_t* data, size_t size);
std::vector<uint8_t> EncodeChanges(const std::vector<uint32_t>& numbers);

// "1.2.0.15" -> {1,2,0,15}: each part is the value of its leading digits (0 without any), a
// missing part is 0.
void ParseVersionParts(const std::string& text, int32_t parts[4]);

// Stores the version text (the client program's file version) in numbers 0 to 3.
void StoreClientVersion(std::vector<uint32_t>& numbers, const std::string& versionText);

// Version range and applied-id test: an unknown recorded version (0.0.0.x) passes the range.
bool IsActionApplicable(const std::vector<uint32_t>& numbers, uint32_t id,
                        const std::string& verStart, const std::string& verEnd);

// Appends the id when it is not recorded yet; false for id 0 (nothing to record).
bool RecordActionId(std::vector<uint32_t>& numbers, uint32_t id);
