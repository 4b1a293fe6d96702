/*
 * Passes each interface call on to the function that does the work, adding the object's password
 * and, where there is something to report, its notes. Run turns whatever the work returns or
 * throws into the code stored through pErr. The methods that go through it always return 0, so a
 * caller learns of a failure only from pErr.
 */
#include "automation/lib/MainInterface.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "automation/lib/KavotteModule.h"
#include "automation/lib/Methods.h"
#include "foundation/ErrorCodes.h"

namespace {

// No exception leaves a method: a code thrown by the document library becomes the stored result.
template <class Work>
int32_t Run(uint32_t* pErr, Work&& work) {
    // The handlers go from the specific to the general: a thrown code is kept as it is, failed
    // allocation gets its own code, and anything else becomes an internal error. With a null pErr
    // the result is dropped.
    ZV_ERR code = ZV_OK;
    try {
        code = work();
    } catch (ZV_ERR thrown) {
        code = thrown;
    } catch (const std::bad_alloc&) {
        code = ZV_ERR_OUT_OF_MEMORY;
    } catch (...) {
        code = ZV_ERR_INTERNAL;
    }
    if (pErr) *pErr = code;
    return 0;
}

}  // namespace

CMainInterface::CMainInterface() : m_rootKey(KAVOTTE_HKEY_CURRENT_USER) {
    kavotte::NoteObjectCreated();
}

CMainInterface::~CMainInterface() {
    kavotte::NoteObjectReleased();
}

// The text is copied out of the local buffer into malloc memory that the caller owns; null means
// the allocation failed.
char* CMainInterface::GetErrorText(uint32_t err) {
    char buffer[256];
    ErrorCodeText(err, buffer, sizeof buffer);
    const std::size_t length = std::strlen(buffer);
    char* text = static_cast<char*>(std::malloc(length + 1));
    if (text) std::memcpy(text, buffer, length + 1);
    return text;
}

int32_t CMainInterface::SetHKEY(uint32_t hkey, uint32_t* pErr) {
    m_rootKey = hkey;
    if (pErr) *pErr = 0;
    return 0;
}

int32_t CMainInterface::SaveAs(const char* filename, const char* outputFilename, int32_t fileType,
                               int32_t encryptionMethod, uint32_t* pErr) {
    // A setType of 0 matches none of the special changes, so this is a plain save.
    return SaveAsEx(filename, outputFilename, fileType, encryptionMethod, 0, nullptr, pErr);
}

int32_t CMainInterface::SaveAsEx(const char* filename, const char* outputFilename, int32_t fileType,
                                 int32_t encryptionMethod, int32_t setType, const char* Data,
                                 uint32_t* pErr) {
    return Run(pErr, [&] {
        // Cleared at the start, so that after a failed run no notes of an earlier one are left.
        m_notes.clear();
        return kavotte::SaveAsEx(m_password, filename, outputFilename, fileType, encryptionMethod, setType,
                                 Data, &m_notes);
    });
}

int32_t CMainInterface::InsertDocument(const char* doc1Filename, int32_t page, int32_t position,
                                       const char* doc2Filename, uint32_t* pErr) {
    return Run(pErr, [&] {
        return kavotte::InsertDocument(m_password, doc1Filename, page, position, doc2Filename);
    });
}

int32_t CMainInterface::MergeDocuments(const char* doc1Filename, const char* doc2Filename, uint32_t* pErr) {
    return Run(pErr, [&] { return kavotte::MergeDocuments(m_password, doc1Filename, doc2Filename); });
}

int32_t CMainInterface::ExportPageList(const char* filename, const char* outputFilename, uint32_t* pErr) {
    return Run(pErr, [&] { return kavotte::ExportPageList(m_password, filename, outputFilename); });
}

int32_t CMainInterface::ExportPageDimensions(const char* filename, const char* outputFilename,
                                             uint32_t* pErr) {
    return Run(pErr, [&] { return kavotte::ExportPageDimensions(m_password, filename, outputFilename); });
}

int32_t CMainInterface::GeneratePreviewImages(const char* filename, int32_t reductionFactor,
                                              int32_t threshold, uint32_t* pErr) {
    return Run(pErr, [&] {
        // Saving and preview runs share this list, so each replaces the notes of the other; the
        // remaining methods leave it alone.
        m_notes.clear();
        return kavotte::GeneratePreviewImages(m_password, filename, reductionFactor, threshold, &m_notes);
    });
}
