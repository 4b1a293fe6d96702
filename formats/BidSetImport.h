#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/DocFormat.h"

// A plan room's bid-set index (".des", file type 10) with its data file ("_1.DAT"), read into a document
// of the folders "Plans", "Specs" and "Addenda". The format only reads.
class CBidSetImport : public CDocFormat {
public:
    CBidSetImport();

    void SetUp(int headerCode, const char* key) override;
    // Part selector 0 reads all three sections, 1 to 3 only that one.
    void Read(const char* path, CDocumentModel* model, int partSelector) override;
    void Write(const char* path, CDocumentModel* model) override;

    int ReadSection(CDocumentModel* model, int section);
    std::string_view ReadLine();
    static bool IsEndLine(std::string_view line);
    void LoadFile(const char* path);
    // Reads an index already in memory; the data file's text is given too.
    void ReadContent(const std::string& indexPath, std::string index, std::string data, CDocumentModel* model,
                     int partSelector);

    // Records left out, each with why.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

    // The data file of an index: its file name's extension replaced by "_1.DAT".
    static std::string DataFilePath(const std::string& indexPath);
    // The section a record's folder field names: 1 plans, 2 specifications, 3 addenda, 0 none.
    static int SectionOfFolder(std::string_view folder);

private:
    void ReadSections(CDocumentModel* model, int partSelector);
    void ReadDataRecord(CDocumentModel* model, int partSelector);
    void Warn(std::string text);

    std::string m_text;
    std::size_t m_position = 0;  // npos: no position
    std::string m_indexPath;
    std::vector<std::string> m_warnings;
};
