/*
 * Picks the format object for a document type. OpenDocFormat takes type and code from the file
 * itself, while a caller that already knows them can go to CreateDocFormat directly; reading or
 * writing is then up to the caller.
 */
#include <new>

#include "formats/AnnotationBlockReader.h"
#include "formats/BidSetImport.h"
#include "formats/BinaryDocFormat.h"
#include "formats/DocFormat.h"
#include "formats/LineDocFormat.h"
#include "formats/ZemmlFormat.h"

// Must name the same types for which CreateDocFormat returns an object.
bool IsDocFormatAvailable(int type) {
    return type == DOC_TYPE_TW2000 || type == DOC_TYPE_ZX2000 || type == DOC_TYPE_TWDOC ||
           type == DOC_TYPE_TWENC || type == DOC_TYPE_TWANN || type == DOC_TYPE_ZEMML ||
           type == DOC_TYPE_BIDSET;
}

std::unique_ptr<CDocFormat> CreateDocFormat(int type, int headerCode, const char* key) {
    try {
        switch (type) {
            case DOC_TYPE_TW2000:
            case DOC_TYPE_ZX2000:
                return std::make_unique<CBinaryDocFormat>(headerCode, key);
            case DOC_TYPE_TWDOC:
            case DOC_TYPE_TWENC:
                return std::make_unique<CLineDocFormat>(headerCode);
            case DOC_TYPE_TWANN:
                return std::make_unique<CAnnotationBlockReader>();
            case DOC_TYPE_ZEMML:
                return std::make_unique<CZemmlFormat>();
            case DOC_TYPE_BIDSET:
                return std::make_unique<CBidSetImport>();
            case DOC_TYPE_TWDPT:
            case DOC_TYPE_TWPTR:
                // Pointer files are the document's open operation's business; no format object.
                throw ZV_ERR_OUT_OF_MEMORY;
            default:
                // Types that detection knows but no class handles, such as zip archives, end here
                // along with unknown numbers.
                throw ZV_ERR_NOT_SUPPORTED;
        }
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
}

// type and headerCode are filled before the object is created, so the caller has them even when
// creation throws.
std::unique_ptr<CDocFormat> OpenDocFormat(const char* path, int& type, int& headerCode, const char* key) {
    DetectDocFileType(path, type, headerCode);
    return CreateDocFormat(type, headerCode, key);
}
