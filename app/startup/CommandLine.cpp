/*
 * Turns single command-line arguments into entries of a record that the caller owns. An argument
 * is first brought to its "/" form, unless it names something on disk, and is then compared with
 * the switch words; what follows the commas is stored as text or as leading numbers. Nothing here
 * resets the record, so switches from several calls add up and a repeated switch overwrites its
 * own fields. The flag test at the end runs the same parser on a throwaway record, so both agree
 * on what a switch is.
 */
#include "app/startup/CommandLine.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The error_code form keeps a failed lookup, such as a folder that may not be searched, from
// throwing; the argument then counts as naming nothing.
bool NamesExistingPath(const CString& argument) {
    std::error_code ec;
    return !argument.IsEmpty() && std::filesystem::exists(std::filesystem::path(argument.str()), ec);
}

bool WholeIs(const CString& word, const char* name) {
    return word.CompareNoCase(name) == 0;
}

// Switches that carry values are matched this way because the word still holds its comma list:
// "/dobatch,run.txt" begins with "/dobatch". Longer spellings such as "/minimized" match too.
bool StartsWith(const CString& word, const char* name) {
    CString n(name);
    return word.GetLength() >= n.GetLength() && word.Left(n.GetLength()).CompareNoCase(n) == 0;
}

// Numbers on the command line are read in the C locale whatever the user's locale, as leading numbers
// (text after the number is ignored, no number gives 0).
const char* SkipBlanks(const std::string& s) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
    // first. The result points into s and is valid only as long as s is.
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    return p;
}

int LeadingInt(const CString& text) {
    const std::string& s = text.str();
    const char* p = SkipBlanks(s);
    // from_chars leaves the value untouched when it finds no number or one out of range, so this 0
    // is the answer then: "abc" gives 0, "12x" gives 12.
    long value = 0;
    std::from_chars(p, s.c_str() + s.size(), value);
    return static_cast<int>(value);
}

double LeadingDouble(const CString& text) {
    const std::string& s = text.str();
    const char* p = SkipBlanks(s);
    double value = 0.0;
    std::from_chars(p, s.c_str() + s.size(), value);
    return value;
}

// /print splits by position: up to five fields (switch word, scale, copies, collate, reverse order), then
// the whole rest as page ranges.
void ParsePrintFields(const CString& argument, CCommandLineSwitches& s) {
    const std::string& a = argument.str();
    std::vector<std::string> fields;
    size_t start = 0;
    // Empty fields keep their place here. "/print,0.5,2,,1,3,5-7" gives "/print", "0.5", "2", ""
    // and "1"; the loop then stops with start behind the fifth comma, and "3,5-7" is left as the
    // ranges.
    while (fields.size() < 5) {
        size_t comma = a.find(',', start);
        if (comma == std::string::npos) {
            // The last field counts as well: "/print,0.5" prints at 0.5.
            fields.push_back(a.substr(start));
            // One past the end means that no comma followed, so the ranges stay as they were; a
            // start equal to the size means a trailing comma and sets them to empty.
            start = a.size() + 1;
            break;
        }
        fields.push_back(a.substr(start, comma - start));
        start = comma + 1;
    }
    // A field that was not given leaves the record's value alone, so plain "/print" keeps every
    // default.
    if (fields.size() > 1) s.m_dPrintScale = LeadingDouble(fields[1]);
    // An empty copies field means one copy; LeadingInt would read it as 0.
    if (fields.size() > 2) s.m_nPrintCopies = fields[2].empty() ? 1 : LeadingInt(fields[2]);
    if (fields.size() > 3) s.m_nPrintCollate = LeadingInt(fields[3]);
    if (fields.size() > 4) s.m_nPrintReverse = LeadingInt(fields[4]);
    if (fields.size() == 5 && start <= a.size()) s.m_strPrintRanges = a.substr(start);
}

}  // namespace

// The lookup on disk comes before the look at the first character because a Linux absolute path
// also begins with "/": "/tmp" is a folder where it exists, not a switch.
CString NormalizeSwitch(const CString& argument) {
    if (argument.IsEmpty() || NamesExistingPath(argument)) return CString();
    // Two dashes are tested before one, else "--help" would become "/-help".
    if (argument.Left(2) == "--") return "/" + argument.Mid(2);
    if (argument[0] == '-') return "/" + argument.Mid(1);
    if (argument[0] == '/') return argument;
    return CString();
}

// Skipped empty tokens move the later ones forward: "/preview,,5" gives "/preview" and "5", so 5
// is read as the first value. Where positions matter, ParsePrintFields splits instead.
CStringArray SplitSwitchValues(const CString& argument) {
    CStringArray tokens;
    const std::string& a = argument.str();
    size_t start = 0;
    while (start <= a.size()) {
        size_t comma = a.find(',', start);
        // The end of the text acts as a last comma, which closes the final token.
        if (comma == std::string::npos) comma = a.size();
        if (comma > start) tokens.Add(CString(a.substr(start, comma - start)));
        start = comma + 1;
    }
    return tokens;
}

// Most tests run on after a match; the preview, page list and SaveAsZemFR branches return at once.
// An unknown word changes nothing in the record and gives false.
bool ParseCommandLineSwitch(const CString& argument, CCommandLineSwitches& s) {
    CString word = NormalizeSwitch(argument);
    if (word.IsEmpty()) return false;
    bool matched = false;
    // Token 0 is the switch word, so value(1) is the first value. A missing one gives an empty
    // string: "/savepath" alone sets its flag with an empty folder.
    auto value = [&word](int n) {
        CStringArray tokens = SplitSwitchValues(word);
        return n < tokens.GetSize() ? tokens[n] : CString();
    };

    if (WholeIs(word, "/LogFile")) matched = s.m_bLogOn = true;
    if (WholeIs(word, "/xDocExplorer")) matched = s.m_bHidePageBar = true;
    if (StartsWith(word, "/minimize")) {
        s.m_nShowState = 2;
        matched = true;
    }
    if (StartsWith(word, "/normal")) {
        s.m_nShowState = 1;
        matched = true;
    }
    if (WholeIs(word, "/hide")) {
        s.m_nShowState = 0;
        matched = true;
    }
    if (WholeIs(word, "/nomessages")) matched = s.m_bNoMessages = true;
    if (WholeIs(word, "/xopen")) matched = s.m_bOpenDisabled = true;
    if (StartsWith(word, "/xSaveAs")) {
        matched = s.m_bSaveAsGiven = true;
        s.m_strSaveAsText = value(1);
    }
    if (WholeIs(word, "/nosplash")) matched = s.m_bNoSplash = true;
    if (StartsWith(word, "/dobatch")) {
        matched = s.m_bRunBatch = true;
        s.m_strBatchFile = value(1);
    }
    if (StartsWith(word, "/savepath")) {
        matched = s.m_bSavePathGiven = true;
        s.m_strSavePath = value(1);
    }
    if (StartsWith(word, "/imagepath")) {
        matched = s.m_bImagePathGiven = true;
        s.m_strImagePath = value(1);
    }
    bool preview = StartsWith(word, "/preview");
    if (preview) {
        matched = s.m_bMakePreviews = true;
        CStringArray tokens = SplitSwitchValues(word);
        // Values left out keep what the record holds: "/preview,5" on a fresh record asks for 5
        // pages with size step 4 and weight 1.
        if (tokens.GetSize() > 1) s.m_nPreviewPages = LeadingInt(tokens[1]);
        if (tokens.GetSize() > 2) s.m_nPreviewSizeStep = LeadingInt(tokens[2]);
        if (tokens.GetSize() > 3) s.m_nPreviewWeight = LeadingInt(tokens[3]);
        return true;
    }
    if (StartsWith(word, "/exportpagelist")) {
        s.m_bExportPageList = true;
        return true;
    }
    if (StartsWith(word, "/SaveAsZemFR")) {
        s.m_bSaveAsCurrentFormat = true;
        return true;
    }
    if (StartsWith(word, "/print")) {
        matched = s.m_bPrint = true;
        // The whole word is passed on, not its tokens, so that empty fields are still there to be
        // counted.
        ParsePrintFields(word, s);
    }
    return matched;
}

bool IsHelpSwitch(const CString& argument) {
    // "/?" is tested apart, as the two spellings below do not cover it. Those are compared whole,
    // so "/hide" is not taken for "/h".
    if (argument == "/?") return !NamesExistingPath(argument);
    const CString word = NormalizeSwitch(argument);
    return WholeIs(word, "/help") || WholeIs(word, "/h");
}

// The text is a string literal: the pointer stays valid for the whole run and must not be freed.
const char* CommandLineUsage() {
    return "Usage: zembrix [switches] [file]\n"
           "Opens the document, page image or PDF file named.\n"
           "A switch begins with \"/\", \"-\" or \"--\"; an argument that names an existing file or folder "
           "is a file.\n"
           "Values follow a switch after commas, as in /print,0.5,2.\n"
           "\n"
           "  --help, -h, /?                 print this text and end\n"
           "  --screenshot FILE.png          start as usual, save the main window to FILE.png once shown, "
           "end\n"
           "  /dobatch,FILE                  run the batch commands of FILE, then end\n"
           "  /nomessages                    answer every message with its default; nothing waits for a "
           "user\n"
           "  /print[,scale,copies,collate,reverse,ranges]\n"
           "                                 print the documents opened and close them\n"
           "  /p FILE                        print FILE at once and close it\n"
           "  /pt FILE PRINTER DRIVER PORT   print FILE on the printer named\n"
           "  /preview[,pages,size,weight]   make the preview images of the documents opened\n"
           "  /exportpagelist                write the page list of each document opened\n"
           "  /SaveAsZemFR                   save each document opened in the current document format\n"
           "  /xSaveAs,TEXT                  Save As keeps TEXT for the documents of this run\n"
           "  /savepath,FOLDER               the folder documents of this run are saved into\n"
           "  /imagepath,FOLDER              the folder page images are looked for in\n"
           "  /LogFile                       write the log (ZembrixLog.txt in the program folder)\n"
           "  /xDocExplorer                  start with the Document Explorer hidden\n"
           "  /xopen                         turn off File > Open\n"
           "  /minimize, /normal, /hide      the main window's first state\n"
           "  /nosplash                      start without the splash window\n"
           "  /Embedding, /Automation        accepted; end start-up early (embedding is not offered on "
           "Linux)\n";
}

// The scratch record takes whatever the parser stores, so asking about an argument never changes
// the switches of the run.
bool CZembrixCommandLineInfo::IsFlag(const CString& argument) const {
    if (CCommandLineInfo::IsFlag(argument)) return true;
    CCommandLineSwitches scratch;
    return ParseCommandLineSwitch(argument, scratch);
}
