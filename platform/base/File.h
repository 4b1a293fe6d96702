#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "platform/base/String.h"
#include "platform/base/Types.h"

// The framework's exception root: thrown by value, caught by reference.
class CException : public std::exception {
public:
    virtual CString GetErrorMessage() const = 0;
    const char* what() const noexcept override;

protected:
    mutable std::string m_what;
};

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    CFileException() = default;
    CFileException(int cause, int osError = 0, const char* fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause for a POSIX errno value.
    static int OsErrorToCause(int osError);
    // "file not found", "access denied", "end of file", ...
    static const char* CauseText(int cause);

    // "<file>: <cause> (<system text>)".
    CString GetErrorMessage() const override;

    int m_cause = none;
    int m_lOsError = 0;
    CString m_strFileName;
};

// The framework's file: a POSIX descriptor with the framework's modes and errors. Read returns what it got
// (0 at the end); every other failure throws CFileException, except Open, which returns FALSE and fills the
// optional exception.
class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws.
    CFile(const char* fileName, UINT openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Share flags are accepted and not enforced: POSIX files are always shared.
    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    // Closes without throwing; for clean-up paths.
    virtual void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;

    static void Remove(const char* fileName);
    static void Rename(const char* oldName, const char* newName);

protected:
    [[noreturn]] void ThrowOsError(int osError) const;

    int m_fd = -1;
    CString m_strFileName;
};

// The whole file as bytes; throws CFileException.
std::string ReadWholeFile(const char* path);

// Writes bytes as the new content of path: a temporary file in the same folder, flushed to disk and renamed
// over the target, so a reader sees the old file or the new one, never half of one. Keeps an existing
// file's permissions. A symbolic link stays: the file it leads to is the one replaced. A file that another
// program holds locked is not replaced (EWOULDBLOCK). Throws CFileException and leaves the old file
// untouched when anything fails.
void WriteFileAtomic(const char* path, std::string_view bytes);

// How the last WriteFileAtomic of this thread failed, so that a caller that only saw "could not write" can
// say why; osError 0 after a write that succeeded.
struct CWriteFailure {
    std::string path;    // as it was asked for
    std::string target;  // the file that was to be replaced (links followed)
    int osError = 0;
    bool replacing = false;  // the new content was written; putting it in the old one's place failed
};
const CWriteFailure& LastWriteFailure();
// Why a write failed, in the user's words: "The disk is full.", "The folder /x is read-only.", ...
CString WriteFailureReason(const CWriteFailure& failure);
// Why a file cannot be read, in the user's words, for the system error of opening or reading it.
CString ReadFailureReason(int osError, const std::string& path);
