#pragma once

#include <functional>

#include "platform/base/String.h"

class CTW2Doc1;

// What opening, saving and closing a document call on other areas of the document: page passwords and
// signatures, page image files, notes and window copies. Each area fills its entry when it is built; an
// empty entry means that feature is not available yet, and the open, save or close goes on without it
// (or, where the user asked for the feature, says so).
struct CDocFileServices {
    // After a load: the pages' words into their page data and the page passwords applied; returns
    // whether the initial page is locked (the open then asks for a password).
    std::function<bool(CTW2Doc1&)> applyPagePasswords;
    // Page titles replaced by the page names an image file carries (path, first page, last page or -1).
    std::function<void(CTW2Doc1&, const CString&, int, int)> titlePagesFromImageNames;
    // The page images located ("Locating images...").
    std::function<void(CTW2Doc1&)> locateImages;
    // The document's counting symbols merged into the user's list.
    std::function<void(CTW2Doc1&)> mergeCountingSymbols;
    // The document's own temporary files removed after a load.
    std::function<void(CTW2Doc1&)> deleteTemporaryFiles;
    std::function<void(CTW2Doc1&)> recordFileTime;
    std::function<void(CTW2Doc1&)> closeNoteWindows;
    std::function<bool(CTW2Doc1&)> isWindowCopy;
    std::function<int(CTW2Doc1&)> countOpenCopies;
    std::function<bool(CTW2Doc1&)> hasOwnedSignatures;
    std::function<bool(CTW2Doc1&)> hasZembrixPdfPages;
    // After a successful write: every page's data brought up to date with its page.
    std::function<void(CTW2Doc1&)> syncPageAppData;
    // The changed rotations of colour page images written to their files (part of a confirmed save).
    std::function<void(CTW2Doc1&)> saveImageRotations;
    // The Copy Pages question of Save As (new path, old path): the button chosen (1635, 1636, 1637,
    // 1638), the files already copied for 1635 and 1636; 0 when the dialog was closed otherwise.
    std::function<int(CTW2Doc1&, const CString&, const CString&)> copyPages;
    // Whether some page file lies outside the chosen folder.
    std::function<bool(CTW2Doc1&, const CString&)> needsCopyPagesQuestion;
    // Signs the document for "Create Secure Document"; false when the user aborted.
    std::function<bool(CTW2Doc1&)> signDocument;
};

// The one set of services, filled by the areas as they start.
CDocFileServices& DocFileServices();

// The document file dialog through the UI service, as IDocumentHost::ChooseDocumentFile does it until the
// application serves its own: `filterIndex` (1-based) selects the first type; it comes back as the type
// the user picked, 0 when the type box was left as it was.
bool ChooseDocumentFileWithUiService(bool open, const CString& title, const CString& filter, CString& path,
                                     int& filterIndex);
