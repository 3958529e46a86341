/*
 * Covers what happens to records and codes once the layout is right: bytes copied into a record,
 * text fields written and read, and result codes turned into log text. SetFieldText and FieldText
 * are the two ends of a text field. The writer refuses text that leaves no room for the
 * terminator, and the reader gives an empty text when no terminator is found, so a cut-off text is
 * not passed on from either end.
 */
#include "wire/wire.h"

#include <gtest/gtest.h>

#include <cstring>

// The records' sizes and field offsets are held by wire/wire.h's static_asserts: a layout that
// leaves the wire does not build.

TEST(AssistantWireRecords, FieldsReadFromLittleEndianBytes)
{
    unsigned char bytes[sizeof(AssistantCommandRecord)] = {};
    bytes[0] = 3; // nCommand
    // The text is UTF-16, low byte first: offsets 5 and 7 stay zero as high bytes, and the zeros
    // from offset 8 end it.
    bytes[4] = 'C';
    bytes[6] = ':'; // chInstallFolder "C:"
    bytes[5144] = 0x02;
    bytes[5145] = 0x01; // nIconCount 0x102
    bytes[5141] = 1;
    AssistantCommandRecord record;
    std::memcpy(&record, bytes, sizeof record);
    EXPECT_EQ(record.nCommand, 3);
    EXPECT_EQ(FieldText(record.chInstallFolder), u"C:");
    EXPECT_EQ(record.nIconCount, 0x102);
    // One flag byte is set and the other checked for zero, so swapped flags would show.
    EXPECT_EQ(record.bIconPrograms, 0);
    EXPECT_EQ(record.bIconProgramsFolder, 1);
}

TEST(AssistantWireRecords, TextOfCapacityMinusOneFitsLongerIsSentEmpty)
{
    AssistantCommandRecord record{};
    // The field holds 261 units: 260 characters fill it up to index 259 and the terminator takes
    // index 260.
    std::u16string fits(260, u'a');
    EXPECT_TRUE(SetFieldText(record.chInstallFolder, fits));
    EXPECT_EQ(FieldText(record.chInstallFolder), fits);
    EXPECT_EQ(record.chInstallFolder[260], 0);

    EXPECT_FALSE(SetFieldText(record.chInstallFolder, std::u16string(261, u'b')));
    EXPECT_EQ(FieldText(record.chInstallFolder), u"");
    // The whole field is cleared, not just its first unit, so nothing of the earlier 260
    // characters stays in the record.
    for (char16_t c : record.chInstallFolder)
        EXPECT_EQ(c, 0);
}

TEST(AssistantWireRecords, UnterminatedFieldReadsAsEmpty)
{
    IconRecord icon{};
    for (char16_t& c : icon.Name)
        c = u'x';
    EXPECT_EQ(FieldText(icon.Name), u"");
}

TEST(AssistantWireCodes, ValuesAndLauncherLogTexts)
{
    // Literal numbers make a renumbered enumerator fail here; uses by name would go on compiling.
    EXPECT_EQ(eWindowsMessage_KelvashInitResult, 0x914u);
    EXPECT_EQ(eWindowsMessage_KelvashWorkResult, 0x915u);
    EXPECT_EQ(eWindowsMessage_KelvashNotAdmin, 0x916u);
    EXPECT_EQ(eLauncherCmd_Cancel, 9);
    EXPECT_EQ(KBExitCode, 17);

    struct Row {
        int code;
        const char* text;
    };
    // Every row gets 231 as the error number, but only the text of code 11 prints it. Codes
    // without a text of their own give Unknown.
    const Row rows[] = {
        {0, " .. OK"},
        {1, " .. error: CntCreateDir"},
        {2, " .. error: ShortInstallationPath"},
        {3, " .. error: EmptyFullNameEx"},
        {4, " .. error: CntSetRights"},
        {5, " .. error: CntCreateUninstallRegPath"},
        {6, " .. error: Unknown"},
        {7, " .. error: CntPutInstDirToReg"},
        {8, " .. error: CntDelInstDirFromReg"},
        {9, " .. error: CntFoundDir"},
        {10, " .. error: CntMakeSD"},
        {11, " .. error: CntOpenPipe, GetLastError() = 231"},
        {12, " .. error: CntReadPipe"},
        {13, " .. error: UnknownPipeCmd"},
        {14, " .. error: CntKillProcess"},
        {15, " .. error: Unknown"},
        {16, " .. error: Unknown"},
        {17, " .. error: Unknown"},
        {18, " .. error: RefusedTarget"},
        {99, " .. error: Unknown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AssistantResultLogText(row.code, 231), row.text) << row.code;
    EXPECT_STREQ(AssistantErrorName(CntFindInstDirSlot), "CntFindInstDirSlot");
}
