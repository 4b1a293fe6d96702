/*
 * Supplies the text and geometry work behind a note window, without touching any widget. One part
 * turns a note and its replies into rich text, another finds a place for the window beside its
 * note. The rest deals with text shortcuts, kept as sections of a profile file in the
 * TextTemplates folder: a template names a section, and each key in it is a word with its
 * replacement. The picker lists a section, and ExpandTextShortcut looks up a single word in it.
 */
#include "markup/NoteText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// A text of a note in the body, as typed: the control characters of the format are escaped, and letters
// beyond ASCII are written as Unicode escapes so that any reader shows them.
std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // One UTF-8 sequence; bytes that are not UTF-8 stand for themselves.
            int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            unsigned cp = n == 3 ? c & 0x07u : n == 2 ? c & 0x0Fu : n == 1 ? c & 0x1Fu : c;
            // The whole sequence must lie inside the text before its following bytes are read.
            bool good = n > 0 && i + size_t(n) < text.size() + 0;
            for (int k = 1; good && k <= n; ++k) {
                const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
                good = (d & 0xC0) == 0x80;
                cp = cp << 6 | (d & 0x3Fu);
            }
            // A broken sequence yields only its first byte, and the bytes after it are looked at
            // afresh.
            if (!good) cp = c, n = 0;
            i += size_t(n);
            if (cp > 0xFFFF) {
                cp -= 0x10000;
                out += StringPrintf("\\u%d?\\u%d?", int(short(0xD800 + (cp >> 10))),
                                    int(short(0xDC00 + (cp & 0x3FF))));
            } else {
                out += StringPrintf("\\u%d?", int(short(cp)));
            }
        }
    }
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// isn't replaced again. The searched text must not be empty, or the loop would never end.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

// The texts are escaped before line feeds become \par, as otherwise the backslash of \par would be
// escaped as well. "\r\n" is reduced first so that it gives one paragraph without a stray carriage
// return: "a\nb" ends up as {\rtf1 a\par b}.
std::string BuildNoteBodyRtf(const std::string& noteText, const std::vector<CNoteReplyText>& replies) {
    std::string body = "{\\rtf1 " + Escaped(noteText);
    for (const CNoteReplyText& r : replies)
        body += "\\par \\par \\b \\ul Reply from: " + Escaped(r.author) + ", " + Escaped(r.date) +
                "\\b0 \\ul0 " + "\\par " + Escaped(r.text);
    body += "}";
    ReplaceAll(body, "\r\n", "\n");
    ReplaceAll(body, "\n", "\\par ");
    return body;
}

CPoint PlaceNoteWindow(const CRect& note, const CRect& main, int& width, int& height) {
    CPoint at;
    // Leaves a gap of 4 beside the note and 2 at the edge. With the main window from 0 to 1000, a
    // note ending at 120 and a width of 300, 426 fits and x is 124.
    if (note.right + 4 + width + 2 <= main.right) {
        at.x = note.right + 4;
    } else if (note.left - width - 4 >= main.left) {
        at.x = note.left - width;
    } else {
        // Neither side holds the window: it takes the roomier one, narrowed to fit.
        const int left = note.left - main.left - 4, right = main.right - note.right - 6;
        width = std::max(1, std::max(left, right));
        at.x = right >= left ? note.right + 4 : note.left - width;
    }
    if (note.top + height < main.bottom) {
        at.y = note.top + 2;
    } else if (note.bottom - height >= main.top) {
        at.y = note.bottom - height + 3;
    } else {
        // The same choice for the height: a note from 300 to 320 in a main window from 0 to 500
        // has 319 above and 195 below, so a window 450 high shrinks to 319 and starts at 4.
        const int above = note.bottom - main.top - 1, below = main.bottom - note.top - 5;
        height = std::max(1, std::max(above, below));
        at.y = below >= above ? note.top + 2 : note.bottom - height + 3;
    }
    return at;
}

// Works in bytes, with the caret clamped into the text. A blank right before the caret gives the
// caret itself, an empty word. A tab doesn't end a word.
int WordStartBeforeCaret(const std::string& text, int caret) {
    caret = std::clamp(caret, 0, int(text.size()));
    int start = caret;
    while (start > 0 && text[size_t(start) - 1] != ' ' && text[size_t(start) - 1] != '\n' &&
           text[size_t(start) - 1] != '\r')
        --start;
    return start;
}

std::string TextTemplatesFolder() {
    return (fs::path(CPlatformDirs::ProgramFolder().str()) / "TextTemplates").string();
}

std::string ShortcutFilePath() {
    return (fs::path(TextTemplatesFolder()) / "SearchReplaceTemplates.txt").string();
}

// Empty when there is neither a setting nor a section in the file.
CString DefaultShortcutTemplate() {
    CString name = GetProfileString("Search and Replace Templates", "Default", "");
    if (!name.IsEmpty()) return name;
    const CStringArray sections = GetPrivateProfileSectionNames(ShortcutFilePath().c_str());
    return sections.IsEmpty() ? CString() : sections[0];
}

namespace {

// The whole text of a file named by a shortcut, only when it lies inside the TextTemplates folder.
bool ReadTemplateFile(const std::string& name, std::string& text) {
    std::string n = name;
    // Backslashes become slashes first, so that names written the Windows way split into parts for
    // the tests below.
    std::replace(n.begin(), n.end(), '\\', '/');
    const fs::path rel(n);
    if (n.empty() || rel.is_absolute() || (n.size() > 1 && n[1] == ':')) return false;
    // Compares whole parts, so a name such as "a..b.txt" is still accepted.
    for (const fs::path& part : rel)
        if (part == "..") return false;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(TextTemplatesFolder(), ec);
    const fs::path file = fs::weakly_canonical(fs::path(TextTemplatesFolder()) / rel, ec);
    if (ec) return false;
    // A link out of the folder is not followed.
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    if (end != folder.end() || !fs::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

CString ExpandTextShortcut(const CString& word, const CString& templateName) {
    // The word is also passed as the default, so an unknown shortcut comes back unchanged.
    std::string result = GetPrivateProfileString(templateName.c_str(), word.c_str(), word.c_str(),
                                                 ShortcutFilePath().c_str(), 1000)
                             .str();
    if (result.find("<file>") != std::string::npos) {
        std::string text;
        if (result.size() > 6 && ReadTemplateFile(result.substr(6), text)) result = text;
    }
    ReplaceAll(result, "\\n", "\r\n");
    return CString(result);
}

std::vector<CString> ShortcutPickerLines(const CString& templateName) {
    std::vector<CString> lines;
    std::vector<char> buffer(999998);
    const DWORD n = GetPrivateProfileSection(templateName.c_str(), buffer.data(), DWORD(buffer.size()),
                                             ShortcutFilePath().c_str());
    // The section arrives as a row of null-terminated entries, with an empty entry marking the
    // end.
    for (size_t at = 0; at < n && buffer[at];) {
        const std::string entry(buffer.data() + at);
        at += entry.size() + 1;
        std::string line = entry;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            const std::string key = entry.substr(0, eq);
            std::string value = entry.substr(eq + 1);
            // A replacement that repeats its word at the start is listed without it: "abc=abc def"
            // shows "abc", a tab and " def".
            if (!key.empty() && value.compare(0, key.size(), key) == 0) value = value.substr(key.size());
            line = key + "\t" + value;
        }
        if (line.size() > 100) line = line.substr(0, 100) + "...";
        lines.emplace_back(line);
    }
    return lines;
}
