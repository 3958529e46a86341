#pragma once
#include <cstdint>

// Messages the unpacker posts to the launcher dialog.
enum eUnpackerWindowMessage : uint32_t {
    // lParam 0 queue done, 1 package or assembling error, 2 a file was not created or written
    eWindowsMessage_UnpackFinished = 0xA40, // WM_USER + 1600
    // lParam: bytes unpacked or copied so far, within an archive including a share of it
    eWindowsMessage_UnpackProgress = 0xA43, // WM_USER + 1603
};
