/*
 * Builds a document of folders and pages from a bid-set index, then takes the title and final path
 * from the companion data file. Read loads the index, ReadSections adds a folder for each wanted
 * section and ReadSection fills it, and only then is the data file loaded for ReadDataRecord. Both
 * files pass through the one buffer m_text, and the views cut from it die with the next load, so
 * kept text is converted to strings first. m_position carries the reading place from one section
 * to the next. ReadContent takes the same path for texts already in memory. Unfit records become
 * warnings, while failures are thrown as ZV_ERR codes.
 */
#include "formats/BidSetImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "foundation/LogFile.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "model/library/PathParts.h"
#include "platform/base/TextEncoding.h"

namespace {

constexpr std::size_t npos = std::string::npos;
constexpr std::string_view kSeparator = "\",\"";
constexpr const char* kFolderTitles[] = {"Plans", "Specs", "Addenda"};
constexpr const char* kEndings[] = {".zemFR", "_P.zemFR", "_S.zemFR", "_A.zemFR"};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A name made of stored fields that stays inside the index's folder: relative, no drive, no "..".
bool StaysInside(std::string_view path) {
    if (path.empty()) return false;
    if (IsSeparator(path[0])) return false;
    // A colon in second place is refused even without a separator after it, because "C:plans" is
    // also relative to a drive.
    if (path.size() >= 2 && path[1] == ':') return false;
    std::size_t start = 0;
    // The bound includes the size itself, so an empty last part is looked at too. Whole parts are
    // compared: "a\..\b" gives "a", then ".." and fails, while "..a" passes.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// A single file-name component: no separator, not "." or "..", not empty.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (IsSeparator(c) || c == ':' || c == '\0') return false;
    return true;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The fields of a quoted record: the first from the second character to the first separator, each further
// one between two separators. Fewer separators than asked for give false.
bool CutFields(std::string_view line, int separators, std::vector<std::string_view>& fields,
               std::size_t& afterLast) {
    fields.clear();
    if (line.empty()) return false;
    // The opening quote is skipped without being looked at. For "A","B" with one separator, the
    // search from 1 finds it at 2, the field is A, and afterLast becomes 5, where B starts. The
    // closing quote after the last field is left to the caller.
    std::size_t start = 1;
    for (int i = 0; i < separators; ++i) {
        const std::size_t at = line.find(kSeparator, start);
        if (at == npos) return false;
        fields.push_back(line.substr(start, at - start));
        start = at + kSeparator.size();
    }
    afterLast = start;
    return true;
}

}  // namespace

CBidSetImport::CBidSetImport() = default;

void CBidSetImport::SetUp(int, const char*) {}

void CBidSetImport::Write(const char*, CDocumentModel*) {
    throw ZV_ERR_NOT_SUPPORTED;
}

void CBidSetImport::Warn(std::string text) {
    CLogFile::WriteLine(text.c_str());
    m_warnings.push_back(std::move(text));
}

std::string CBidSetImport::DataFilePath(const std::string& indexPath) {
    std::size_t nameStart = indexPath.find_last_of("/\\");
    nameStart = nameStart == npos ? 0 : nameStart + 1;
    const std::size_t dot = indexPath.find_last_of('.');
    std::string path = indexPath;
    // The dot counts only inside the file name and not as its first character: "v1.2/set.des"
    // gives "v1.2/set_1.DAT", "v1.2/set" gives the same, and "jobs/.des" becomes
    // "jobs/.des_1.DAT".
    if (dot != npos && dot > nameStart) path.erase(dot);
    return path + "_1.DAT";
}

int CBidSetImport::SectionOfFolder(std::string_view folder) {
    // The section is the folder's last component, whatever the length of the ones before it.
    const std::size_t cut = folder.find_last_of("/\\");
    const std::string key = Upper(cut == npos ? folder : folder.substr(cut + 1));
    if (key == "PLANS.DOC") return 1;
    if (key == "SPECS.DOC") return 2;
    if (key == "ADDENDA.DOC") return 3;
    return 0;
}

void CBidSetImport::LoadFile(const char* path) {
    if (!path) throw ZV_ERR_ARGUMENT;
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer; the regular-file check
    // below then turns such a path away.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ZV_ERR_FILE_NOT_FOUND;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ZV_ERR_FILE_NOT_FOUND;
    }
    try {
        m_text.assign(static_cast<std::size_t>(st.st_size), '\0');
    } catch (const std::exception&) {
        ::close(fd);
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    std::size_t got = 0;
    // One read may return less than asked, so reading goes on until the buffer is full. A file
    // that shrank after fstat stops early and fails the size check below.
    while (got < m_text.size()) {
        const ssize_t n = ::read(fd, m_text.data() + got, m_text.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != m_text.size()) throw ZV_ERR_READ;
    m_position = 0;
}

std::string_view CBidSetImport::ReadLine() {
    if (m_position == npos || m_position >= m_text.size()) throw ZV_ERR_EOF;
    const std::size_t end = m_text.find_first_of("\r\n", m_position);
    // A line counts only when a line break closes it, so text after the last break is reported as
    // the end of the file.
    if (end == npos) throw ZV_ERR_EOF;
    const std::string_view line = std::string_view(m_text).substr(m_position, end - m_position);
    // A whole run of line breaks is passed at once, which covers CR LF pairs and blank lines. When
    // nothing follows, the position becomes npos and the next call throws ZV_ERR_EOF.
    m_position = m_text.find_first_not_of("\r\n", end);
    return line;
}

bool CBidSetImport::IsEndLine(std::string_view line) {
    return line.substr(0, 4) == ";END";
}

int CBidSetImport::ReadSection(CDocumentModel* model, int section) {
    int count = 0;
    std::vector<std::string_view> fields;
    // Only an end line finishes the loop; if the text runs out first, ReadLine throws and the
    // whole import fails.
    for (std::string_view line = ReadLine(); !IsEndLine(line); line = ReadLine()) {
        if (line.empty()) continue;
        std::size_t after = 0;
        // The second test makes sure that a closing character exists, since the length computed
        // for the folder field would otherwise wrap below zero.
        if (!CutFields(line, 3, fields, after) || after + 1 > line.size()) {
            Warn("Bid set: a record with fewer than four fields was skipped: " + Utf8FromStoredText(line));
            continue;
        }
        const std::string_view fileField = fields[0];
        // The last character, the closing quote, is dropped. In "A","B","C","D" the size is 15 and
        // the last field starts at 13, so 15 - 1 - 13 = 1 character is kept.
        const std::string_view folderField = line.substr(after, line.size() - 1 - after);
        // Records of another section are passed over without a warning, as they are not broken.
        if (SectionOfFolder(folderField) != section) continue;
        const std::string image = Utf8FromStoredText(folderField) + "\\" + Utf8FromStoredText(fileField);
        if (!StaysInside(image)) {
            Warn("Bid set: a record naming a file outside the index's folder was skipped: " + image);
            continue;
        }
        std::unique_ptr<CPageNode> page;
        try {
            page = std::make_unique<CPageNode>(kPageKind, Utf8FromStoredText(fields[1]));
        } catch (const std::bad_alloc&) {
            throw ZV_ERR_OUT_OF_MEMORY;
        }
        // The page shows the record's file: it becomes the page's own image, not a second one behind it.
        page->SetImageFile(image, false);
        page->SetIndent(2);
        model->AddPageAtIndent(std::move(page));
        ++count;
    }
    return count;
}

void CBidSetImport::ReadSections(CDocumentModel* model, int partSelector) {
    for (int s = 1; s <= 3; ++s) {
        if (partSelector != 0 && partSelector != s) continue;
        std::unique_ptr<CPageNode> folder;
        try {
            folder = std::make_unique<CPageNode>(kFolderKind, kFolderTitles[s - 1]);
        } catch (const std::bad_alloc&) {
            throw ZV_ERR_OUT_OF_MEMORY;
        }
        // The folder goes in at level 1 before its records are read, so that the pages added at
        // level 2 land under it. A section without records still shows an empty folder.
        folder->SetIndent(1);
        model->AddPageAtIndent(std::move(folder));
        ReadSection(model, s);
    }
}

void CBidSetImport::ReadDataRecord(CDocumentModel* model, int partSelector) {
    std::vector<std::string_view> fields;
    std::size_t after = 0;
    const std::string_view text(m_text);
    // The data file is cut as one record from its very start; fields 0, 1 and 3 give the number,
    // the title and the due date.
    if (!CutFields(text, 6, fields, after)) throw ZV_ERR_CORRUPT;
    // The code is at most five characters after the sixth separator, and fewer when a line break
    // comes sooner.
    std::string_view code = text.substr(after, 5);
    const std::size_t lineEnd = code.find_first_of("\r\n");
    if (lineEnd != npos) code = code.substr(0, lineEnd);
    const std::string number = Utf8FromStoredText(fields[0]);
    const std::string codeText = Utf8FromStoredText(code);
    // ",\n" is three characters here, a comma, a backslash and an n, as the index's makers wrote it.
    model->SetTitle(Utf8FromStoredText(fields[1]) + ",\\n" + codeText + "-" + number +
                    ", Due Date: " + Utf8FromStoredText(fields[3]));
    const std::string folder = CPathParts(m_indexPath).Folder();
    const std::string name = codeText + "-" + number;
    const char* ending = kEndings[partSelector >= 1 && partSelector <= 3 ? partSelector : 0];
    // The name comes from stored fields and goes into a path, so a separator in it would move the
    // document to another folder.
    if (IsPlainName(name)) {
        model->SetPath((folder.empty() ? std::string() : folder + "/") + name + ending);
    } else {
        Warn(
            "Bid set: the project's code and number do not make a file name; the document is named after "
            "the index.");
        std::string path = m_indexPath;
        const std::size_t dot = path.find_last_of('.');
        const std::size_t slash = path.find_last_of("/\\");
        if (dot != npos && (slash == npos || dot > slash)) path.erase(dot);
        model->SetPath(path + ending);
    }
}

void CBidSetImport::Read(const char* path, CDocumentModel* model, int partSelector) {
    if (!path || !model) throw ZV_ERR_ARGUMENT;
    m_warnings.clear();
    m_indexPath = path;
    CurrentDocReadFailure() = CDocReadFailure();
    LoadFile(path);
    std::string zem = m_indexPath;
    {
        const std::size_t dot = zem.find_last_of('.');
        const std::size_t slash = zem.find_last_of("/\\");
        if (dot != npos && (slash == npos || dot > slash)) zem.erase(dot);
    }
    // This path, made from the index's own name, is provisional: ReadDataRecord replaces it once
    // the data file has been read.
    model->SetPath(zem + ".zemFR");
    ReadSections(model, partSelector);
    const std::string data = DataFilePath(m_indexPath);
    try {
        LoadFile(data.c_str());
    } catch (ZV_ERR code) {
        // The index itself was found: what is missing is its data file, and the user is told which.
        CDocReadFailure& failure = CurrentDocReadFailure();
        failure = CDocReadFailure();
        failure.code = code;
        failure.place = (code == ZV_ERR_FILE_NOT_FOUND ? "its data file \"" + data + "\" is missing"
                                                       : "its data file \"" + data + "\" cannot be read");
        throw;
    }
    ReadDataRecord(model, partSelector);
}

void CBidSetImport::ReadContent(const std::string& indexPath, std::string index, std::string data,
                                CDocumentModel* model, int partSelector) {
    if (!model) throw ZV_ERR_ARGUMENT;
    m_warnings.clear();
    m_indexPath = indexPath;
    // ReadSections has turned what it keeps into strings of its own by the time the data text
    // takes this buffer over.
    m_text = std::move(index);
    m_position = 0;
    ReadSections(model, partSelector);
    m_text = std::move(data);
    m_position = 0;
    ReadDataRecord(model, partSelector);
}
