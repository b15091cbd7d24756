/*
 * Tests the INI file reader and writer and the settings helpers built on it. Rewriting after set
 * must keep every untouched line, comment and line ending, and get/has match section and key names
 * exactly, case included. The settings tests point HOME at a fresh mkdtemp folder through
 * TemporaryHome, so the application folder, the settings file and the editor size and colour all
 * live in private files. Some tests capture stdout to check the lines printed when a folder can't
 * be made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

// HOME points at a fresh folder while the object lives.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        // The old HOME is kept so the destructor can put it back.
        if (const char* old = std::getenv("HOME"))
            previous = old;
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/tessaro-settings-XXXXXX";
        path = mkdtemp(pattern);
        setenv("HOME", path.c_str(), 1);
    }
    ~TemporaryHome()
    {
        setenv("HOME", previous.c_str(), 1);
        // Removes the whole temporary tree; the shell's result is ignored.
        [[maybe_unused]] int ignored = std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;

private:
    std::string previous;
};

bool isFolder(const std::string& path)
{
    struct stat info{};
    // stat follows links; a missing path gives false.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line reads it.
    std::ofstream(path) << text;
}

} // namespace

TEST(IniFile, ReadsSectionsKeysAndTrimmedValues)
{
    // The input covers an entry before any section (section ""), a comment line, spaces around key
    // and value, a "\r\n" ending, a second section differing only in case, and a line with no "=",
    // which is ignored.
    const IniFile file = IniFile::parse("top=1\n; comment\n[Plugin]\n  Resize = 0.5  \n[PluginUI]\nCurrentColor=#be961eff\r\n"
                                        "[plugin]\nResize=0.9\nnot an entry\n");
    EXPECT_EQ(file.get("", "top"), "1");
    EXPECT_EQ(file.get("Plugin", "Resize"), "0.5");
    EXPECT_EQ(file.get("PluginUI", "CurrentColor"), "#be961eff");
    EXPECT_EQ(file.get("plugin", "Resize"), "0.9"); // names keep their letter case
    EXPECT_FALSE(file.has("Plugin", "resize"));
    EXPECT_FALSE(file.has("Missing", "Resize"));
    EXPECT_EQ(file.get("Missing", "Resize"), "");
}

TEST(IniFile, RewritingKeepsEverythingButTheValuesSet)
{
    struct Case
    {
        const char* name;
        std::string before;
        std::string after;
    };
    // Each case sets the same two values. An existing value is replaced in place and a trailing
    // comment is kept. A missing key goes after the last entry of its section, before any blank
    // line, and a missing section is appended at the end. Untouched lines keep "\r\n", while the
    // replaced and appended lines end in "\n" alone.
    const Case cases[] = {
        {"empty file", "", "[Plugin]\nResize=0.200000\n[PluginUI]\nCurrentColor=#be961eff\n"},
        {"values replaced in place",
         "; my settings\n[Plugin]\nResize=0.4\nOther=7\n\n[PluginUI]\nCurrentColor=#000000ff\n",
         "; my settings\n[Plugin]\nResize=0.200000\nOther=7\n\n[PluginUI]\nCurrentColor=#be961eff\n"},
        {"keys appended to their sections",
         "[Other]\n; keep me\nx = 1\n\n[Plugin]\nSomething=else\n\n[Tail]\ny=2\n",
         "[Other]\n; keep me\nx = 1\n\n[Plugin]\nSomething=else\nResize=0.200000\n\n[Tail]\ny=2\n"
         "[PluginUI]\nCurrentColor=#be961eff\n"},
        {"section without entries", "[PluginUI]\n\n[Plugin]\n",
         "[PluginUI]\nCurrentColor=#be961eff\n\n[Plugin]\nResize=0.200000\n"},
        {"comments after headers and values", "[Plugin] ; size\nResize=0.4 ; was\n[PluginUI];colour\n",
         "[Plugin] ; size\nResize=0.200000 ; was\n[PluginUI];colour\nCurrentColor=#be961eff\n"},
        {"line ends of another system kept",
         "; mine\r\n[Other]\r\nx=1\r\r\n[Plugin]\r\nResize=0.4\r\n",
         "; mine\r\n[Other]\r\nx=1\r\r\n[Plugin]\r\nResize=0.200000\n[PluginUI]\nCurrentColor=#be961eff\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IniFile file = IniFile::parse(c.before);
        file.set("Plugin", "Resize", "0.200000");
        file.set("PluginUI", "CurrentColor", "#be961eff");
        EXPECT_EQ(file.toString(), c.after);
        // Setting again is stable.
        file.set("Plugin", "Resize", "0.200000");
        EXPECT_EQ(file.toString(), c.after);
    }
}

TEST(IniFile, UnreadableAndUnwritableFiles)
{
    TemporaryHome home;
    IniFile file;
    // A failed read leaves the file empty. Writing does not create missing folders, and a new file
    // gets the section header before its key.
    EXPECT_FALSE(file.read(home.path + "/missing.conf"));
    EXPECT_EQ(file.toString(), "");
    file.set("A", "b", "c");
    EXPECT_FALSE(file.write(home.path + "/no/such/folder/file.conf"));
    ASSERT_TRUE(file.write(home.path + "/ok.conf"));
    EXPECT_EQ(readFile(home.path + "/ok.conf"), "[A]\nb=c\n");
}

TEST(SettingsFile, FolderIsCreatedQuietlyUnderHome)
{
    TemporaryHome home;
    testing::internal::CaptureStdout();
    // With neither folder present, both are created and nothing is printed. The settings file
    // itself is not created.
    EXPECT_EQ(getApplicationPath(), home.path + "/.corvane/Tessaro");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(isFolder(home.path + "/.corvane/Tessaro"));
    EXPECT_EQ(settingsFilePath(), home.path + "/.corvane/Tessaro/TessaroFX.conf");
    struct stat info{};
    EXPECT_NE(stat(settingsFilePath().c_str(), &info), 0); // no file until an editor writes it
}

TEST(SettingsFile, ExistingParentPrintsItsLineAndStillCreatesTheFolder)
{
    TemporaryHome home;
    mkdir((home.path + "/.corvane").c_str(), 0775);
    testing::internal::CaptureStdout();
    // The parent already exists, so creating it fails and its error line is printed, yet the inner
    // folder is still made.
    getApplicationPath();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Tessaro > Error Can't Create Corvane settings configuration folder \n");
    EXPECT_TRUE(isFolder(home.path + "/.corvane/Tessaro"));
}

TEST(SettingsFile, UncreatableFolderPrintsBothLines)
{
    TemporaryHome home;
    // A plain file where the parent folder should be makes both folder creations fail. The path is
    // still returned, while reading gives no size and writing fails.
    writeFile(home.path + "/.corvane", "a file where the folder should be");
    testing::internal::CaptureStdout();
    EXPECT_EQ(getApplicationPath(), home.path + "/.corvane/Tessaro");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Tessaro > Error Can't Create Corvane settings configuration folder \n"
              "Tessaro > Error Can't Create Tessaro settings configuration file \n");
    EXPECT_FALSE(readEditorSize().has_value());
    EXPECT_FALSE(writeEditorSettings(0.5, "#be961eff"));
}

TEST(SettingsFile, EditorSizeReading)
{
    struct Case
    {
        const char* text;
        std::optional<double> size;
    };
    // Sizes from 0 to 1, inclusive, are accepted; 2, -0.5, NaN and an empty value give nothing.
    // The leading number is read, so "abc" is 0 and "0.4xyz" is 0.4. Section and key match
    // case-sensitively, and text after ";" is dropped, so "Resize= ; no value" is empty and
    // "[Other] ; [Plugin]" names Other.
    const Case cases[] = {
        {"[Plugin]\nResize=0.6\n", 0.6},
        {"[Plugin]\nResize=1.000000\n", 1.0},
        {"[Plugin]\nResize=0\n", 0.0},
        {"[Plugin]\nResize=2\n", std::nullopt},
        {"[Plugin]\nResize=-0.5\n", std::nullopt},
        {"[Plugin]\nResize=\n", std::nullopt},
        {"[Plugin]\nResize=abc\n", 0.0}, // a text that is not a number reads as 0
        {"[Plugin]\nResize=0.4xyz\n", 0.4},
        {"[Plugin]\nResize=nan\n", std::nullopt},
        {"[Plugin]\nresize=0.4\n", std::nullopt},
        {"[Other]\nResize=0.4\n", std::nullopt},
        {"[Plugin] ; note\nResize=0.6\n", 0.6},
        {"  [Plugin];note\nResize = 0.3;size\n", 0.3},
        {"[Plugin]\nResize= ; no value\n", std::nullopt},
        {"[Other] ; [Plugin]\nResize=0.4\n", std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        TemporaryHome home;
        writeFile(settingsFilePath(), c.text);
        EXPECT_EQ(readEditorSize(), c.size);
    }
    // A home with no settings file gives no size.
    TemporaryHome empty;
    EXPECT_FALSE(readEditorSize().has_value());
}

TEST(SettingsFile, WritingKeepsOtherSectionsAndComments)
{
    TemporaryHome home;
    writeFile(settingsFilePath(), "; written by hand\n[Other]\nkey=value\n\n[Plugin]\nResize=0.4\n");
    // [PluginUI] is missing, so it is appended at the end; the size is written with six decimals.
    ASSERT_TRUE(writeEditorSettings(1.0, formatColour(190, 150, 30, 255)));
    EXPECT_EQ(readFile(settingsFilePath()),
              "; written by hand\n[Other]\nkey=value\n\n[Plugin]\nResize=1.000000\n[PluginUI]\nCurrentColor=#be961eff\n");
    EXPECT_EQ(readEditorSize(), 1.0);
}

TEST(SettingsFile, ValueFormats)
{
    // Sizes use six decimals and NaN becomes 0.000000. Colours are two lower-case hex digits per
    // channel in red, green, blue, alpha order. Number parsing skips leading spaces, takes a sign,
    // and gives 0 when no number starts the text.
    EXPECT_EQ(formatEditorSize(0.2), "0.200000");
    EXPECT_EQ(formatEditorSize(1.0), "1.000000");
    EXPECT_EQ(formatEditorSize(std::nan("")), "0.000000");
    EXPECT_EQ(formatColour(190, 150, 30, 255), "#be961eff");
    EXPECT_EQ(formatColour(0, 1, 2, 3), "#00010203");
    EXPECT_EQ(parseSettingsNumber("  +0.25"), 0.25);
    EXPECT_EQ(parseSettingsNumber("-1"), -1.0);
    EXPECT_EQ(parseSettingsNumber(""), 0.0);
    EXPECT_EQ(parseSettingsNumber("x1"), 0.0);
}

TEST(SettingsFile, HomeFallsBackToTheAccount)
{
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    unsetenv("HOME");
    const std::string home = homeFolder();
    // HOME is restored before the check, so a failure cannot leave later tests without it.
    setenv("HOME", saved.c_str(), 1);
    EXPECT_FALSE(home.empty());
}
