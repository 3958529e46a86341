// A test installation: its folder, product key, names and the records the launcher would send.
#pragma once

#include "launcher_harness_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TestProduct {
    std::wstring id;
    std::wstring root; // C:\KelvashTests\<id>
    std::wstring folder; // root\Game
    std::wstring regPath; // SOFTWARE\KelvashTest\<id>
    std::wstring fullName; // KelvashTest <id>
    std::wstring iconName = L"Kelvash Game";
    std::wstring launcherName = L"Launcher.exe";

    TestProduct();
    ~TestProduct();

    AssistantCommandRecord Record(int32_t command) const;
    std::vector<IconRecord> Icons() const;
    std::wstring UninstallKey(int slot) const;
    std::wstring ProgramsFolder() const;
};

IconRecord MakeIcon(const std::wstring& name, const std::wstring& exec, bool add);
void SetField(char16_t* field, size_t capacity, const std::wstring& text);
template <size_t N>
void SetText(char16_t (&field)[N], const std::wstring& text)
{
    SetField(field, N, text);
}

// Runs one command through a fresh harness; returns the final result (-1: none).
int RunAssistant(int32_t command, const AssistantCommandRecord& record,
                 const std::vector<IconRecord>& icons, std::vector<int>* progress = nullptr);
std::wstring CurrentUserSidString();

// A launcher program as the build makes one: a program whose "ZIP" resource 130 is a theme
// archive (RAR) holding a config.xml that names regPath.
bool WriteLauncherImage(const std::wstring& path, const std::wstring& regPath);
// Turns the uninstall entry into one as builds wrote it before entries named their product key
// and final path.
bool MakeOlderEntry(const std::wstring& keyPath);
