// Crashes and power cuts while a state file is written: the write is stopped at every byte.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/update/update_data_test_util.h"
#include "update/data/local_file.h"

// For every number of bytes at which a crash could stop the save (and once more where it runs
// to the end): puts `oldBytes` at `path`, runs `prepare` without a fault and `save` with one,
// then hands the file's bytes to `check`. Returns the bytes of each run, the last one whole.
inline std::vector<std::string> BytesAfterEachWriteCut(const std::u16string& path,
                                                       const std::string& oldBytes,
                                                       const std::function<void()>& prepare,
                                                       const std::function<void()>& save,
                                                       const std::function<void()>& check)
{
    std::vector<std::string> results;
    for (int64_t limit = 0; limit < (1 << 20); ++limit) {
        PutFile(path, oldBytes);
        prepare();
        LocalWriteFault fault;
        fault.bytesLeft = limit;
        SetLocalWriteFaultForTest(&fault);
        save();
        SetLocalWriteFaultForTest(nullptr);
        results.push_back(GetFile(path));
        check();
        if (!fault.cut)
            break;
    }
    return results;
}

// Every run left the old bytes or those of the run that went to the end, which differ.
inline void ExpectOldOrNew(const std::vector<std::string>& results, const std::string& oldBytes)
{
    ASSERT_GE(results.size(), 2u);
    const std::string& newBytes = results.back();
    EXPECT_NE(newBytes, oldBytes);
    for (size_t limit = 0; limit < results.size(); ++limit) {
        EXPECT_TRUE(results[limit] == oldBytes || results[limit] == newBytes)
            << "stopped after " << limit << " bytes: " << results[limit].size() << " bytes left, "
            << "old " << oldBytes.size() << ", new " << newBytes.size();
    }
}
