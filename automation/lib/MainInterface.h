#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavotte/MainInterface.h"

// The object behind IMainInterface. Its settings root and its document password are its own: nothing a
// method does, and no other object, changes them.
class CMainInterface final : public IMainInterface {
public:
    CMainInterface();
    ~CMainInterface();
    CMainInterface(const CMainInterface&) = delete;
    CMainInterface& operator=(const CMainInterface&) = delete;

    int32_t SaveAs(const char* filename, const char* outputFilename, int32_t fileType,
                   int32_t encryptionMethod, uint32_t* pErr) override;
    char* GetErrorText(uint32_t err) override;
    int32_t ExportPageList(const char* filename, const char* outputFilename, uint32_t* pErr) override;
    int32_t GeneratePreviewImages(const char* filename, int32_t reductionFactor, int32_t threshold,
                                  uint32_t* pErr) override;
    int32_t InsertDocument(const char* doc1Filename, int32_t page, int32_t position, const char* doc2Filename,
                           uint32_t* pErr) override;
    int32_t ExportPageDimensions(const char* filename, const char* outputFilename, uint32_t* pErr) override;
    int32_t SaveAsEx(const char* filename, const char* outputFilename, int32_t fileType,
                     int32_t encryptionMethod, int32_t setType, const char* Data, uint32_t* pErr) override;
    int32_t MergeDocuments(const char* doc1Filename, const char* doc2Filename, uint32_t* pErr) override;
    int32_t SetHKEY(uint32_t hkey, uint32_t* pErr) override;

    void SetPassword(const char* password) { m_password = password ? password : ""; }
    uint32_t GetRootKey() const { return m_rootKey; }
    // What the last preview run left undone, one line a page image.
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    std::vector<std::string> m_notes;
    uint32_t m_rootKey;
    std::string m_password;
};
