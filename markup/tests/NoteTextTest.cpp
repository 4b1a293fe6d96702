// The note window's texts: the body read back by unrtf, the placement beside the note, and the text
// shortcuts with their files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "markup/NoteEditorDlg.h"
#include "markup/NoteText.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

namespace fs = std::filesystem;

namespace {

// Checks the texts around a note: the RTF body, the position of the note window and the typed
// shortcuts. The body is judged by unrtf, an outside reader run through the shell, so an escaping
// mistake cannot cancel itself out in the program's own code. The shortcut test builds a small
// templates folder on disk and then opens the picker on it with real mouse events. This helper
// collects a command's standard output and returns an empty string if the command cannot be
// started.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Binary mode keeps line feeds as they are, and missing parent folders are created first, which
// the "notes" subfolder below needs.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(NoteBody, UnrtfReadsBackTheTextsAsTyped) {
    // Braces and backslashes are RTF syntax. Unescaped, "{valve}" would be read as a group and
    // "\pipes" as a control word, and the text would come back changed.
    const std::string note = "Check {valve} C:\\pipes\\a1\nsecond line";
    const std::vector<CNoteReplyText> replies = {{"Ann Bell::Civil", "03/04/26, 09:05", "done \\ {ok}"}};
    const fs::path file = zem::testing::TestEnvironment::TempFolder() / "note.rtf";
    WriteFile(file, BuildNoteBodyRtf(note, replies));
    std::string text = Output("unrtf --text '" + file.string() + "' 2>/dev/null");
    // unrtf heads its output with comment lines and a rule.
    const size_t rule = text.find("-----------------\n");
    ASSERT_NE(rule, std::string::npos) << text;
    // Skips the rule together with its line feed, so the comparison starts at the first character
    // of the note.
    text = text.substr(rule + 18);
    EXPECT_EQ(text,
              "Check {valve} C:\\pipes\\a1\nsecond line\n\nReply from: Ann Bell::Civil, 03/04/26, 09:05\n"
              "done \\ {ok}");
}

TEST(NoteBody, LettersBeyondAsciiAreUnicodeEscapes) {
    // The two UTF-8 bytes C3 A9 are one letter, U+00E9, or 233 in decimal. The question mark is
    // what a reader without Unicode support shows in its place.
    EXPECT_EQ(BuildNoteBodyRtf("caf\xC3\xA9", {}), "{\\rtf1 caf\\u233?}");
}

// The window goes 4 to the right of the note and 2 below its top: 140 + 4 = 144 and 100 + 2 = 102.
// On the left it ends at the note's edge, 800 - 300 = 500. In the third case the right side has
// more room than the left, and the width shrinks to 554 so that it ends at 998 of 1000. A window
// placed upwards ends 3 below the note's bottom, 523 + 200 = 723, and a shortened one 3 above the
// main bottom, 302 + 495 = 797.
TEST(PlaceNoteWindow, RightOfTheNoteElseLeftElseNarrowed) {
    const CRect main(0, 0, 1000, 800);
    struct Case {
        const char* name;
        CRect note;
        int width, height;
        CPoint at;
        int widthAfter, heightAfter;
    } cases[] = {
        {"room on the right and below", CRect(100, 100, 140, 120), 300, 200, CPoint(144, 102), 300, 200},
        {"only the left holds it", CRect(800, 100, 840, 120), 300, 200, CPoint(500, 102), 300, 200},
        {"neither: the roomier side, narrowed", CRect(400, 100, 440, 120), 700, 200, CPoint(444, 102), 554,
         200},
        {"no room below: above the note's bottom", CRect(100, 700, 140, 720), 300, 200, CPoint(144, 523), 300,
         200},
        {"no room either way: lower", CRect(100, 300, 140, 320), 300, 900, CPoint(144, 302), 300, 495},
    };
    for (Case& c : cases) {
        // The size goes in as wished and comes back as granted, so each case works on copies.
        int w = c.width, h = c.height;
        const CPoint at = PlaceNoteWindow(c.note, main, w, h);
        EXPECT_EQ(at.x, c.at.x) << c.name;
        EXPECT_EQ(at.y, c.at.y) << c.name;
        EXPECT_EQ(w, c.widthAfter) << c.name;
        EXPECT_EQ(h, c.heightAfter) << c.name;
    }
}

TEST(WordStartBeforeCaret, FromTheLastBlankOrLineFeed) {
    EXPECT_EQ(WordStartBeforeCaret("call asap", 9), 5);
    EXPECT_EQ(WordStartBeforeCaret("x\nasap", 6), 2);
    EXPECT_EQ(WordStartBeforeCaret("asap", 4), 0);
    // With the caret right after a blank the word is empty, and its start is the caret itself.
    EXPECT_EQ(WordStartBeforeCaret("a ", 2), 2);
}

TEST(TextShortcut, ReplacementsLineBreaksAndFilesOnlyFromTheTemplatesFolder) {
    const fs::path folder = TextTemplatesFolder();
    WriteFile(folder / "SearchReplaceTemplates.txt",
              "[Site]\nasap=as soon as possible\nrfi=Request for information\\nReply by Friday\n"
              "std=<file>standard.txt\nsub=<file>notes/leak.txt\nup=<file>../secret.txt\n"
              "abs=<file>/etc/hostname\nnone=<file>missing.txt\n"
              "long=" +
                  std::string(120, 'x') + "\n[Other]\nasap=at once\n");
    WriteFile(folder / "standard.txt", "Standard clause {1}");
    WriteFile(folder / "notes" / "leak.txt", "Leak found");
    // This file really exists, so the "up" entry stays unexpanded because of where it points and
    // not because nothing is there.
    WriteFile(folder.parent_path() / "secret.txt", "SECRET");
    EXPECT_EQ(DefaultShortcutTemplate().str(), "Site") << "the first section";
    WriteProfileString("Search and Replace Templates", "Default", "Other");
    EXPECT_EQ(DefaultShortcutTemplate().str(), "Other");
    const struct {
        const char* word;
        const char* result;
    } cases[] = {{"asap", "as soon as possible"}, {"rfi", "Request for information\r\nReply by Friday"},
                 {"std", "Standard clause {1}"},  {"sub", "Leak found"},
                 {"up", "<file>../secret.txt"},   {"abs", "<file>/etc/hostname"},
                 {"none", "<file>missing.txt"},   {"other", "other"}};
    for (const auto& c : cases) EXPECT_EQ(ExpandTextShortcut(c.word, "Site").str(), c.result) << c.word;
    EXPECT_EQ(ExpandTextShortcut("asap", "Missing").str(), "asap");

    const std::vector<CString> lines = ShortcutPickerLines("Site");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].str(), "asap\tas soon as possible");
    // The picker shows one line per entry, so the 120 letters are cut to 95 and three dots.
    EXPECT_EQ(lines[7].str(), "long\t" + std::string(95, 'x') + "...");

    // The picker selects the typed word's line; a double click chooses it.
    CNotePickerDlg picker("ASA", "Site", nullptr);
    picker.EnsureInitialized();
    picker.show();
    // Lets Qt handle the pending show and layout events, so that the item rectangle used for the
    // clicks is valid.
    QCoreApplication::processEvents();
    auto* list = picker.GetDlgItemAs<QListWidget>(CNotePickerDlg::kList);
    ASSERT_EQ(list->currentRow(), 0);
    const QRect rfi = list->visualItemRect(list->item(1));
    ASSERT_TRUE(rfi.isValid());
    // The viewport receives a list's mouse events, and visualItemRect() gives its coordinates in
    // the viewport too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rfi.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rfi.center());
    EXPECT_EQ(picker.GetResult(), IDOK);
    // Only the shortcut is handed back, without the tab and the replacement shown in the list.
    EXPECT_EQ(picker.m_strWord.str(), "rfi");
}
