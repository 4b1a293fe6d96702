/*
 * Loads a text file into memory on the first line or token read and then serves lines, tokens and
 * bytes from there. The three readers share one cursor, so each goes on where the last one
 * stopped. A line read also refills the card fields, while a token replaces the current line and
 * leaves the fields alone. Once the end flag is set, only Reset clears it.
 */
#include "model/util/RecordFile.h"

#include <cerrno>
#include <limits>
#include <new>

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

bool CRecordFile::Load() {
    if (m_bLoaded) return true;
    m_strLoadError.Empty();
    try {
        const ULONGLONG position = GetPosition();
        const ULONGLONG length = GetLength();
        std::vector<char> contents;
        contents.reserve(length > position ? static_cast<size_t>(length - position) : 0);
        // Read to the real end rather than trust the length, which may have changed since.
        char chunk[65536];
        for (UINT got; (got = Read(chunk, sizeof chunk)) > 0;) {
            // The cursor and the length are ints, so larger contents could not be indexed.
            if (contents.size() + got > static_cast<size_t>(std::numeric_limits<int>::max())) {
                throw CFileException(CFileException::genericException, EFBIG, GetFilePath());
            }
            contents.insert(contents.end(), chunk, chunk + got);
        }
        // The members change only after the whole read succeeded; until then the bytes sit in a
        // local vector.
        m_contents = std::move(contents);
        m_nLength = static_cast<int>(m_contents.size());
        m_nLoadPosition = static_cast<long long>(position);
        m_nCursor = -1;
        m_bLoaded = true;
        return true;
    } catch (const CFileException& e) {
        m_strLoadError = e.GetErrorMessage();
    } catch (const std::bad_alloc&) {
        m_strLoadError = GetFilePath() + ": out of memory";
    }
    // m_bLoaded stays false, so a later ReadLine tries the load again, while ReadToken stops at
    // the end flag.
    m_contents.clear();
    m_nLength = 0;
    m_nCursor = 0;
    m_bEof = 1;
    return false;
}

void CRecordFile::Reset() {
    if (m_bLoaded && m_nLoadPosition >= 0) {
        try {
            Seek(m_nLoadPosition, begin);
        } catch (const CFileException& e) {
            m_strLoadError = e.GetErrorMessage();
        }
    }
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<char>().swap(m_contents);
    m_bLoaded = false;
    m_nLength = 0;
    m_nCursor = -1;
    m_bEof = 0;
}

CExtString CRecordFile::ReadLine() {
    m_strLine.Empty();
    if (!Load()) return m_strLine;
    std::string line;
    bool ended = false;
    while (m_nCursor + 1 < m_nLength) {
        const char c = m_contents[static_cast<size_t>(++m_nCursor)];
        if (IsBreak(c)) {
            // CR LF and LF CR are one break.
            if (m_nCursor + 1 < m_nLength) {
                // In "a\r\nb" the cursor steps over both bytes, but "\n\n" remains two breaks with
                // an empty line between them.
                const char next = m_contents[static_cast<size_t>(m_nCursor + 1)];
                if (IsBreak(next) && next != c) ++m_nCursor;
            }
            ended = true;
            break;
        }
        line += c;
    }
    // After "a\n" the first call returns "a" without the flag; the second finds nothing and sets
    // it.
    if (!ended) m_bEof = 1;
    m_strLine = CString(std::move(line));
    SplitRecord();
    return m_strLine;
}

void CRecordFile::SplitRecord() {
    constexpr int kRecordWidth = kFieldCount * kFieldWidth;
    // A reference, so the padding also shows in the line that ReadLine returns: 50 characters grow
    // to 90.
    std::string& line = m_strLine.str();
    while (line.size() < static_cast<size_t>(kRecordWidth)) line.append(40, ' ');
    // Free and wide formats keep the fields of the previous record.
    if (line.find_first_of(",*", 1) != std::string::npos) return;
    for (int k = 0; k < kFieldCount; ++k) {
        m_strFields[k] = CString(line.substr(static_cast<size_t>(k * kFieldWidth), kFieldWidth));
    }
    m_strFields[kFieldCount - 1].TrimRight();
}

CExtString CRecordFile::ReadToken(char delimiter) {
    if (m_bEof) return CExtString();
    m_strLine.Empty();
    if (!Load()) return m_strLine;
    for (;;) {
        std::string token;
        bool ended = false;
        while (m_nCursor + 1 < m_nLength) {
            const char c = m_contents[static_cast<size_t>(++m_nCursor)];
            if (IsBreak(c)) {
                if (m_nCursor + 1 < m_nLength) {
                    const char next = m_contents[static_cast<size_t>(m_nCursor + 1)];
                    if (IsBreak(next) && next != c) ++m_nCursor;
                }
                ended = true;
                break;
            }
            if (c == delimiter) {
                ended = true;
                break;
            }
            token += c;
        }
        m_strLine = CString(std::move(token));
        // Trimming before the emptiness check below makes a token of blanks count as empty and be
        // skipped.
        if (m_bTrim) m_strLine.Trim();
        if (!ended) {
            m_bEof = 1;
            return m_strLine;
        }
        if (!m_strLine.IsEmpty()) return m_strLine;
    }
}

char CRecordFile::ReadChar() {
    // Calling this before anything is loaded also sets the end flag, after which ReadToken returns
    // empty texts until Reset.
    if (!m_bLoaded || m_nCursor + 1 >= m_nLength) {
        m_bEof = 1;
        return 0;
    }
    return m_contents[static_cast<size_t>(++m_nCursor)];
}

CExtString CRecordFile::GetField(int i) const {
    if (i == 0) return m_strLine;
    if (i < 1 || i > kFieldCount) return CExtString();
    return m_strFields[i - 1];
}
