/*
 * Turns page images into secured ".zsd" files and points the pages at them, from the dialog
 * through to the save reminder. SecureSelectedPages runs the dialog, gathers the pages and calls
 * SecurePageImage for those that have an image; FinishSecureRun must come last, because an
 * original may go only after every page has had its turn. A CSecureRun carries what the pages
 * share: the sources already done, so that a file used twice is not secured again, and the
 * originals waiting for deletion. ReadSecuredImage is the way back: it unpacks a secured file and
 * leaves its constraints in the document's pending members.
 */
#include "model/document/SecureImages.h"
#include "model/document/SecureDocumentDlg.h"

#include <openssl/rand.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "imaging/input/ImageIO.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/File.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// The one place the replaceable key source lives. It is handed out by reference, so
// SetSecuredImageKeySource writes the same object that NewSecuredImageKey tests and calls.
std::function<std::string()>& KeySource() {
    static std::function<std::string()> source;
    return source;
}

std::string NativeOf(const std::string& stored) {
    std::string p = stored;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Cuts at the first semicolon, which stays with the suffix: "scan.tif;2" gives "scan.tif" and
// ";2". SecurePageImage can therefore append the suffix to a new name as it is.
std::string CutSuffix(const std::string& name, std::string* suffix = nullptr) {
    const size_t semi = name.find(';');
    if (suffix) *suffix = semi == std::string::npos ? std::string() : name.substr(semi);
    return semi == std::string::npos ? name : name.substr(0, semi);
}

bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The file system's answer covers links and different spellings, but it needs files that
    // exist. For a name not yet written, such as a candidate target, the normalised absolute paths
    // are compared as text instead.
    if (fs::equivalent(a, b, ec)) return true;
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

// The name the page stores for a file: relative to the document's folder when it lies below it.
std::string StoredNameFor(CTW2Doc1& doc, const std::string& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    // A document without a path has no folder to be relative to, so the absolute name is stored.
    if (doc.m_strPath.IsEmpty()) return absolute.generic_string();
    const fs::path folder = fs::absolute(NativeOf(doc.m_strPath.str()), ec).parent_path().lexically_normal();
    const fs::path relative = absolute.lexically_relative(folder);
    // With the document in "/d/job", "/d/job/img/a.zsd" is stored as "img/a.zsd". "/d/a.zsd" would
    // come out as "../a.zsd" and is stored in full, as is a path for which no relative form
    // exists.
    if (relative.empty() || *relative.begin() == "..") return absolute.generic_string();
    return relative.generic_string();
}

// Whether a secured file reads back whole and its image decodes.
bool ReadsBack(CTW2Doc1& doc, const std::string& file, std::uint32_t word) {
    std::string bytes;
    try {
        bytes = ReadWholeFile(file.c_str());
    } catch (...) {
        return false;
    }
    // The word must match too, so that a file which reads well but still carries other constraints
    // does not pass for the one just written.
    CSecuredImageContent content;
    if (!ReadSecuredImageBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), content) ||
        content.word != word)
        return false;
    return doc.DetectImageFileType(file.c_str()) == IMAGE_TYPE_SECURED;
}

// A ".zsd" name for the source that no other source of this run and no page of the document holds.
std::string SecuredNameFor(CTW2Doc1& doc, const std::string& source, const CSecureRun& run) {
    // For "scan.tif" the candidates are "scan.zsd", "scan.1.zsd", "scan.2.zsd" and so on. The
    // numbers matter when "scan.tif" and "scan.tiff" are secured in one run: both lose their
    // extension and would otherwise share a target.
    const fs::path base = fs::path(source).replace_extension("");
    for (int n = 0;; ++n) {
        const std::string candidate = base.string() + (n ? "." + std::to_string(n) : "") + ".zsd";
        bool taken = false;
        for (const auto& entry : run.secured)
            if (SamePath(entry.second, candidate)) taken = true;
        for (CPageIterator it(doc.GetDocumentModel()); !taken && it.Current(); it.Next()) {
            // A stored name is mapped to a local path and freed of its suffix before it is
            // compared, since the candidate is a bare local path.
            const std::string stored = it.Current()->GetImageFile(true);
            taken =
                !stored.empty() && SamePath(CutSuffix(doc.MapToLocalPath(stored.c_str()).str()), candidate);
        }
        if (!taken) return candidate;
    }
}

}  // namespace

std::string NewSecuredImageKey() {
    // A key from a replaced source is passed on as it comes; SecureImageFile tests it before it
    // goes into a secured file.
    if (KeySource()) return KeySource()();
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
    // Eight digits and the closing null.
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

void SetSecuredImageKeySource(std::function<std::string()> source) {
    KeySource() = std::move(source);
}

long long SecureImageFile(CTW2Doc1& doc, const std::string& source, const std::string& target,
                          std::uint32_t word) {
    const int type = doc.DetectImageFileType(source.c_str());
    if (type != IMAGE_TYPE_TIFF_G4 && type != IMAGE_TYPE_SECURED) return -1;
    std::string bytes;
    try {
        bytes = ReadWholeFile(source.c_str());
    } catch (...) {
        return 0;
    }
    std::vector<std::uint8_t> out;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (type == IMAGE_TYPE_TIFF_G4) {
        const std::string key = NewSecuredImageKey();
        if (!IsSecuredImageKey(key)) return -2;
        out = MakeSecuredImageBytes(data, bytes.size(), word, key);
    } else {
        // The old payload is unscrambled first and then packed again with the same key; the word
        // sits inside the scrambled part, so it cannot be changed by itself.
        CSecuredImageContent content;
        if (!ReadSecuredImageBytes(data, bytes.size(), content)) return 0;
        out = MakeSecuredImageBytes(content.tiff.data(), content.tiff.size(), word, content.key);
    }
    try {
        WriteFileAtomic(target.c_str(),
                        std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
    } catch (...) {
        return 0;
    }
    return static_cast<long long>(out.size());
}

int PageImageFileBitsPerPixel(const std::string& path) {
    KitFileInfo info;
    return KitGetFileInfo(path, info) == KIT_SUCCESS ? info.bitsPerPixel : 0;
}

bool CTW2Doc1::ReadSecuredImage(const std::string& path, std::vector<uint8_t>& tiff) {
    // Cleared before the read, so that a failure does not leave the constraints of an earlier
    // image pending.
    m_nPendingSecurityFlags = 0;
    m_nPendingSecurityWord = 0;
    CSecuredImageContent content;
    std::string why;
    if (!ReadSecuredImageFile(CutSuffix(path), content, &why)) {
        SetLastImageError(why);
        return false;
    }
    tiff = std::move(content.tiff);
    // The flags get the SECURED_IMAGE bit even if the file's word lacks it, while the pending word
    // keeps the value as stored. A stored word of 4 gives flags 5 and word 4.
    m_nPendingSecurityFlags = static_cast<int>(content.word | SECURED_IMAGE);
    m_nPendingSecurityWord = static_cast<int>(content.word);
    return true;
}

// ---- the dialog

CMakeSecureDocumentDlg::CMakeSecureDocumentDlg(CTW2Doc1* doc, QWidget* parent)
    : CDialog(IDD, parent), m_pDoc(doc) {}

bool CMakeSecureDocumentDlg::OnInitDialog() {
    setWindowTitle("Make Secure Document");
    auto* grid = new QGridLayout(this);
    auto* constraints = new QGroupBox("Secure Image Constraints", this);
    auto* c = new QVBoxLayout(constraints);
    auto* banner = new QCheckBox("Image is printed with a banner.", constraints);
    auto* noPrint = new QCheckBox("Image may not be printed.", constraints);
    c->addWidget(RegisterControl(IDC_BANNER, banner));
    c->addWidget(RegisterControl(IDC_NO_PRINT, noPrint));
    c->addStretch();
    auto* which = new QGroupBox("Which Pages", this);
    auto* w = new QHBoxLayout(which);
    auto* selected = new QRadioButton("Selected Pages", which);
    auto* all = new QRadioButton("All Pages", which);
    w->addWidget(RegisterControl(IDC_SELECTED_PAGES, selected));
    w->addWidget(RegisterControl(IDC_ALL_PAGES, all));
    auto* options = new QGroupBox("Options", this);
    auto* o = new QVBoxLayout(options);
    auto* del = new QCheckBox("Delete Original Images", options);
    o->addWidget(RegisterControl(IDC_DELETE_ORIGINALS, del));
    grid->addWidget(constraints, 0, 0, 3, 1);
    grid->addWidget(which, 0, 1);
    grid->addWidget(options, 1, 1);
    grid->addLayout(MakeOkCancelRow(), 2, 1);
    // Qt emits clicked when the user acts on the box and not when setChecked changes it, so a
    // handler that sets the boxes from code does not set off its counterpart.
    connect(banner, &QCheckBox::clicked, this, [this] { OnBanner(); });
    connect(noPrint, &QCheckBox::clicked, this, [this] { OnNoPrint(); });

    std::vector<CPageNode*> pages;
    // With pages selected in the tree the dialog starts on "Selected Pages"; with none, or with no
    // such tree, it starts on "All Pages".
    if (auto* tree = m_pDoc ? dynamic_cast<IPageTreeSelection*>(m_pDoc->GetPageTreeView()) : nullptr)
        tree->GetSelectedPages(pages);
    m_options.whichPages = pages.empty() ? 1 : 0;
    // Only read: the program never writes these.
    m_options.banner = GetProfileInt("Make SIF", "Banner", 1) != 0;
    m_options.noPrint = GetProfileInt("Make SIF", "No Print", 0) != 0;
    // The two constraints exclude each other, and here no printing wins: the default banner of 1
    // with a "No Print" of 1 ends as banner 0.
    if (m_options.noPrint) m_options.banner = 0;
    m_options.deleteOriginals = GetProfileInt("Make SIF", "Delete Original Images", 0) != 0;
    UpdateData(false);
    return true;
}

// Moves the state between controls and m_options: true reads the controls, false sets them. If
// neither radio button is checked, whichPages becomes -1.
bool CMakeSecureDocumentDlg::UpdateData(bool save) {
    if (save) {
        m_options.banner = IsDlgButtonChecked(IDC_BANNER);
        m_options.noPrint = IsDlgButtonChecked(IDC_NO_PRINT);
        m_options.whichPages = IsDlgButtonChecked(IDC_SELECTED_PAGES) ? 0
                               : IsDlgButtonChecked(IDC_ALL_PAGES)    ? 1
                                                                      : -1;
        m_options.deleteOriginals = IsDlgButtonChecked(IDC_DELETE_ORIGINALS);
    } else {
        CheckDlgButton(IDC_BANNER, m_options.banner);
        CheckDlgButton(IDC_NO_PRINT, m_options.noPrint);
        CheckDlgButton(IDC_SELECTED_PAGES, m_options.whichPages == 0);
        CheckDlgButton(IDC_ALL_PAGES, m_options.whichPages == 1);
        CheckDlgButton(IDC_DELETE_ORIGINALS, m_options.deleteOriginals);
    }
    return true;
}

// Reads all controls, clears the rival option and writes everything back. The read has to come
// first, or the final write would put older values over what the user has just chosen. OnNoPrint
// works the same way from the other side.
void CMakeSecureDocumentDlg::OnBanner() {
    UpdateData(true);
    if (m_options.banner) m_options.noPrint = 0;
    UpdateData(false);
}

void CMakeSecureDocumentDlg::OnNoPrint() {
    UpdateData(true);
    if (m_options.noPrint) m_options.banner = 0;
    UpdateData(false);
}

// ---- securing pages

BOOL SecurePageImage(CTW2Doc1& doc, CPageNode* page, const CSecureOptions& options, CSecureRun& run) {
    // The order protects the page: the secured file is written and read back before the page is
    // given its name, so each FALSE return comes before the page is touched.
    if (!page) return FALSE;
    std::string suffix;
    const std::string stored = page->GetImageFile(false);
    if (stored.empty()) return FALSE;
    CutSuffix(stored, &suffix);
    const std::string source = CutSuffix(doc.MapToLocalPath(stored.c_str()).str());
    // SECURED_IMAGE is set in every word; with the banner the word is 1 | 2 = 3, with printing
    // barred 1 | 4 = 5.
    const std::uint32_t word =
        SECURED_IMAGE | (options.banner ? SECURED_BANNER : 0u) | (options.noPrint ? SECURED_NO_PRINT : 0u);

    std::string target;
    for (const auto& [from, to] : run.secured)
        if (SamePath(from, source)) target = to;  // a second page of the same file
    if (target.empty()) {
        // An image that is already secured is rewritten in place with the new word; other sources
        // get a name of their own beside them.
        target = doc.DetectImageFileType(source.c_str()) == IMAGE_TYPE_SECURED
                     ? source
                     : SecuredNameFor(doc, source, run);
        long long result = SecureImageFile(doc, source, target, word);
        if (result == -1) {
            // Not a Group 4 TIFF: a one-bit copy in the private temporary folder is secured instead.
            std::error_code ec;
            const fs::path folder = fs::path(NativeOf(CPlatformDirs::TempFolder().str()));
            fs::create_directories(folder, ec);
            // The key in the name keeps the copies of equally named images from different folders
            // apart.
            const fs::path copy =
                folder / (fs::path(source).stem().string() + "." + NewSecuredImageKey() + ".tmpTIF");
            // The program's own copy, converted in place by the one-page preview routine at full size.
            fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
            const CString given(copy.string().c_str());
            // The source itself is left alone: the conversion is given the copy, and the copy is
            // what gets secured.
            if (!ec && doc.GeneratePagePreview(page, 1, 2, false, given) == KIT_SUCCESS)
                result = SecureImageFile(doc, copy.string(), target, word);
            // Runs whether or not the conversion worked, so the unsecured copy is not left in the
            // temporary folder.
            fs::remove(copy, ec);
        }
        if (result <= 0 || !ReadsBack(doc, target, word)) return FALSE;
        run.secured.emplace_back(source, target);
        // A file secured in place is source and target at once and must not be listed, or
        // FinishSecureRun could be asked to delete the new image.
        if (options.deleteOriginals && !SamePath(source, target)) run.originalsToDelete.push_back(source);
    }
    // The suffix cut off above goes back on, so the page keeps it with the new file name.
    page->SetImageFile(StoredNameFor(doc, target) + suffix, true);
    doc.MarkModified(true);
    return TRUE;
}

void FinishSecureRun(CTW2Doc1& doc, CSecureRun& run) {
    // An original can still be in use by a page that was not selected or could not be secured, so
    // the whole document is searched and the file stays if one page names it. A removal that fails
    // is passed over without a message.
    for (const std::string& original : run.originalsToDelete) {
        bool named = false;
        for (CPageIterator it(doc.GetDocumentModel()); !named && it.Current(); it.Next()) {
            const std::string stored = it.Current()->GetImageFile(true);
            named =
                !stored.empty() && SamePath(CutSuffix(doc.MapToLocalPath(stored.c_str()).str()), original);
        }
        std::error_code ec;
        if (!named) fs::remove(original, ec);
    }
    run.originalsToDelete.clear();
}

void SecureSelectedPages(CTW2Doc1& doc) {
    CMakeSecureDocumentDlg dialog(&doc);
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    // The pages are collected before the first one is changed, so the walk over the document is
    // finished when securing starts.
    std::vector<CPageNode*> pages;
    if (dialog.m_options.whichPages == 1) {
        for (CPageIterator it(doc.GetDocumentModel()); CPageNode* page = it.Current(); it.Next())
            pages.push_back(page);
    } else if (auto* tree = dynamic_cast<IPageTreeSelection*>(doc.GetPageTreeView())) {
        tree->GetSelectedPages(pages);
    }
    CSecureRun run;
    int failed = 0;
    // Pages without an image file are skipped and do not count as failed.
    for (CPageNode* page : pages)
        if (!page->GetImageFile(true).empty() && !SecurePageImage(doc, page, dialog.m_options, run)) ++failed;
    FinishSecureRun(doc, run);
    if (failed > 0)
        CUiService::Instance().MessageBox(
            CString(std::to_string(failed).c_str()) +
                " page image(s) could not be secured; those pages still show their original images.",
            MB_OK | MB_ICONEXCLAMATION);
    IDocumentHost* host = GetDocumentHost();
    // Answer 1 saves and 3 asks for a new name; after another answer the host is told to remind
    // again. Without a host the answer is 2, and nothing more happens.
    const int answer = host ? host->ShowSaveReminder(
                                  "In order to make these\r\nSecure Images accessible,\r\n"
                                  "YOU MUST SAVE THIS DOCUMENT!\r\n\r\n"
                                  "Do you want to save now?")
                            : 2;
    if (answer == 1) {
        doc.OnFileSave();
    } else if (answer == 3) {
        doc.OnFileSaveAs();
    } else if (host) {
        host->ArmSaveReminder();
    }
}
