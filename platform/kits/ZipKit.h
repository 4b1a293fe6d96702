#pragma once

// The zip kit on libzip: lists the entries of an archive and unpacks it into a folder, and packs files
// into a new archive. Names inside an
// archive come from outside, so unpacking never writes outside its folder: absolute names, drive letters,
// ".." and links are refused, and the whole archive is read and checked into a staging folder before a
// single file reaches its place, so a broken archive leaves the folder as it was. Packages (a zip whose
// first "PK" reads "MZ") open like zips. Qt-free.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CZipEntry {
    std::string name;  // as stored in the archive
    std::string path;  // the safe relative path it unpacks to ("/" separated); empty when unsafe
    std::uint64_t size = 0;
    bool directory = false;
    bool link = false;
    bool encrypted = false;
};

struct zip;

class CZipArchive {
public:
    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens and checks the archive; false with GetError when it cannot be read or holds an entry that
    // may not be unpacked (unsafe name, link, encryption).
    bool Open(const std::string& zipPath);
    void Close();
    bool IsOpen() const { return m_zip != nullptr; }
    const std::vector<CZipEntry>& GetEntries() const { return m_entries; }
    const std::string& GetError() const { return m_error; }

    // Unpacking goes in two steps, so that a question can come between them: Stage reads and checks every
    // entry into a hidden folder inside the target folder (made when missing) and leaves the target's own
    // files as they were, also when it fails; Commit then puts the files in their places.
    bool Stage(const std::string& folder);
    // Staged files that already exist in the target folder with other content ("/" separated paths).
    std::vector<std::string> FindChangedFiles() const;
    enum class Existing { Replace, Keep };
    bool Commit(Existing existing = Existing::Replace);
    void Discard();  // forgets what was staged
    // Told, while Stage reads the archive, the entry being read and how much of the archive's bytes are read
    // (0 to 100); it ends with the last entry's name and 100.
    using Progress = std::function<void(const std::string& name, int percent)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // Asked before each entry and each piece of a large one while Stage reads; true stops the staging,
    // which then fails and leaves the folder as it was.
    using Cancel = std::function<bool()>;
    void SetCancel(Cancel cancel) { m_cancel = std::move(cancel); }
    bool WasCancelled() const { return m_cancelled; }

    // Stage and Commit in one.
    bool ExtractTo(const std::string& folder, Existing existing = Existing::Replace);

    // The relative path an entry name unpacks to, "\" taken as a separator; empty when the name is
    // absolute, has a drive, climbs with ".." or names nothing.
    static std::string SafeRelativePath(const std::string& name);

private:
    bool Fail(std::string why);
    bool ReadEntryTo(std::uint64_t index, const std::string& target);
    bool FailStaging(std::string why);

    std::string m_target;   // the folder being unpacked into
    std::string m_staging;  // the hidden folder inside it; empty when nothing is staged
    bool m_madeTarget = false;

    zip* m_zip = nullptr;
    std::vector<CZipEntry> m_entries;
    std::string m_error;
    Progress m_progress;
    Cancel m_cancel;
    bool m_cancelled = false;
};

// Packs a list of files into a new archive, each under its own entry name ("/" separated), in the list's
// order. The archive is written under a temporary name in its folder and renamed over the target only
// when it is complete, so a failed or cancelled packing leaves an earlier archive of that name byte for
// byte. Qt-free.
class CZipWriter {
public:
    struct Item {
        std::string name;    // the entry name
        std::string source;  // the file packed under it
    };
    // Told before each file is packed and again while a large one is read: the entry's name and the share
    // of all the bytes read so far (0 to 100). Returning false cancels the packing.
    using Progress = std::function<bool(const std::string& name, int percent)>;
    void SetProgress(Progress progress) { m_progress = std::move(progress); }
    // 0 stores the files as they are; 1 to 9 deflate at that level (6, as zip tools do by default).
    void SetCompressionLevel(int level) { m_level = level; }

    // False with GetError (naming the file at fault) when a file cannot be read, changed while it was
    // read, or the archive cannot be written; WasCancelled tells a cancel apart.
    bool Write(const std::string& zipPath, const std::vector<Item>& items);
    const std::string& GetError() const { return m_error; }
    bool WasCancelled() const { return m_cancelled; }

    // For the file sources: reports progress after more bytes were read; false to cancel.
    bool Report(const std::string& name, std::uint64_t moreBytes);

private:
    Progress m_progress;
    int m_level = 6;
    std::string m_error;
    bool m_cancelled = false;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    int m_lastPercent = -1;
    std::string m_lastName;
};
