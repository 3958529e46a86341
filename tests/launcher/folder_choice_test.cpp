/*
 * Runs tables of cases through three text functions behind the folder page: one cleans a typed
 * path, one builds the edit box text for a selected folder, one picks the default install folder.
 * A row holds the inputs and the expected result, and the functions get their inputs as arguments,
 * so nothing has to be prepared on disk. The checks are of the EXPECT kind, so a failing row does
 * not hide the later ones.
 */
#include <gtest/gtest.h>

#include "foundation/utf_text.h"
#include "launcher/pages/folder_choice.h"

TEST(FolderChoice, NormalisationOfTheChosenText)
{
    // Cleaning drops the surrounding quotes, turns / into \, shrinks runs of separators and cuts
    // the closing one, so a quoted C:/Games//Kel/ becomes C:\Games\Kel. A drive root keeps its
    // backslash, because C: alone means the current folder of that drive. A network path needs
    // both server and share.
    struct Case {
        const char16_t* typed;
        bool ok;
        const char16_t* folder;
    } cases[] = {
        {u"C:\\Games\\Kel", true, u"C:\\Games\\Kel"},
        {u"C:\\Games\\Kel\\", true, u"C:\\Games\\Kel"},
        {u"\"C:/Games//Kel/\"", true, u"C:\\Games\\Kel"},
        {u"C:\\\\\\Games\\\\Kel\\\\", true, u"C:\\Games\\Kel"},
        {u"C:\\", true, u"C:\\"},
        {u"C:", true, u"C:\\"},
        {u"d:/", true, u"d:\\"},
        {u"C:\\\\", true, u"C:\\"},
        {u"\\\\server\\share", true, u"\\\\server\\share"},
        {u"\\\\server\\share\\Games\\", true, u"\\\\server\\share\\Games"},
        {u"//server/share/Games", true, u"\\\\server\\share\\Games"},
        {u"\\\\\\server\\\\share", true, u"\\\\server\\share"},
        {u"\\\\server\\share\\", true, u"\\\\server\\share"},
        {u"\\\\server", false, u""},
        {u"\\\\server\\", false, u""},
        {u"\\\\", false, u""},
        {u"\"\"", false, u""},
        {u"", false, u""},
        {u"\\", false, u""},
        // A relative folder would depend on the launcher's current folder.
        {u"Games", false, u""},
        {u"Games\\Kel", false, u""},
        {u"C:Games", false, u""},
        {u"\\Games", false, u""},
        {u"/Games/", false, u""},
        {u"..\\Games", false, u""},
    };
    for (const Case& c : cases) {
        std::u16string folder = c.typed;
        EXPECT_EQ(NormalizeTypedFolder(folder), c.ok) << Utf16ToUtf8(c.typed);
        // After a refusal the string is not compared, so the folder column has no meaning in those
        // rows.
        if (c.ok) {
            EXPECT_EQ(folder, c.folder) << Utf16ToUtf8(c.typed);
        }
    }
}

TEST(FolderChoice, EditBoxTextForASelection)
{
    // A selection equal to the initial folder stays as it is; other non-empty ones get the product
    // name, if there is one. A difference in case alone is enough: C:\games against C:\Games gives
    // C:\games\Kel.
    struct Case {
        const char16_t* selected;
        const char16_t* initial;
        const char16_t* product;
        const char16_t* text;
    } cases[] = {
        {u"C:\\Games\\Kel", u"C:\\Games\\Kel", u"Kel", u"C:\\Games\\Kel"},
        {u"C:\\Games", u"C:\\Games\\Kel", u"Kel", u"C:\\Games\\Kel"},
        {u"D:\\", u"C:\\Games\\Kel", u"Kel", u"D:\\Kel"},
        {u"C:\\Games\\", u"C:\\Games", u"Kel", u"C:\\Games\\Kel"},
        {u"C:\\games", u"C:\\Games", u"Kel", u"C:\\games\\Kel"},
        {u"C:\\Games", u"", u"", u"C:\\Games"},
        {u"", u"C:\\Games", u"Kel", u""},
        {u"\\\\server\\share", u"C:\\", u"Kel", u"\\\\server\\share\\Kel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditTextForSelection(c.selected, c.initial, c.product), c.text)
            << Utf16ToUtf8(c.selected);
}

TEST(FolderChoice, DefaultFolder)
{
    struct Case {
        RunMode mode;
        const char16_t* registered;
        const char16_t* machine;
        const char16_t* programFiles;
        bool ok;
        const char16_t* folder;
    } cases[] = {
        {rmInstall, u"D:\\Kel", u"E:\\Kel", u"C:\\Program Files", true, u"D:\\Kel"},
        {rmInstall, u"D:\\", u"E:\\Kel", u"C:\\Program Files", true, u"E:\\Kel"},
        {rmInstall, u"", u"E:\\", u"C:\\Program Files", true, u"C:\\Program Files\\Kel Online"},
        {rmInstall, u"", u"", u"C:\\Program Files\\", true, u"C:\\Program Files\\Kel Online"},
        {rmInstall, u"", u"", u"", false, u""},
        {rmUpdate, u"D:\\Kel", u"E:\\Kel", u"C:\\Program Files", true, u"F:\\Here"},
        {rmUninstaller, u"", u"", u"", true, u"F:\\Here"},
        {rmDownload, u"D:\\Kel", u"", u"", true, u"F:\\Here"},
    };
    for (const Case& c : cases) {
        DefaultFolderInput input;
        input.runMode = c.mode;
        input.registeredFirst = c.registered;
        input.machineFirst = c.machine;
        input.programFiles = c.programFiles;
        input.moduleDirectory = u"F:\\Here";
        input.fullName = u"Kel Online";
        // A failed choice must leave the caller's text alone, which this preset word makes
        // visible.
        std::u16string folder = u"unchanged";
        EXPECT_EQ(ChooseDefaultInstallFolder(input, folder), c.ok);
        EXPECT_EQ(folder, c.ok ? c.folder : u"unchanged");
    }
}
