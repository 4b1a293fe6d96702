/*
 * Runs a batch file line by line, leaving the work on documents to an IBatchCommands. RunFile
 * loads the text, RunText splits it into lines, and RunLine matches the command word, has Execute
 * carry it out and then lets pending events run. A line with no known command is skipped without a
 * message. State passes between lines through the exit and stop flags and the saved-document list,
 * which SaveAsZemFR extends and AppendDocListAsFolders reads.
 */
#include "app/startup/BatchRunner.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "model/util/SplitPath.h"

namespace {

// Numbers of a line are read in the C locale whatever the user's locale, and like the C library's
// conversions: leading blanks skipped, reading stops at the first character that does not fit.
const char* SkipBlanks(const std::string& s) {
    // The result points into s, so the string must outlive it; the callers keep a local copy for
    // that reason.
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

double ToDouble(const CString& text) {
    std::string s = text.str();
    const char* p = SkipBlanks(s);
    // from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
    if (*p == '+') ++p;
    double value = 0.0;
    std::from_chars(p, s.c_str() + s.size(), value);
    return value;
}

int ToInt(const CString& text) {
    std::string s = text.str();
    const char* p = SkipBlanks(s);
    if (*p == '+') ++p;
    int value = 0;
    // On failure the value stays 0: "12x" gives 12, while "abc" and a number too large for an int
    // give 0.
    std::from_chars(p, s.c_str() + s.size(), value);
    return value;
}

struct Entry {
    const char* word;
    BatchCommand command;
};

// The order in which the words are tested.
const Entry kCommands[] = {
    {"AppendZemDoc", BatchCommand::AppendZemDoc},
    {"AppendDocListAsFolders", BatchCommand::AppendDocListAsFolders},
    {"SetDocFilename", BatchCommand::SetDocFilename},
    {"SetDocTitle", BatchCommand::SetDocTitle},
    {"ExitZembrix", BatchCommand::ExitZembrix},
    {"CloseDoc", BatchCommand::CloseDoc},
    {"NewDoc", BatchCommand::NewDoc},
    {"OpenDoc", BatchCommand::OpenDoc},
    {"OpenPlans", BatchCommand::OpenDoc},
    {"OpenSpecs", BatchCommand::OpenDoc},
    {"OpenAddenda", BatchCommand::OpenDoc},
    {"OpenDir", BatchCommand::OpenDir},
    {"CreateHotspotMenus", BatchCommand::CreateHotspotMenus},
    {"SaveAsZemFR", BatchCommand::SaveAsZemFR},
    {"print", BatchCommand::Print},
};

// These commands are dropped without a word when no document is current. SaveAsZemFR and Print
// test for one themselves in Execute; the others can run without.
bool NeedsDocument(BatchCommand c) {
    switch (c) {
        case BatchCommand::AppendZemDoc:
        case BatchCommand::AppendDocListAsFolders:
        case BatchCommand::SetDocFilename:
        case BatchCommand::SetDocTitle:
        case BatchCommand::CloseDoc:
        case BatchCommand::NewDoc:
        case BatchCommand::CreateHotspotMenus:
            return true;
        default:
            return false;
    }
}

}  // namespace

CBatchPrintJob CBatchPrintJob::FromFields(const CString& line) {
    CBatchPrintJob job;
    const std::string& s = line.str();
    // Fields 1 to 4 count only when a comma follows them; the page ranges are all after the fifth comma.
    std::vector<size_t> commas;
    // Stops at the fifth comma, so commas within the page ranges stay in them.
    // "print,50,2,0,1,1-3,5" gives scale 50, copies 2, collate 0, reverse 1 and ranges "1-3,5".
    for (size_t i = 0; i < s.size() && commas.size() < 5; ++i)
        if (s[i] == ',') commas.push_back(i);
    auto field = [&](size_t n) -> CString {  // n-th field after the word, 1-based
        if (n >= commas.size()) return CString();
        return CString(s.substr(commas[n - 1] + 1, commas[n] - commas[n - 1] - 1));
    };
    // "print,50" has a single comma, so even its scale is ignored and the job keeps its defaults.
    if (commas.size() < 2) return job;
    job.scale = ToDouble(field(1));
    if (commas.size() >= 3) {
        // An empty copies field means one copy; other empty number fields read as 0.
        CString copies = field(2);
        job.copies = copies.IsEmpty() ? 1 : ToInt(copies);
    }
    if (commas.size() >= 4) job.collate = ToInt(field(3));
    if (commas.size() >= 5) {
        job.reverse = ToInt(field(4));
        job.pageRanges = CString(s.substr(commas[4] + 1));
    }
    return job;
}

// Both references are kept, so the commands and the list must outlive the runner.
CBatchRunner::CBatchRunner(IBatchCommands& commands, CStringArray& savedDocuments)
    : m_commands(commands), m_saved(savedDocuments) {}

std::vector<CString> CBatchRunner::SplitLines(const std::string& text) {
    std::vector<CString> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            // Empty lines are dropped, which also makes CR LF count as one line end.
            if (!line.empty()) lines.emplace_back(line);
            line.clear();
            if (c == '\0') return lines;  // the text ends at its terminator
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.emplace_back(line);
    return lines;
}

BatchCommand CBatchRunner::MatchCommand(const CString& line) {
    for (const Entry& e : kCommands) {
        CString word(e.word);
        // Only the start of the line is compared, ignoring case, so "opendoc,x" matches but a line
        // with a leading blank does not. A new word that begins with an existing one must stand
        // before it in the table, or the shorter word would win.
        if (line.GetLength() >= word.GetLength() && line.Left(word.GetLength()).CompareNoCase(word) == 0)
            return e.command;
    }
    return BatchCommand::None;
}

CStringArray CBatchRunner::SplitValues(const CString& line) {
    CStringArray tokens;
    std::string token;
    for (char c : line.str()) {
        if (c == ',') {
            // Empty fields vanish, so "SetDocTitle,,Plan" has "Plan" as its value. There is no
            // quoting: a value cannot contain a comma, and blanks around it are kept.
            if (!token.empty()) tokens.Add(CString(token));
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.Add(CString(token));
    return tokens;
}

bool CBatchRunner::RunFile(const CString& path) {
    if (path.IsEmpty()) return false;
    // Binary mode hands every byte to SplitLines unchanged, which deals with the line ends itself.
    std::ifstream in(path.str(), std::ios::binary);
    if (!in) return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    RunText(text);
    // True means that the file was read, not that its commands succeeded.
    return true;
}

void CBatchRunner::RunText(const std::string& text) {
    for (const CString& line : SplitLines(text))
        if (!RunLine(line)) break;
}

bool CBatchRunner::RunLine(const CString& line) {
    // The flag is never cleared, so a stopped runner accepts no further lines.
    if (m_bStopped) return false;
    BatchCommand command = MatchCommand(line);
    if (command != BatchCommand::None) Execute(command, line);
    // Events are handled after every line, matched or not, so that a posted exit can take effect
    // between lines.
    if (m_commands.PumpMessages()) {
        // The program is ending: no further line runs, and the exit needs no further asking.
        m_bStopped = true;
        return false;
    }
    if (m_bExit) m_commands.PostExit();
    return true;
}

void CBatchRunner::Execute(BatchCommand command, const CString& line) {
    // The current document is looked up again for every line: the previous one may have closed it.
    CDocument* doc = m_commands.GetCurrentDocument();
    if (NeedsDocument(command) && !doc) return;
    CStringArray tokens = SplitValues(line);
    // Token 0 is the command word. Only the first value is used: "SetDocTitle,A,B" sets the title
    // "A".
    CString value = tokens.GetSize() > 1 ? tokens[1] : CString();
    bool hasValue = tokens.GetSize() > 1;

    switch (command) {
        case BatchCommand::AppendZemDoc:
            if (hasValue) m_commands.AppendZemDoc(doc, value);
            break;
        case BatchCommand::AppendDocListAsFolders: {
            CStringArray saved = m_saved;  // an insertion may not grow the list under the loop
            for (int i = 0; i < saved.GetSize(); ++i) m_commands.AppendZemDoc(doc, saved[i]);
            break;
        }
        case BatchCommand::SetDocFilename:
            if (hasValue) m_commands.SetDocFilename(doc, value);
            break;
        case BatchCommand::SetDocTitle:
            if (hasValue) m_commands.SetDocTitle(doc, value);
            break;
        case BatchCommand::ExitZembrix:
            // Only a flag is set here; RunLine posts the exit after its pump.
            m_bExit = true;
            break;
        case BatchCommand::CloseDoc:
            m_commands.CloseDoc(doc);
            break;
        case BatchCommand::NewDoc:
            m_commands.NewDoc(doc);
            break;
        case BatchCommand::OpenDoc:
            if (hasValue) m_commands.OpenDoc(value);
            break;
        case BatchCommand::OpenDir:
            if (hasValue) m_commands.OpenDir(value);
            break;
        case BatchCommand::CreateHotspotMenus:
            m_commands.CreateHotspotMenus(doc);
            break;
        case BatchCommand::SaveAsZemFR: {
            if (!doc) break;
            CString current = m_commands.GetDocFilename(doc);
            CSplitPath split(current);
            if (split.m_strFName.IsEmpty()) {
                // An untitled document has no folder to be saved beside: nothing is written.
                m_commands.Report("The document has no file name, so it was not saved as \".zemFR\".");
                break;
            }
            CString target = split.WithExtension(".zemFR");
            // Only files really written join the list, in the order saved. Saving the same target
            // twice lists it twice, and AppendDocListAsFolders then appends it twice.
            if (m_commands.SaveAsZemFR(doc, target)) m_saved.Add(target);
            break;
        }
        case BatchCommand::Print:
            // Gets the whole line, not the tokens: print fields are known by position, and
            // SplitValues drops the empty ones.
            if (doc) m_commands.Print(doc, CBatchPrintJob::FromFields(line));
            break;
        case BatchCommand::None:
            break;
    }
}
