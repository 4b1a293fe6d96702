/*
 * Checks the image files of a document against the digests stored with its pages, and shows the
 * outcome as symbols, a report and steps from page to page. A state is 1 for valid, 0 for unknown
 * and -1 for invalid; the digest record of the first signature holds the state of the whole
 * document. AuthenticateImages fills in the states once and sets m_bImagesAuthenticated, so the
 * report and the search call it first if that has not happened. The rest adds signatures, keeps
 * cached page image files in step with page rotations, matches filter texts and binds the menu
 * commands.
 */
#include "model/document/Authentication.h"
#include "model/document/AuthenticationDialogs.h"
#include "model/util/HtmlText.h"

#include <openssl/rand.h>

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "formats/DocFormat.h"
#include "foundation/security/DigestRecord.h"
#include "foundation/security/DigitalSignature.h"
#include "foundation/security/Sha1.h"
#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "imaging/storage/ImageRecord.h"
#include "model/document/DocFileServices.h"
#include "model/document/DocumentHost.h"
#include "model/document/ExternalLauncher.h"
#include "model/document/PageViewData.h"
#include "model/document/SecureImages.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"
#include "platform/base/File.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Holds the replacement clock in a local static, so it exists at first use whatever the order of
// initialisation. An empty function means system time.
std::function<std::time_t()>& Clock() {
    static std::function<std::time_t()> clock;
    return clock;
}

// Formats in local time. strftime returns 0 when the result does not fit the 200 bytes, and the
// text is then empty; building it from n avoids reading a buffer with undefined contents.
std::string FormatTime(const char* format, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[200];
    const size_t n = std::strftime(text, sizeof text, format, &tm);
    return std::string(text, n);
}

// Keeps what stands before the first semicolon: "a.tif;2" gives "a.tif", and a text without one is
// returned whole.
std::string CutAtSemicolon(const std::string& text) {
    const size_t semi = text.find(';');
    return semi == std::string::npos ? text : text.substr(0, semi);
}

// A missing record counts as unknown, never as valid.
int StateOf(const CDigestRecord* record) {
    return record ? record->GetState() : 0;
}

// Signature 0 speaks for the whole document. The result can be null, so callers test it before
// they ask for its lock or record.
CDigitalSignature* FirstSignature(const CTW2Doc1& doc) {
    return doc.GetDocumentModel() ? doc.GetDocumentModel()->GetSignature(0) : nullptr;
}

// Maps the stored name to a local path and then cuts it at the semicolon. The path is empty when
// the page names no file, which IsRegularFile answers with false.
std::string ResolvedImagePath(CTW2Doc1& doc, CPageNode* page) {
    const std::string stored = page->GetImageFile(false);
    if (stored.empty()) return std::string();
    return CutAtSemicolon(doc.MapToLocalPath(stored.c_str()).str());
}

// The error_code overload does not throw, so a path that cannot be examined simply counts as
// missing.
bool IsRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

void IDocumentHost::ShowInformation(const CString& text) {
    CUiService::Instance().MessageBox(text, MB_OK);
}

// Passing an empty function brings the system time back.
void SetAuthenticationClock(std::function<std::time_t()> clock) {
    Clock() = std::move(clock);
}

// The report time and the time stamps of new signatures are both taken from here, so a replaced
// clock governs both.
std::time_t AuthenticationNow() {
    return Clock() ? Clock()() : std::time(nullptr);
}

// ---- states and symbols

bool IsPageInvalid(const CPageNode* page) {
    // Needs both records, of which one at -1 is enough. With only one record a page is unknown and
    // not invalid, even if that record says -1.
    const CDigestRecord* ih = page ? page->GetHashRecordIH() : nullptr;
    const CDigestRecord* dh = page ? page->GetHashRecordDH() : nullptr;
    return ih && dh && (ih->GetState() == -1 || dh->GetState() == -1);
}

// Not the opposite of IsPageInvalid: a page with the states -1 and 0 is both invalid and unknown,
// and the searches for either kind stop at it.
bool IsPageUnknown(const CPageNode* page) {
    const CDigestRecord* ih = page ? page->GetHashRecordIH() : nullptr;
    const CDigestRecord* dh = page ? page->GetHashRecordDH() : nullptr;
    return !ih || !dh || ih->GetState() == 0 || dh->GetState() == 0;
}

// Chooses the symbol from two states, the associated file and the page data. A null page asks for
// the symbol of the document, which stays unknown without a signature or with a lock of
// SIG_NO_AUTHENTICATION.
int ValiditySymbolOf(CTW2Doc1& doc, CPageNode* page) {
    if (!page) {
        CDigitalSignature* first = FirstSignature(doc);
        const int state =
            first && first->GetLock() != SIG_NO_AUTHENTICATION ? first->GetDigestRecord().GetState() : 0;
        return state == 1    ? kSymbolDocumentValid
               : state == -1 ? kSymbolDocumentInvalid
                             : kSymbolDocumentUnknown;
    }
    const CDigestRecord* ih = page->GetHashRecordIH();
    const CDigestRecord* dh = page->GetHashRecordDH();
    if (!ih && !dh) return kSymbolBothUnknown;
    // A page without an associated file has nothing that could fail, so its file half counts as
    // valid and the data decides alone.
    const int image = page->GetImageFile(true).empty() ? 1 : StateOf(ih);
    const int data = StateOf(dh);
    // Invalid page data is not the last word: a layer signature state of 1 or 0 has symbols of its
    // own, and only another value leads to the symbols with invalid data.
    if (data == -1) {
        const int layers = page->GetLayerSignatureState();
        if (layers == 1) return kSymbolBothValidSecuredLayers;
        if (layers == 0) return kSymbolLayersUnknown;
        return image == 1   ? kSymbolFileValidDataInvalid
               : image == 0 ? kSymbolFileMissingDataInvalid
                            : kSymbolBothInvalid;
    }
    // From here on the data is 1 or 0. Unknown data is never shown as a half of its own: with an
    // invalid file the whole symbol is invalid, with a missing or valid file it is unknown.
    if (image == -1) return data == 1 ? kSymbolFileInvalidDataValid : kSymbolBothInvalid;
    if (image == 0) return data == 1 ? kSymbolFileMissingDataValid : kSymbolBothUnknown;
    return data == 1 ? kSymbolBothValid : kSymbolBothUnknown;
}

// Draws the symbol in code, from a pair of colours. QPixmap needs a running GUI application, so
// this cannot be called before one exists.
QPixmap ValiditySymbolPixmap(int symbol) {
    // Left half the associated file, right half the page data; the document symbols are whole.
    const QColor valid(0x00, 0x99, 0x00), unknown(0xcc, 0x99, 0x00), invalid(0xcc, 0x00, 0x00),
        layers(0x20, 0x40, 0xd0);
    // Both halves start as unknown. The cases below set only what differs, so a missing file
    // leaves the left half as it is, and a symbol without a case comes out as unknown.
    QColor left = unknown, right = unknown;
    switch (symbol) {
        case kSymbolDocumentValid:
        case kSymbolBothValid:
        case kSymbolBothValidSecuredLayers:
            left = right = valid;
            break;
        case kSymbolDocumentInvalid:
        case kSymbolBothInvalid:
            left = right = invalid;
            break;
        case kSymbolFileMissingDataValid:
            right = valid;
            break;
        case kSymbolFileMissingDataInvalid:
            right = invalid;
            break;
        case kSymbolFileInvalidDataValid:
            left = invalid;
            right = valid;
            break;
        case kSymbolFileValidDataInvalid:
            left = valid;
            right = invalid;
            break;
        case kSymbolLayersUnknown:
            left = right = layers;
            break;
        default:
            break;
    }
    // The halves cover columns 1 to 7 and 8 to 14. drawRect with 15 and 14 draws its far edges on
    // column 15 and row 14, so the frame just encloses them in the 16 by 15 pixels.
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 7, 13, left);
    p.fillRect(8, 1, 7, 13, right);
    if (symbol == kSymbolBothValidSecuredLayers) p.fillRect(6, 5, 4, 5, layers);
    // The darker bar over the seam tells a document symbol from a page symbol of the same colours.
    if (symbol == kSymbolDocumentValid || symbol == kSymbolDocumentUnknown ||
        symbol == kSymbolDocumentInvalid)
        p.fillRect(7, 1, 2, 13, left.darker(130));
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 14);
    return pixmap;
}

// ---- the image authentication

void CTW2Doc1::AuthenticateImages() {
    CDigitalSignature* first = FirstSignature(*this);
    // Runs once per document. Leaving here for want of a signature does not set the flag, so a
    // later call, after signing, still does the work.
    if (m_bImagesAuthenticated || !first || first->GetLock() == SIG_NO_AUTHENTICATION) return;
    IDocumentHost* host = GetDocumentHost();
    if (host) {
        host->SetStatusProgress(0);
        host->SetStatusText("Authenticating Images Files", 0, 256);
    }
    // Starts as valid and can only get worse: a missing or unreadable file lowers it to 0 unless
    // it is already -1, and a mismatch sets -1 for good.
    int overall = 1;
    const int count = m_pModel->GetPageCount();
    int number = 0;
    int bar = 0;
    // Pages on one file (the pages of a multi-page image) share one reading of it.
    std::map<std::string, std::pair<bool, std::array<unsigned char, 20>>> digests;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        ++number;
        // Reports only when the whole percentage rises, so a long document does not call the host
        // for each page: with 400 pages the first step comes at page 4. The test of count guards
        // the division.
        if (count > 0 && number * 100 / count > bar) {
            bar = number * 100 / count;
            if (host) host->SetStatusProgress(bar);
        }
        CDigestRecord* record = page->GetHashRecordIH();
        const std::string name = CutAtSemicolon(page->GetImageFile(false));
        // Without a file there is nothing to compare, so the record is set to valid and the
        // overall state is left alone.
        if (name.empty()) {
            if (record) record->SetState(1);
            continue;
        }
        const std::string path = ResolvedImagePath(*this, page);
        // A missing file is unknown and not invalid, as nothing shows that its contents have
        // changed.
        if (!IsRegularFile(path)) {
            if (record) record->SetState(0);
            if (overall != -1) overall = 0;
            continue;
        }
        // The key is the resolved path, so two stored names that lead to the same file share one
        // digest.
        auto found = digests.find(path);
        if (found == digests.end()) {
            CSha1 sha;
            sha.Init();
            // Keeps whether the file was read to its end together with the digest. After a failed
            // reading the digest is still stored but never compared.
            const bool whole = sha.HashFile(path) == 1;
            sha.Final();
            std::array<unsigned char, 20> bytes{};
            sha.CopyDigest(bytes.data());
            found = digests.emplace(path, std::make_pair(whole, bytes)).first;
        }
        // Without a record there is no signed digest to compare with, so the page leaves the
        // overall state as it is.
        if (!record) continue;
        if (!found->second.first) {
            // A file that cannot be read to its end is not known to be what was signed.
            record->SetState(0);
            if (overall != -1) overall = 0;
            continue;
        }
        if (record->Compare(found->second.second.data()) == -1) overall = -1;
    }
    CDigestRecord& documentRecord = first->GetDigestRecord();
    // The document state may be lowered here but never raised: 1 with an overall -1 becomes -1,
    // while a record already at 0 stays 0 even if each image matches.
    if (overall < documentRecord.GetState()) documentRecord.SetState(overall);
    m_bImagesAuthenticated = true;
    if (host) host->SetStatusProgress(-1);
}

// ---- the report

CString BuildAuthenticationReport(CTW2Doc1& doc, bool plain) {
    // Texts from the document go through this function, so that a title such as "A < B" shows as
    // written in HTML. The plain form leaves them unescaped but still carries the report's own
    // tags, which OnAuthenticationReport takes out afterwards.
    auto text = [plain](const std::string& s) { return plain ? s : HtmlEscape(s); };
    // The report's own labels hold an ampersand too: a raw one is no HTML.
    const std::string amp = plain ? "&" : "&amp;";
    CDocumentModel* model = doc.GetDocumentModel();
    std::string r = FormatTime("<b>Report Generation Time:</b> %B %d, %Y, %H:%M:%S", AuthenticationNow());
    r += "\r\n\r\n<p></p><p></p>";
    r += "<b>Document Filename:</b>\t" + text(doc.m_strPath.str()) + "\r\n<br>";
    r += "<b>Document Title:</b>\t" + text(model->GetTitle()) + "\r\n\r\n<p></p>";
    CDigitalSignature* first = FirstSignature(doc);
    // Without a signature the report ends here, since what follows reads the signature's fields
    // and state.
    if (!first) return CString((r + "This document does not contain a digital signature!").c_str());
    r += "<b>Digital Signature Information</b>";
    r += "\r\n<br><b>Date " + amp + " Time Signed:</b>\t" +
         FormatTime("%B %d, %Y  %H:%M:%S", first->GetTimeStamp());
    r += "\r\n<br><b>Signatory Name:</b>\t" + text(first->GetField(SIG_FIELD_SIGNATORY));
    r += "\r\n<br><b>Other Information:</b>\r\n<br>" + text(first->GetField(SIG_FIELD_OTHER_INFO));
    r += "\r\n<br><b>Notes:</b>\r\n<br>" + text(first->GetField(SIG_FIELD_NOTES));
    r += "\r\n\r\n<p></p><b>Overall Document Validation</b>\r\n<br>";
    const int state = first->GetDigestRecord().GetState();
    if (state == -1)
        r += "Some portion of this document is <b><font color=#cc0000>INVALID!</font></b>";
    else if (state == 1)
        r += "The entire document is <b><font color=#009900>VALID</font></b>.";
    else
        r += "Some portion of this document has <b><font color=#cc9900>UNKNOWN</font></b> validity.";
    r += "\r\n\r\n<p></p><b>Page Validation Information</b>\r\n\r\n<p></p>";
    static const char* const kImage[] = {"<font color=#cc0000>INVALID</font>\t",
                                         "<font color=#cc9900>UNKNOWN</font>\t",
                                         "<font color=#009900>VALID</font>\t"};
    // These texts end with the closing tag of the bold run that is opened before "Associated file"
    // further down; the image texts stand inside that run and so have none.
    static const char* const kData[] = {"<font color=#cc0000>INVALID</font></b>",
                                        "<font color=#cc9900>UNKNOWN</font></b>",
                                        "<font color=#009900>VALID</font></b>"};
    // Turns the states -1, 0 and 1 into the indexes 0, 1 and 2 of the tables above. Other values
    // fall in with their sign, so the index stays inside the tables.
    auto index = [](int s) { return s < 0 ? 0 : s > 0 ? 2 : 1; };
    for (CPageIterator it(model); CPageNode* page = it.Current(); it.Next()) {
        const CPageViewData* data = GetPageViewData(page);
        const std::string label = data ? data->GetPageLabel().str() : std::string();
        r += "<b>Title " + text(label) + "</b> " + text(page->GetDisplayTitle(true)) + ",\t";
        r += "<b>Associated file:</b>\t";
        // Three outcomes are told apart: no file named, a file that is there, and one that is
        // named but missing. The name is printed as stored, while the test uses the local path.
        const std::string stored = page->GetImageFile(false);
        if (stored.empty())
            r += "No associated file.\r\n<br>";
        else if (IsRegularFile(ResolvedImagePath(doc, page)))
            r += text(stored) + "\r\n<br>";
        else
            r += "Associated file is missing.\r\n<br>";
        r += "<b>Associated file " + amp + " Data validity:\t";
        const CDigestRecord* ih = page->GetHashRecordIH();
        const CDigestRecord* dh = page->GetHashRecordDH();
        // As in IsPageUnknown, one missing record makes the page unknown, so both halves are then
        // printed as UNKNOWN.
        if (ih && dh) {
            r += kImage[index(ih->GetState())];
            r += kData[index(dh->GetState())];
        } else {
            r += std::string(kImage[1]) + kData[1];
        }
        r += "\r\n\r\n<p></p>";
    }
    return CString(r.c_str());
}

void CTW2Doc1::OnAuthenticationReport() {
    // The report only reads states, so the images have to be checked before it is built.
    if (!m_bImagesAuthenticated) AuthenticateImages();
    IDocumentHost* host = GetDocumentHost();
    // The simple form is shown as a message and writes no file.
    if (GetProfileInt("Authentication", "Simple Report", 0) != 0) {
        std::string copy = BuildAuthenticationReport(*this, true).str();
        for (const char* tag : {"<p>", "</p>", "<b>", "</b>", "<br>", "<font color=#009900>",
                                "<font color=#cc0000>", "<font color=#cc9900>", "</font>"}) {
            const std::string t = tag;
            // The search goes on from the place of the erased tag, because the text behind it has
            // moved there; stepping past it would miss the second of two adjacent tags.
            for (size_t at = copy.find(t); at != std::string::npos; at = copy.find(t, at))
                copy.erase(at, t.size());
        }
        if (host)
            host->ShowInformation(copy.c_str());
        else
            CUiService::Instance().MessageBox(copy.c_str(), MB_OK);
        return;
    }
    const std::string report = BuildAuthenticationReport(*this, false).str();
    std::string documentPath = m_strPath.str();
    // Stored paths may use backslashes, which std::filesystem does not treat as separators on
    // POSIX systems. Without this the whole path would be taken for a file name.
    for (char& c : documentPath)
        if (c == '\\') c = '/';
    // A document without a path gets its report in the temporary folder, as
    // Untitled_authentication.html. Otherwise the report goes beside the document: "jobs/plan.tw"
    // gives "jobs/plan_authentication.html".
    const fs::path base = documentPath.empty() ? fs::path(CPlatformDirs::TempFolder().str()) / "Untitled"
                                               : fs::path(documentPath);
    const std::string path = (base.parent_path() / (base.stem().string() + "_authentication.html")).string();
    // A failed write arrives as an exception. It ends here with a message, so nothing is opened
    // that was not written.
    try {
        WriteFileAtomic(path.c_str(), report);
    } catch (...) {
        CUiService::Instance().MessageBox(
            CString(("The authentication report\n" + path + "\ncannot be written:\n").c_str()) +
                WriteFailureReason(LastWriteFailure()).c_str(),
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    IExternalLauncher& launcher = GetExternalLauncher();
    CString browser;
    // The configured browser counts only while "Use Browser" is not 0. With the setting off, or
    // with no browser named, the desktop chooses the program.
    if (GetProfileInt("OS", "Use Browser", 1) != 0) browser = GetProfileString("OS", "Browser", "");
    const bool opened = !browser.IsEmpty() ? launcher.RunProgram(browser, {CString(path.c_str())})
                                           : launcher.Open(path.c_str());
    // The report stays on disk in this case, so the message gives the path for opening it by hand.
    if (!opened) {
        const CString how = !browser.IsEmpty() ? "with " + browser : CString("with the desktop");
        CUiService::Instance().MessageBox(
            CString(("The authentication report\n" + path + "\nwas written but cannot be opened ").c_str()) +
                how + ".",
            MB_OK | MB_ICONEXCLAMATION);
    }
}

// ---- the tree display and the steps

bool CTW2Doc1::GetShowAuthentication() const {
    return m_pPageTree && m_pPageTree->GetShowAuthentication();
}

void CTW2Doc1::OnShowAuthentication() {
    if (!m_pPageTree) return;
    // Toggles the display, but without a signature that can be checked the result is forced to
    // off, whatever it was before.
    bool on = !m_pPageTree->GetShowAuthentication();
    CDigitalSignature* first = FirstSignature(*this);
    if (!first || first->GetLock() == SIG_NO_AUTHENTICATION) on = false;
    m_pPageTree->SetShowAuthentication(on);
    // The images are checked before the repaint, so the tree is drawn with the new states and not
    // with the old ones.
    if (on) AuthenticateImages();
    m_pPageTree->Repaint();
    // The cast gives null when there is no layer list or when it is not a widget, and the update
    // is then left out.
    if (auto* list = dynamic_cast<QWidget*>(m_pLayerList)) list->update();
}

// Walks the pages in a circle from the current one and selects the first that fits; when none
// does, the status line shows notFound. The four find commands differ only in these arguments.
void CTW2Doc1::FindValidityPage(bool forward, bool invalid, const char* notFound) {
    if (!FirstSignature(*this)) return;
    if (!m_bImagesAuthenticated) AuthenticateImages();
    // Turns the symbols on, so that the page that is found shows why it was chosen.
    if (m_pPageTree && !m_pPageTree->GetShowAuthentication()) {
        m_pPageTree->SetShowAuthentication(true);
        m_pPageTree->Repaint();
    }
    std::vector<CPageNode*> pages;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) pages.push_back(page);
    const int n = static_cast<int>(pages.size());
    // Without a current page the walk starts at the root: before the first page, after the last.
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (pages[i] == m_pCurrentPage) start = i;
    CPageNode* found = nullptr;
    for (int step = 1; step <= n && !found; ++step) {
        // Adding n before the second remainder keeps the index from going negative, as % keeps the
        // sign in C++. With 5 pages, one step back from page 0 is (-1 % 5 + 5) % 5 = 4, and one
        // step on from page 4 is 0.
        const int i =
            start < 0 ? (forward ? step - 1 : n - step) : ((start + (forward ? step : -step)) % n + n) % n;
        // Back at the start after a full round. The current page itself is not tested, so if it is
        // the only match, the search reports that nothing was found.
        if (i == start) break;
        CPageNode* page = pages[i];
        if (invalid ? IsPageInvalid(page) : IsPageUnknown(page)) found = page;
    }
    if (!found) {
        if (IDocumentHost* host = GetDocumentHost()) host->SetStatusText(notFound, 0, 256);
        return;
    }
    if (m_pPageTree)
        m_pPageTree->SelectPageItem(found, 0);
    else
        SetCurrentPage(found);
}

void CTW2Doc1::OnFindNextInvalid() {
    FindValidityPage(true, true, "Next invalid page was NOT found!");
}
void CTW2Doc1::OnFindNextUnknown() {
    FindValidityPage(true, false, "Next page with unknown validity was NOT found!");
}
void CTW2Doc1::OnFindPrevInvalid() {
    FindValidityPage(false, true, "Previous invalid page was NOT found!");
}
void CTW2Doc1::OnFindPrevUnknown() {
    FindValidityPage(false, false, "Previous page with unknown validity was NOT found!");
}

void CTW2Doc1::OnValiditySymbolsHelp() {
    CValiditySymbolsDlg dialog;
    // The help page is opened only when the dialog was closed through its More Information button.
    if (CUiService::Instance().RunModal(dialog) != CValiditySymbolsDlg::IDC_MORE_INFORMATION) return;
    // The explanation ships as a help page with the program's other read-only files.
    const CString path = CPlatformDirs::ShareFolder() + "help/validity-symbols.html";
    std::error_code ec;
    // Tested before opening, so that help pages which are not installed and a desktop that cannot
    // open HTML get different messages.
    if (!std::filesystem::is_regular_file(path.str(), ec)) {
        CUiService::Instance().MessageBox(
            "The explanation of the validity symbols\n" + path +
                "\ncannot be found: the program's help pages are not installed.",
            MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!GetExternalLauncher().Open(path))
        CUiService::Instance().MessageBox(
            "The explanation of the validity symbols\n" + path +
                "\ncannot be opened: no program on this desktop opens HTML pages.",
            MB_OK | MB_ICONEXCLAMATION);
}

void CTW2Doc1::OnViewAuthenticationBar() {
    IDocumentHost* host = GetDocumentHost();
    if (host) host->ShowBar(DocBar::AuthenticationBar, !host->IsBarVisible(DocBar::AuthenticationBar));
}

// ---- signatures

CDigitalSignature* CTW2Doc1::AddDigitalSignature(const CString& id, const CString& signatoryName,
                                                 const CString& otherInformation, const CString& notes,
                                                 const std::uint8_t* image, std::uint32_t imageLength,
                                                 int lock, const CString& password) {
    // Collects the values into one structure for the model. The image is passed on as a bare
    // pointer, so the caller's buffer has to live until CreateSignature returns.
    CSignatureFields fields;
    fields.Id = id.str();
    fields.SignatoryName = signatoryName.str();
    fields.OtherInformation = otherInformation.str();
    fields.Notes = notes.str();
    fields.Image = image;
    fields.ImageLength = imageLength;
    fields.Lock = lock;
    fields.Password = password.str();
    return m_pModel->CreateSignature(fields);
}

// A null signature gives an empty text, so a caller need not test for it.
CString CTW2Doc1::GetSignatureFieldText(const CDigitalSignature* signature, int field) {
    return signature ? CString(signature->GetField(field).c_str()) : CString();
}

// Returns false both when the dialog is cancelled and when no signature could be made. It neither
// marks the document as modified nor saves it, unlike the auxiliary signature below.
bool CTW2Doc1::SignDocument() {
    CSelectSignatureObjectDlg dialog(this, false, false, "");
    if (CUiService::Instance().RunModal(dialog) != IDOK) return false;
    CDigitalSignature* signature = AddDigitalSignature(
        dialog.m_strIdentity, dialog.m_strSignatoryName, dialog.m_strOtherInformation, dialog.m_strNotes,
        dialog.m_picture.empty() ? nullptr : dialog.m_picture.data(),
        static_cast<std::uint32_t>(dialog.m_picture.size()), dialog.m_bPassword, dialog.m_strPassword);
    if (!signature) return false;
    // The stamp is set after creation because the signature fields carry no time.
    signature->SetTimeStamp(static_cast<std::int32_t>(AuthenticationNow()));
    return true;
}

void CTW2Doc1::OnShowDigitalSignature() {
    if (!FirstSignature(*this)) return;
    CSelectSignatureObjectDlg dialog(this, true, false, "");
    CUiService::Instance().RunModal(dialog);
}

void CTW2Doc1::OnAddAuxiliarySignature() {
    // Signature 0 stands for the whole document, so an auxiliary one may only be added behind it;
    // in an unsigned document it would take that place.
    if (!FirstSignature(*this)) {
        CUiService::Instance().MessageBox(
            "This document has not been \"sealed\" yet!\n\nUse File -> Save As -> Save as type: Create "
            "Secure "
            "Document\nto seal the document before adding Auxiliary Digital Signatures.",
            MB_OK);
        return;
    }
    CSelectSignatureObjectDlg dialog(this, false, true, "");
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    CDigitalSignature* signature = AddDigitalSignature(
        dialog.m_strIdentity, dialog.m_strSignatoryName, dialog.m_strOtherInformation, dialog.m_strNotes,
        dialog.m_picture.empty() ? nullptr : dialog.m_picture.data(),
        static_cast<std::uint32_t>(dialog.m_picture.size()), dialog.m_bPassword, dialog.m_strPassword);
    if (!signature) return;
    signature->SetTimeStamp(static_cast<std::int32_t>(AuthenticationNow()));
    // Marked before the question is asked, so that answering No leaves the document with unsaved
    // changes.
    MarkModified(true);
    if (CUiService::Instance().MessageBox(
            "The Digital Signature was added to the document.\nDo you want to save the document now?",
            MB_YESNO | MB_ICONQUESTION) == IDYES)
        OnFileSave();
}

// Returns the identity kept in the profile, or makes and stores a new one. Later calls then get
// the same 16 digits.
CString GetSigningIdentity() {
    CString identity = GetProfileString("Authentication", "Signing Identity", "");
    // Exactly 16 hexadecimal digits are accepted. A shorter, longer or otherwise edited value is
    // replaced by a new identity below.
    const bool usable = identity.GetLength() == 16 &&
                        std::all_of(identity.str().begin(), identity.str().end(),
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    if (usable) return identity;
    unsigned char bytes[8];
    // If the random generator fails, nothing is stored and the result is empty, so a caller has to
    // expect an empty identity.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return CString();
    char text[17];
    // Each turn writes two digits and a terminator that the next turn overwrites. The last one
    // writes positions 14 and 15 and ends the text at 16, hence the 17 bytes.
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    WriteProfileString("Authentication", "Signing Identity", text);
    return CString(text);
}

// ---- rotation bookkeeping and filters

int RotationCodeAngle(int code) {
    // A full turn is 36000. Code 3 is given as -9000 and not as 27000, and an unlisted code counts
    // as no rotation.
    switch (code) {
        case 1:
            return 9000;
        case 2:
            return 18000;
        case 3:
            return -9000;
        default:
            return 0;
    }
}

void CTW2Doc1::SyncPageAppData() {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page)) {
            // Makes the current rotation the stored one that saving and reverting measure from. A
            // fileRotation of -1 says that no turn of the image file has been recorded since.
            data->storedRotation = page->GetRotation();
            data->fileRotation = -1;
        }
}

namespace {
// The converted colour or grey image file of a page shown from a PDF; empty for any other page.
std::string TurnableImageFile(CTW2Doc1& doc, CPageNode* page, CPageViewData* data) {
    IMAGE_POINTER* record = data ? data->GetImagePointer() : nullptr;
    // Pages from other sources return an empty name, and both loops below then skip them.
    if (!record || record->kind != IMAGE_KIND_PDF) return {};
    std::string named = doc.MapToLocalPath(page->GetImageFile(false).c_str()).str();
    int number = 0;
    std::string file = GetCachedPageImageFileName(named, number);
    // Files with one bit per pixel also give an empty name and are never turned here.
    return PageImageFileBitsPerPixel(file) > 1 ? file : std::string();
}

// Turns the file from the rotation code it shows to another one; false when it could not be written.
bool TurnImageFileBetween(CTW2Doc1& doc, const std::string& file, int from, int to) {
    // Takes the shorter way round: from code 3 to code 2 the difference is 18000 + 9000 = 27000,
    // which becomes -9000. Without a difference the file is not touched and the turn counts as
    // done.
    int turn = RotationCodeAngle(to) - RotationCodeAngle(from);
    if (turn > 18000) turn -= 36000;
    if (turn < -18000) turn += 36000;
    return turn == 0 || doc.RotateImageFile(file, turn) == KIT_SUCCESS;
}
}  // namespace

void CTW2Doc1::SaveImageRotations() {
    // Brings each cached image file to the rotation its page has now. The starting point is the
    // rotation recorded for the file, else the stored one, else 0.
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        CPageViewData* data = AppData(page);
        // A file a turn in the view already turned is in step; it must not turn a second time.
        const int from = data && data->fileRotation >= 0     ? data->fileRotation
                         : data && data->storedRotation >= 0 ? data->storedRotation
                                                             : 0;
        if (!data || from == page->GetRotation()) continue;
        const std::string file = TurnableImageFile(*this, page, data);
        if (file.empty()) continue;
        // The new rotation is recorded only after a successful write. After a failure the old
        // value stays, and the next call tries the same turn again.
        if (TurnImageFileBetween(*this, file, from, page->GetRotation()))
            data->fileRotation = page->GetRotation();
        else
            ShowStatusMessage("The turned page image %s cannot be written; it shows as before.",
                              file.c_str());
    }
}

void CTW2Doc1::RevertImageRotations() {
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        CPageViewData* data = AppData(page);
        // Only a file with a recorded turn can be out of step with the saved state; at -1 there is
        // nothing to undo.
        if (!data || data->fileRotation < 0) continue;
        // The saved rotation is the goal here, not the page's current one. Without a stored value
        // the file goes back to 0.
        const int saved = data->storedRotation >= 0 ? data->storedRotation : 0;
        if (data->fileRotation == saved) continue;
        const std::string file = TurnableImageFile(*this, page, data);
        if (file.empty()) continue;
        if (TurnImageFileBetween(*this, file, data->fileRotation, saved))
            data->fileRotation = saved;
        else
            ShowStatusMessage("The page image %s cannot be turned back; it shows the unsaved rotation.",
                              file.c_str());
    }
}

// Splits the filter into terms and looks for each as a substring. With '&' the text must hold each
// term, with '|' one is enough. Terms are not trimmed, so "a | b" looks for "a " and " b".
bool MatchFilterTerms(const CString& filter, const CString& text, bool caseSensitive) {
    std::string f = filter.str();
    std::string t = text.str();
    if (!caseSensitive) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // One '&' anywhere decides for the whole filter, and a '|' is then ordinary text: "a|b&c" has
    // the terms "a|b" and "c".
    const bool all = f.find('&') != std::string::npos;
    const char separator = all ? '&' : '|';
    size_t start = 0;
    for (;;) {
        const size_t end = f.find(separator, start);
        const std::string piece = f.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty term is found in any text. An empty filter therefore matches everything, and so
        // does "a|", while "a&" means the same as "a".
        const bool occurs = t.find(piece) != std::string::npos;
        if (all && !occurs) return false;
        if (!all && occurs) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Reached only when no term decided earlier: with '&' none was missing, with '|' none was
    // found.
    return all;
}

// ---- commands

void CTW2Doc1::SecureSelectedPages() {
    ::SecureSelectedPages(*this);
}

void CTW2Doc1::RegisterSecurityCommands() {
    OnCommand(ID_SHOW_AUTHENTICATION, [this] { OnShowAuthentication(); });
    // The command stays enabled without a signature; OnShowAuthentication then keeps the display
    // off, and the check mark shows it.
    OnUpdateCommand(ID_SHOW_AUTHENTICATION, [this](CCmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(GetShowAuthentication() ? 1 : 0);
    });
    OnCommand(ID_AUTHENTICATION_REPORT, [this] { OnAuthenticationReport(); });
    OnCommand(ID_SHOW_DIGITAL_SIGNATURE, [this] { OnShowDigitalSignature(); });
    OnCommand(ID_FIND_PREV_INVALID, [this] { OnFindPrevInvalid(); });
    OnCommand(ID_FIND_PREV_UNKNOWN, [this] { OnFindPrevUnknown(); });
    OnCommand(ID_FIND_NEXT_UNKNOWN, [this] { OnFindNextUnknown(); });
    OnCommand(ID_FIND_NEXT_INVALID, [this] { OnFindNextInvalid(); });
    OnCommand(ID_VALIDITY_SYMBOLS_HELP, [this] { OnValiditySymbolsHelp(); });
    // Relies on these command ids being consecutive: each id from the report to the symbols help
    // gets the same handler, so an id placed between them is enabled too.
    for (UINT id = ID_AUTHENTICATION_REPORT; id <= ID_VALIDITY_SYMBOLS_HELP; ++id)
        OnUpdateCommand(id, [](CCmdUI* ui) { ui->Enable(true); });
    OnCommand(ID_VIEW_AUTHENTICATION_BAR, [this] { OnViewAuthenticationBar(); });
    OnUpdateCommand(ID_VIEW_AUTHENTICATION_BAR, [](CCmdUI* ui) {
        // The host is looked up at each update and may be null, in which case the bar counts as
        // hidden.
        IDocumentHost* host = GetDocumentHost();
        ui->Enable(true);
        ui->SetCheck(host && host->IsBarVisible(DocBar::AuthenticationBar) ? 1 : 0);
    });
    OnCommand(ID_ADD_AUXILIARY_SIGNATURE, [this] { OnAddAuxiliarySignature(); });
    OnUpdateCommand(ID_ADD_AUXILIARY_SIGNATURE, [](CCmdUI* ui) { ui->Enable(true); });
    OnCommand(ID_CREATE_SECURE_DOCUMENTS, [this] { SecureSelectedPages(); });
    OnUpdateCommand(ID_CREATE_SECURE_DOCUMENTS, [](CCmdUI* ui) { ui->Enable(true); });
}
