#include <gtest/gtest.h>

#include "sed_editor.h"
#include "sed_options.h"
#include "sed_script.h"

namespace {

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot be used in a
// function that returns a string.
std::string Edit(const std::vector<std::string>& expressions, const std::string& text)
{
    sedstub::Script script;
    std::string error;
    EXPECT_TRUE(sedstub::ParseScript(expressions, false, script, error)) << error;
    sedstub::Editor editor(script, false);
    return editor.EditText(text);
}

TEST(SedStandinTest, WindowsLineEndsAreKeptAndNotSeenByThePattern)
{
    EXPECT_EQ(Edit({"s/1$/2/"}, "v=1\r\nw=1\r\n"), "v=2\r\nw=2\r\n");
    // The second line has no line end; it is still edited, and none is added.
    EXPECT_EQ(Edit({"s/$/;/"}, "a\r\nb"), "a;\r\nb;");
}

TEST(SedStandinTest, RefusesCommandsThatWriteFilesOrRunPrograms)
{
    // The refused letters appear as commands, as flags, after another flag ("gw") and after a
    // valid first command, so a good start must not let the rest through.
    const char* scripts[] = {"s/a/b/w x", "s/a/b/gw x", "s/a/b/e",    "w x", "W x",    "r x",
                             "R x",       "e ls",       "s/a/b/;w x", "1d",  "y/a/b/", "s/a/\\U&/"};
    for (const char* s : scripts) {
        sedstub::Script script;
        std::string error;
        EXPECT_FALSE(sedstub::ParseScript({s}, false, script, error)) << s;
        EXPECT_FALSE(error.empty()) << s;
    }
}

TEST(SedStandinTest, BadSubstitutionsAreErrors)
{
    // In order: no closing delimiter, no replacement, reference to a second group when there is
    // one, zero occurrence, unknown flag, empty pattern with none before it, and an unclosed set.
    const char* scripts[] = {"s/a/b",    "s/a",   "s/\\(a\\)/\\2/", "s/a/b/0",
                             "s/a/b/gx", "s//b/", "s/[a/b/"};
    for (const char* s : scripts) {
        sedstub::Script script;
        std::string error;
        EXPECT_FALSE(sedstub::ParseScript({s}, false, script, error)) << s;
    }
}

TEST(SedStandinTest, FileOperandsStayInTheCurrentFolder)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"f.txt", true},     {"sub\\f.txt", true},   {"sub/f.txt", true},  {"..\\f.txt", false},
        {"../f.txt", false}, {"a\\..\\f", false},    {"C:\\f.txt", false}, {"c:f.txt", false},
        {"\\f.txt", false},  {"/etc/passwd", false}, {"a\\\\b", false},    {"f.txt:stream", false},
        {"", false},         {"sub\\", false}};
    for (const Case& c : cases)
        EXPECT_EQ(sedstub::IsConfinedName(c.name), c.ok) << c.name;
}

TEST(SedStandinTest, ArgumentsTakeScriptFromFirstOperandOrFromExpressions)
{
    sedstub::Options o;
    std::string error;
    // Covers both forms of -e: value in the next argument and value attached.
    ASSERT_TRUE(
        sedstub::ParseArguments({"-i", "-e", "s/a/b/", "-es/c/d/", "f.txt", "g.txt"}, o, error));
    EXPECT_TRUE(o.inPlace);
    EXPECT_EQ(o.expressions, (std::vector<std::string>{"s/a/b/", "s/c/d/"}));
    EXPECT_EQ(o.files, (std::vector<std::string>{"f.txt", "g.txt"}));

    // Each call gets fresh Options, because expressions left from an earlier call would make the
    // script operand count as a file.
    sedstub::Options p;
    ASSERT_TRUE(sedstub::ParseArguments({"--in-place", "s/a/b/g", "f.txt"}, p, error));
    EXPECT_EQ(p.expressions, (std::vector<std::string>{"s/a/b/g"}));
    EXPECT_EQ(p.files, (std::vector<std::string>{"f.txt"}));

    sedstub::Options q;
    EXPECT_FALSE(sedstub::ParseArguments({"-i", "s/a/b/"}, q, error)); // in place needs a file
    sedstub::Options r;
    EXPECT_FALSE(sedstub::ParseArguments({"-ibak", "s/a/b/", "f.txt"}, r, error));
}

} // namespace
