#pragma once

#include <vector>

#include "model/util/ExtString.h"
#include "platform/base/File.h"

// A text file read whole into memory on the first read and handed out as lines, tokens or bytes. Every
// line read is also cut into ten fields of eight columns (the 80-column card layout), unless it is written
// in free format (a comma) or in the wide format (an asterisk) after its first column.
class CRecordFile : public CFile {
public:
    static constexpr int kFieldCount = 10;
    static constexpr int kFieldWidth = 8;

    CRecordFile() = default;

    // The next line without its line break (CR, LF, CR LF or LF CR); at the end of the contents the
    // end-of-file flag is set as well, and the last line may be empty.
    CExtString ReadLine();
    // The next non-empty token up to the delimiter or a line break; empty once the end was reached.
    CExtString ReadToken(char delimiter);
    // The next byte of the loaded contents; 0 with the end-of-file flag when none is left. Never loads.
    char ReadChar();
    // 0: the current line (padded to 80 columns or more); 1 to 10: that field of the current record.
    CExtString GetField(int i) const;

    int IsEof() const { return m_bEof; }
    void EnableTrim() { m_bTrim = 1; }
    // Forgets the contents; the next read loads the file again from where the first load began.
    void Reset();

    // Why the last load failed ("" when it did not); the reads then behave as at the end of the file.
    const CString& GetLoadError() const { return m_strLoadError; }

private:
    bool Load();
    void SplitRecord();

    int m_bEof = 0;
    std::vector<char> m_contents;
    bool m_bLoaded = false;
    long long m_nLoadPosition = -1;  // file position the contents were loaded from
    int m_nCursor = -1;              // index of the last byte consumed
    CExtString m_strLine;
    CExtString m_strFields[kFieldCount];
    int m_bTrim = 0;
    int m_nLength = 0;
    CString m_strLoadError;
};
