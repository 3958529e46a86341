#pragma once
// Read stream over a file on disk, so that packages are unpacked without loading them whole.
#include <windows.h>

#include <string>

#include "update/archive/simple_read_stream.h"
#include "update/unpacker/unpack_time_split_win.h"

class CFileReadStream : public ISimpleReadStream {
public:
    CFileReadStream() = default;
    ~CFileReadStream() override;
    CFileReadStream(const CFileReadStream&) = delete;
    CFileReadStream& operator=(const CFileReadStream&) = delete;

    // Shared reading; false when the file cannot be opened.
    bool Open(const std::wstring& path);
    int64_t Size() const { return m_size; }
    // Adds the time spent in Read to split's reading step from now on (null: no count).
    void CountReadTime(CUnpackTimeSplit* split) { m_split = split; }

    bool Seek(int64_t offset, int origin) override;
    // Same contract as the memory stream: the buffer is zero-filled and what is left of the
    // file is copied into it; false for a bad length, at the end, or a read error.
    bool Read(void* buffer, int32_t length) override;
    int64_t Tell() override;
    bool Close() override;

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    int64_t m_size = 0;
    int64_t m_position = 0;
    CUnpackTimeSplit* m_split = nullptr;
};
