/* Kavotte: saves, merges and inserts Zembrix documents and exports their page lists, page dimensions
 * and preview images, for programs and scripts that work without the Zembrix program.
 *
 * One object at a time is made with kavotte_create and given back with kavotte_release. Its methods are
 * the nine of IMainInterface, in this order. Every method returns 0 and tells how it went only through the
 * 32-bit code stored in its last parameter: 0 for success, else a code whose text GetErrorText gives.
 * A null text argument is the automation null: where a method needs the text, it stores
 * KAVOTTE_ERR_ARGUMENT and does nothing else.
 *
 * From C++ the object is the abstract class IMainInterface; from C it is a struct whose first member
 * points at a table of the same nine functions, each taking the object first:
 *     obj->lpVtbl->SaveAs(obj, "in.zemFR", "out.zemFR", 2, 2011, &code);
 */
#ifndef KAVOTTE_MAININTERFACE_H
#define KAVOTTE_MAININTERFACE_H

#include <stdint.h>

#if defined(KAVOTTE_BUILDING_LIBRARY)
#define KAVOTTE_API __attribute__((visibility("default")))
#else
#define KAVOTTE_API
#endif

/* Identities of the class, its interface and its type library. */
#define KAVOTTE_CLSID_MAININTERFACE "{992FB258-9BA5-4303-BE02-FB30ACF4561C}"
#define KAVOTTE_IID_IMAININTERFACE "{959B32DF-398B-4049-8F04-A601C25ED3E7}"
#define KAVOTTE_LIBID "{BFB18BBA-C702-4F1D-9025-86EA355FD93E}"
#define KAVOTTE_PROGID "Kavotte.MainInterface.1"
#define KAVOTTE_VERSION_INDEPENDENT_PROGID "Kavotte.MainInterface"

/* Dispatch identifiers of the methods. */
enum {
    KAVOTTE_DISPID_SAVEAS = 1,
    KAVOTTE_DISPID_GETERRORTEXT = 2,
    KAVOTTE_DISPID_EXPORTPAGELIST = 3,
    KAVOTTE_DISPID_GENERATEPREVIEWIMAGES = 5,
    KAVOTTE_DISPID_INSERTDOCUMENT = 6,
    KAVOTTE_DISPID_EXPORTPAGEDIMENSIONS = 8,
    KAVOTTE_DISPID_SAVEASEX = 11,
    KAVOTTE_DISPID_MERGEDOCUMENTS = 12,
    KAVOTTE_DISPID_SETHKEY = 13
};

/* Results of the module functions. */
#define KAVOTTE_S_OK 0x00000000u
#define KAVOTTE_S_FALSE 0x00000001u
#define KAVOTTE_E_POINTER 0x80004003u
#define KAVOTTE_E_OUTOFMEMORY 0x8007000Eu
/* The imaging libraries did not all start: the class cannot be made. */
#define KAVOTTE_E_MOD_NOT_FOUND 0x8007007Eu

/* Codes the methods store themselves (the document library's codes come through as they are). */
#define KAVOTTE_ERR_ARGUMENT 0xE0000001u /* "Wrong value for argument" */
#define KAVOTTE_ERR_WRITE 0xE0010004u    /* "Could not write file" */

/* The settings root a new object starts with (the per-user settings). */
#define KAVOTTE_HKEY_CURRENT_USER 0x80000001u

/* Insertion positions of InsertDocument. */
enum {
    KAVOTTE_INSERT_BEFORE = 1,
    KAVOTTE_INSERT_FIRST_CHILD = 2,
    KAVOTTE_INSERT_LAST_CHILD = 3,
    KAVOTTE_INSERT_AFTER = 4
};

#ifdef __cplusplus

class IMainInterface {
public:
    virtual int32_t SaveAs(const char* filename, const char* outputFilename, int32_t fileType,
                           int32_t encryptionMethod, uint32_t* pErr) = 0;
    /* The code's text, newly allocated: give it back with kavotte_free_string. */
    virtual char* GetErrorText(uint32_t err) = 0;
    virtual int32_t ExportPageList(const char* filename, const char* outputFilename, uint32_t* pErr) = 0;
    virtual int32_t GeneratePreviewImages(const char* filename, int32_t reductionFactor, int32_t threshold,
                                          uint32_t* pErr) = 0;
    virtual int32_t InsertDocument(const char* doc1Filename, int32_t page, int32_t position,
                                   const char* doc2Filename, uint32_t* pErr) = 0;
    virtual int32_t ExportPageDimensions(const char* filename, const char* outputFilename,
                                         uint32_t* pErr) = 0;
    virtual int32_t SaveAsEx(const char* filename, const char* outputFilename, int32_t fileType,
                             int32_t encryptionMethod, int32_t setType, const char* Data, uint32_t* pErr) = 0;
    virtual int32_t MergeDocuments(const char* doc1Filename, const char* doc2Filename, uint32_t* pErr) = 0;
    virtual int32_t SetHKEY(uint32_t hkey, uint32_t* pErr) = 0;

protected:
    /* Objects are given back with kavotte_release, never deleted through this class. */
    ~IMainInterface() = default;
};

extern "C" {

#else /* C */

typedef struct IMainInterface IMainInterface;

typedef struct IMainInterfaceVtbl {
    int32_t (*SaveAs)(IMainInterface* self, const char* filename, const char* outputFilename,
                      int32_t fileType, int32_t encryptionMethod, uint32_t* pErr);
    char* (*GetErrorText)(IMainInterface* self, uint32_t err);
    int32_t (*ExportPageList)(IMainInterface* self, const char* filename, const char* outputFilename,
                              uint32_t* pErr);
    int32_t (*GeneratePreviewImages)(IMainInterface* self, const char* filename, int32_t reductionFactor,
                                     int32_t threshold, uint32_t* pErr);
    int32_t (*InsertDocument)(IMainInterface* self, const char* doc1Filename, int32_t page, int32_t position,
                              const char* doc2Filename, uint32_t* pErr);
    int32_t (*ExportPageDimensions)(IMainInterface* self, const char* filename, const char* outputFilename,
                                    uint32_t* pErr);
    int32_t (*SaveAsEx)(IMainInterface* self, const char* filename, const char* outputFilename,
                        int32_t fileType, int32_t encryptionMethod, int32_t setType, const char* Data,
                        uint32_t* pErr);
    int32_t (*MergeDocuments)(IMainInterface* self, const char* doc1Filename, const char* doc2Filename,
                              uint32_t* pErr);
    int32_t (*SetHKEY)(IMainInterface* self, uint32_t hkey, uint32_t* pErr);
} IMainInterfaceVtbl;

struct IMainInterface {
    const IMainInterfaceVtbl* lpVtbl;
};

#endif

/* Makes an object: KAVOTTE_S_OK, KAVOTTE_E_POINTER for a null out pointer, KAVOTTE_E_MOD_NOT_FOUND when
 * the imaging libraries did not all start, KAVOTTE_E_OUTOFMEMORY. */
KAVOTTE_API uint32_t kavotte_create(IMainInterface** object);
/* Gives an object back; null is ignored. */
KAVOTTE_API void kavotte_release(IMainInterface* object);
/* KAVOTTE_S_OK when no object lives, else KAVOTTE_S_FALSE. */
KAVOTTE_API uint32_t kavotte_can_unload(void);
/* Nothing needs registering on this system: both return KAVOTTE_S_OK and change nothing. */
KAVOTTE_API uint32_t kavotte_register(void);
KAVOTTE_API uint32_t kavotte_unregister(void);
/* Frees a text that GetErrorText returned; null is ignored. */
KAVOTTE_API void kavotte_free_string(char* text);
/* The password the object's methods open documents with (empty until set; null empties it). Kept in the
 * object only, never in the settings. KAVOTTE_S_OK, or KAVOTTE_E_POINTER for a null object. */
KAVOTTE_API uint32_t kavotte_set_password(IMainInterface* object, const char* password);
/* What the object's last GeneratePreviewImages left undone, one line a page image ("no preview of ...":
 * an image outside the document's folder, or one that cannot be read or decoded); empty when nothing.
 * A new text to give back with kavotte_free_string; null for a null object or when memory runs out. */
KAVOTTE_API char* kavotte_last_notes(IMainInterface* object);

#ifdef __cplusplus
}
#endif

#endif /* KAVOTTE_MAININTERFACE_H */
