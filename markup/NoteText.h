#pragma once

#include <string>
#include <vector>

#include "platform/base/String.h"
#include "platform/ui/Types.h"

// The texts of a note window: its rich-text body, the placement beside the note and the text shortcuts.

struct CNoteReplyText {
    std::string author, date, text;
};
// "{\rtf1 " + the note's text + each reply under a bold, underlined "Reply from: author, date" line + "}";
// line feeds become paragraphs, and backslashes and braces of the texts show as typed.
std::string BuildNoteBodyRtf(const std::string& noteText, const std::vector<CNoteReplyText>& replies);

// Where the window of a note goes: right of the note when it fits in the main window, else left, else on
// the roomier side made narrower; below the note's top when it fits, else above its bottom, else on the
// roomier side made lower. Width and height may shrink.
CPoint PlaceNoteWindow(const CRect& note, const CRect& main, int& width, int& height);

// The word before the caret: from after the last blank or line feed before it up to it.
int WordStartBeforeCaret(const std::string& text, int caret);

// The shortcut file and its folder in the program folder.
std::string TextTemplatesFolder();
std::string ShortcutFilePath();
// The template in use: "Search and Replace Templates"/"Default", else the file's first section.
CString DefaultShortcutTemplate();
// The replacement of a word in a template: the word itself when there is none; "<file>name" is the text
// of that file of the TextTemplates folder (names leading elsewhere are not read); "\n" pairs become line
// breaks.
CString ExpandTextShortcut(const CString& word, const CString& templateName);
// The picker's lines for a template: "word<TAB>replacement", cut to 100 characters and "...".
std::vector<CString> ShortcutPickerLines(const CString& templateName);
