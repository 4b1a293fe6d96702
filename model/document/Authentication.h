#pragma once

// Signing documents and checking them: the image authentication, the validity symbols, the report, the
// steps to invalid or unknown pages, the signature object dialog, plus the rotation bookkeeping of
// converted page images and the report filters. The digests are SHA-1 values kept inside the document:
// they show changes made outside this program, they prove nothing about who signed.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/document/SignatureObjectFile.h"
#include "platform/base/String.h"
#include "platform/base/Types.h"

class CDigitalSignature;
class QPixmap;
class CPageNode;
class CTW2Doc1;

enum : UINT {
    ID_SHOW_AUTHENTICATION = 34127,
    ID_AUTHENTICATION_REPORT = 34128,
    ID_SHOW_DIGITAL_SIGNATURE = 34129,
    ID_FIND_PREV_INVALID = 34130,
    ID_FIND_PREV_UNKNOWN = 34131,
    ID_FIND_NEXT_UNKNOWN = 34132,
    ID_FIND_NEXT_INVALID = 34133,
    ID_VALIDITY_SYMBOLS_HELP = 34134,
    ID_VIEW_AUTHENTICATION_BAR = 34142,
    ID_ADD_AUXILIARY_SIGNATURE = 34143,
    ID_CREATE_SECURE_DOCUMENTS = 34193,
};

// The validity symbols (the resource numbers of the symbols dialog); kSymbolLayersUnknown is the page
// whose data changed while its secured layers could not be told.
enum : int {
    kSymbolDocumentValid = 5166,
    kSymbolDocumentUnknown = 5164,
    kSymbolDocumentInvalid = 5165,
    kSymbolBothValid = 5118,
    kSymbolBothValidSecuredLayers = 6013,
    kSymbolFileMissingDataValid = 5102,
    kSymbolBothUnknown = 5100,
    kSymbolFileMissingDataInvalid = 5101,
    kSymbolFileInvalidDataValid = 5110,
    kSymbolFileValidDataInvalid = 5117,
    kSymbolBothInvalid = 5109,
    kSymbolLayersUnknown = 6014,
};

// The symbol the page tree shows for the root (page null) or a page.
int ValiditySymbolOf(CTW2Doc1& doc, CPageNode* page);
QPixmap ValiditySymbolPixmap(int symbol);

// Page states: 1 valid, 0 unknown, -1 invalid (both records and either one -1).
bool IsPageInvalid(const CPageNode* page);
bool IsPageUnknown(const CPageNode* page);

// The report's text (HTML, every inserted text escaped; with `plain` the texts stand as they are).
CString BuildAuthenticationReport(CTW2Doc1& doc, bool plain);
// The clock of the report and of new signatures; tests fix it (null restores the system's).
void SetAuthenticationClock(std::function<std::time_t()> clock);
std::time_t AuthenticationNow();

// The installation's signing identity: 16 hexadecimal digits, made once and kept in the settings
// ("Authentication"/"Signing Identity"). It is published as every signature's Id: an identifier, no
// secret. Empty when no random source can make one.
CString GetSigningIdentity();

// Whether the text satisfies the filter: "&" joins terms that must all occur, else "|" joins terms of
// which one is enough; with `caseSensitive` clear both are compared in upper case.
bool MatchFilterTerms(const CString& filter, const CString& text, bool caseSensitive);

// The angle, in hundredths of a degree, that a page's rotation code turns its converted image by (the
// direction the PDF page loading uses: code 1 a quarter turn clockwise).
int RotationCodeAngle(int code);
