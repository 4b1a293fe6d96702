// The validity symbols dialog (877) and the signature object dialog (881).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/security/DigitalSignature.h"
#include "model/document/AuthenticationDialogs.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/SignatureList.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/kits/ImageKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

// Breaks the time down in the local time zone of the process. strftime returns the number of
// characters it wrote and the string takes exactly that many, so a result that doesn't fit the 200
// byte buffer comes back as an empty string, not as a cut one.
std::string FormatLocal(const char* format, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[200];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

// Decodes the stored picture bytes into an image. Empty bytes or bytes the kit can't load give a
// null image with width and height 0, so callers test isNull or work with zero sizes. Nothing is
// cached: each call decodes again.
QImage PictureImage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    CKitBitmap bitmap;
    if (bitmap.LoadMemory(bytes.data(), bytes.size()) != KIT_SUCCESS || !bitmap.IsAllocated()) return {};
    QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_RGB32);
    // Copies pixel by pixel and sets the top byte, because Format_RGB32 expects every pixel to
    // carry 0xFF there.
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            image.setPixel(x, y, 0xFF000000u | bitmap.GetPixelColor(x, y));
    return image;
}

}  // namespace

// ---- 877

CValiditySymbolsDlg::CValiditySymbolsDlg(QWidget* parent) : CDialog(IDD, parent) {}

// The table is built on the first call and kept, so the returned reference stays usable. Its order
// is the order of the rows on screen. kSymbolLayersUnknown has no row here, so the dialog doesn't
// explain that symbol.
const std::vector<CValiditySymbolsDlg::Row>& CValiditySymbolsDlg::Rows() {
    static const std::vector<Row> rows = {
        {kSymbolDocumentValid, "The entire document is VALID."},
        {kSymbolDocumentUnknown, "Some portion of this document has UNKNOWN validity."},
        {kSymbolDocumentInvalid, "Some portion of this document is INVALID!"},
        {kSymbolBothValid, "The associated file and the page data are both VALID."},
        {kSymbolBothValidSecuredLayers,
         "The associated file and the page data are both VALID.\nThis page has digitally secured layers."},
        {kSymbolFileMissingDataValid,
         "The associated file is missing, and therefore its validity is UNKNOWN, but the page data is "
         "VALID."},
        {kSymbolBothUnknown,
         "The validity of both the associated file and the page data is UNKNOWN.  This page was added to the "
         "document after the Digital Signature was applied."},
        {kSymbolFileMissingDataInvalid,
         "The associated file is missing, and therefore its validity is UNKNOWN, and the page data is "
         "INVALID."},
        {kSymbolFileInvalidDataValid,
         "The associated file is INVALID and the page data is VALID.\nNone of the data on this page should "
         "be "
         "trusted."},
        {kSymbolFileValidDataInvalid,
         "The associated file is VALID, but the page data is INVALID.  See More Information..."},
        {kSymbolBothInvalid,
         "The associated file and the page data are both INVALID.\nNone of the data on this page should be "
         "trusted."},
    };
    return rows;
}

bool CValiditySymbolsDlg::OnInitDialog() {
    setWindowTitle("Interpretation of Secure Document Validity Symbols");
    auto* layout = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const Row& r : Rows()) {
        auto* symbol = new QLabel(this);
        symbol->setPixmap(ValiditySymbolPixmap(r.symbol));
        // The symbol number doubles as the control id, so a symbol may appear in only one row of
        // the table.
        RegisterControl(r.symbol, symbol);
        grid->addWidget(symbol, row, 0, Qt::AlignTop);
        auto* text = new QLabel(r.text, this);
        // Wrapping lets the long explanations break within their column; the "\n" in some texts
        // still forces a break of its own.
        text->setWordWrap(true);
        grid->addWidget(text, row, 1);
        ++row;
    }
    layout->addLayout(grid, 1);
    auto* buttons = new QVBoxLayout;
    auto* more = new QPushButton("More Information", this);
    auto* done = new QPushButton("Done", this);
    done->setDefault(true);
    buttons->addWidget(AddButton(IDC_MORE_INFORMATION, more));
    buttons->addWidget(AddButton(IDC_DONE, done));
    buttons->addStretch();
    layout->addLayout(buttons);
    // "More Information" has the id of OK and ends the dialog with it.
    return true;
}

// ---- 881

class CSignaturePicture : public QWidget {
public:
    CSignaturePicture(CSelectSignatureObjectDlg& dialog, QWidget* parent)
        : QWidget(parent), m_dialog(dialog) {
        setMinimumSize(198, 237);
    }

protected:
    // Drawing and clicks go straight to the dialog, which owns the picture bytes, the view choice
    // and the zoom centre; the widget keeps no state of its own.
    void paintEvent(QPaintEvent*) override { m_dialog.PaintPicture(this); }
    // The position passed on is relative to this widget, which OnImageClicked relies on when it
    // measures the distance from the middle. The widget is enabled in zoom view only, so clicks in
    // fit view move nothing.
    void mousePressEvent(QMouseEvent* event) override {
        if (isEnabled())
            m_dialog.OnImageClicked(event->position().toPoint().x(), event->position().toPoint().y());
    }

private:
    // A reference is enough because the dialog is also the widget's Qt parent and deletes it.
    CSelectSignatureObjectDlg& m_dialog;
};

// showMode lists the signatures already in the document, otherwise the dialog offers signature
// object files. A preselected name that isn't empty makes OnInitDialog choose and normally end the
// dialog without the user.
CSelectSignatureObjectDlg::CSelectSignatureObjectDlg(CTW2Doc1* doc, bool showMode, bool auxiliaryMode,
                                                     const CString& preselected, QWidget* parent)
    : CDialog(IDD, parent),
      m_pDoc(doc),
      m_bShowMode(showMode),
      m_bAuxiliaryMode(auxiliaryMode),
      m_strPreselected(preselected) {}

std::vector<CString> CSelectSignatureObjectDlg::Entries() const {
    return m_entries;
}

// Fits a picture of W by H into a frame of w by h, keeping its proportions and centring it; rect
// receives left, top, width and height. For 400 x 200 in 196 x 235 the width limits: height 200 *
// 196 / 400 = 98, top (235 - 98) / 2 = 68. For 100 x 200 the height limits: width 100 * 235 / 200
// = 117, left (196 - 117) / 2 = 39. Smaller pictures are enlarged.
void CSelectSignatureObjectDlg::FitRectangle(int W, int H, int w, int h, int rect[4]) {
    rect[0] = rect[1] = 0;
    rect[2] = w;
    rect[3] = h;
    // With a size of zero or less the whole frame stands as the result, and the divisions below
    // never see a zero.
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) return;
    // Compares W / w with H / h by cross multiplication, which avoids rounding; the 64 bit
    // products can't overflow for int sizes.
    if (static_cast<long long>(W) * h >= static_cast<long long>(H) * w) {
        rect[3] = static_cast<int>(static_cast<long long>(H) * w / W);
        rect[1] = (h - rect[3]) / 2;
    } else {
        rect[2] = static_cast<int>(static_cast<long long>(W) * h / H);
        rect[0] = (w - rect[2]) / 2;
    }
}

// Builds the controls, collects the entries, then loads the first or the preselected one through
// OnSelChange. The steps depend on each other: the entries must be in the list before an index is
// set, and the members must have been written to the controls before OnSelChange reads them back.
bool CSelectSignatureObjectDlg::OnInitDialog() {
    setWindowTitle("Select Digital Signature Object");
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Digital Signature", this));
    auto* list = new QComboBox(this);
    left->addWidget(RegisterControl(IDC_ENTRIES, list));
    left->addWidget(new QLabel("Full Name of Signatory", this));
    auto* name = new QLineEdit(this);
    name->setReadOnly(true);
    left->addWidget(RegisterControl(IDC_SIGNATORY, name));
    left->addWidget(new QLabel("Other Information", this));
    auto* other = new QPlainTextEdit(this);
    other->setReadOnly(true);
    left->addWidget(RegisterControl(IDC_OTHER_INFORMATION, other));
    left->addWidget(new QLabel("Notes", this));
    auto* notes = new QPlainTextEdit(this);
    left->addWidget(RegisterControl(IDC_NOTES, notes));
    auto* status = new QLabel(this);
    status->setWordWrap(true);
    left->addWidget(RegisterControl(IDC_STATUS, status));
    auto* passwordRow = new QHBoxLayout;
    auto* check = new QCheckBox("Password", this);
    auto* password = new QLineEdit(this);
    password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(RegisterControl(IDC_PASSWORD_CHECK, check));
    passwordRow->addWidget(RegisterControl(IDC_PASSWORD, password));
    left->addLayout(passwordRow);
    left->addLayout(MakeOkCancelRow());
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    auto* picture = new CSignaturePicture(*this, this);
    right->addWidget(RegisterControl(IDC_PICTURE, picture), 1);
    auto* viewRow = new QHBoxLayout;
    auto* fit = new QRadioButton("Fit to Window", this);
    auto* zoom = new QRadioButton("Zoom", this);
    viewRow->addWidget(RegisterControl(IDC_FIT, fit));
    viewRow->addWidget(RegisterControl(IDC_ZOOM, zoom));
    right->addLayout(viewRow);
    layout->addLayout(right);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so the first
    // selection below has to call OnSelChange itself.
    connect(list, qOverload<int>(&QComboBox::activated), this, [this] { OnSelChange(); });
    connect(check, &QCheckBox::clicked, this, [this] { OnPasswordCheck(); });
    connect(fit, &QRadioButton::clicked, this, [this] { OnFitToWindow(); });
    connect(zoom, &QRadioButton::clicked, this, [this] { OnZoom(); });

    m_strFolder = CPlatformDirs::ProgramFolder();
    // The folder is later joined directly with the entry name and ".dso", so it must end in a
    // slash.
    if (!m_strFolder.IsEmpty() && m_strFolder.str().back() != '/') m_strFolder += "/";
    m_entries.clear();
    if (m_bShowMode) {
        // The entries keep the order of the signature list, because ShowSignature uses the index
        // of the chosen entry as the index into that list. Don't sort or filter here.
        CSignatureList* signatures = m_pDoc ? m_pDoc->GetDocumentModel()->GetSignatures() : nullptr;
        for (int i = 0; signatures && i < signatures->GetCount(); ++i)
            m_entries.push_back(signatures->GetAt(i)->GetCompactName().c_str());
    } else {
        std::vector<std::string> names;
        std::error_code ec;
        // The error code overloads keep a missing or unreadable folder from throwing: the loop
        // then just ends, and the names found so far remain.
        for (fs::directory_iterator it(m_strFolder.str(), ec), end; !ec && it != end; it.increment(ec)) {
            // A separate error code, so that one entry whose type can't be told is skipped without
            // ending the whole scan.
            std::error_code fec;
            if (!it->is_regular_file(fec)) continue;
            const fs::path p = it->path();
            std::string ext = p.extension().string();
            // The lambda takes an unsigned char because tolower is undefined for negative values,
            // which plain char can hold for bytes above 127.
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (ext == ".dso") names.push_back(p.stem().string());
        }
        // Directory order is unspecified; sorting without regard to case gives a stable list.
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return CString(a.c_str()).CompareNoCase(b.c_str()) < 0;
        });
        for (const std::string& n : names) m_entries.push_back(n.c_str());
        // Added after the sort so that it stays last. Outside show mode the list therefore has at
        // least one entry, even when no file was found.
        m_entries.push_back(kSystemEntry);
    }
    for (const CString& e : m_entries) list->addItem(QString::fromStdString(e.str()));
    m_nViewChoice = 0;
    // Writes the initial members to the controls. OnSelChange leads to UpdateData(true), which
    // would otherwise read controls that were never set.
    UpdateData(false);
    // OK and the password controls stay off until an entry has loaded successfully.
    EnableDlgItem(IDOK, false);
    EnableDlgItem(IDC_PASSWORD_CHECK, false);
    EnableDlgItem(IDC_PASSWORD, false);

    // Outside show mode a single entry means that only the system entry is there, which counts as
    // no files unless exactly "System" was asked for. After the message nothing is selected and OK
    // remains disabled.
    if (m_entries.empty() || (!m_bShowMode && m_entries.size() < 2 && m_strPreselected != "System")) {
        const CString text = "No DSO files found in\n" + m_strFolder;
        if (IDocumentHost* host = GetDocumentHost())
            host->MessageWithCheck(text, "No DSOs", MB_OK);
        else
            CUiService::Instance().MessageBox(text, MB_OK);
        list->setCurrentIndex(-1);
        return true;
    }
    EnableDlgItem(IDC_PICTURE, m_nViewChoice == 1);
    if (m_bShowMode) notes->setReadOnly(true);
    int index = 0;
    if (!m_strPreselected.IsEmpty()) {
        // The preselected name may be a path with backslashes, which a POSIX path doesn't treat as
        // separators. After the replacement only the stem counts: "keys\Smith.dso" becomes
        // "Smith".
        std::string named = m_strPreselected.str();
        std::replace(named.begin(), named.end(), '\\', '/');
        const std::string wanted = fs::path(named).stem().string();
        // Takes the first entry that begins with the wanted name, ignoring case: "smith" finds
        // "Smith", and also "Smithson" if no earlier entry matches. Without a match the index
        // stays -1, the list shows no selection and the result is 0.
        index = -1;
        for (size_t i = 0; i < m_entries.size() && index < 0; ++i)
            if (m_entries[i].GetLength() >= static_cast<int>(wanted.size()) &&
                m_entries[i].Left(static_cast<int>(wanted.size())).CompareNoCase(wanted.c_str()) == 0)
                index = static_cast<int>(i);
    }
    list->setCurrentIndex(index);
    const int result = index >= 0 ? OnSelChange() : 0;
    // A preselected name settles the dialog at once: OK if the entry loaded, otherwise cancel. The
    // members are read from the controls first, since no OK button will do it. m_nAutoResult keeps
    // the outcome, because the dialog may be ended here before its modal loop has started.
    if (!m_strPreselected.IsEmpty()) {
        if (result == 1) UpdateData(true);
        m_nAutoResult = result == 1 ? IDOK : IDCANCEL;
        EndDialog(m_nAutoResult);
    }
    return true;
}

// Once the outcome has been settled automatically, both OK and Cancel end the dialog with that
// outcome, whichever arrives.
void CSelectSignatureObjectDlg::OnOK() {
    if (m_nAutoResult) return EndDialog(m_nAutoResult);
    CDialog::OnOK();
}

void CSelectSignatureObjectDlg::OnCancel() {
    if (m_nAutoResult) return EndDialog(m_nAutoResult);
    CDialog::OnCancel();
}

// The zero timer fires only when the event loop runs, so EndDialog is repeated at a moment when
// there is a loop to end.
void CSelectSignatureObjectDlg::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // Ended while it was being set up: the modal loop that now runs ends at once.
    if (m_nAutoResult) QTimer::singleShot(0, this, [this] { EndDialog(m_nAutoResult); });
}

// Moves values between members and controls: true reads the controls, false writes them. Signatory
// and other information are only written, since their fields are read-only and the members stay
// authoritative.
bool CSelectSignatureObjectDlg::UpdateData(bool save) {
    if (save) {
        m_strNotes = GetDlgItemText(IDC_NOTES);
        m_strPassword = GetDlgItemText(IDC_PASSWORD);
        m_bPassword = IsDlgButtonChecked(IDC_PASSWORD_CHECK) ? 1 : 0;
        m_nViewChoice = IsDlgButtonChecked(IDC_ZOOM) ? 1 : 0;
        // Must follow the reading of the check box: an auxiliary signature takes no password,
        // whatever the box shows.
        if (m_bAuxiliaryMode) m_bPassword = 0;
    } else {
        SetDlgItemText(IDC_SIGNATORY, m_strSignatoryName);
        SetDlgItemText(IDC_OTHER_INFORMATION, m_strOtherInformation);
        SetDlgItemText(IDC_NOTES, m_strNotes);
        SetDlgItemText(IDC_PASSWORD, m_strPassword);
        CheckDlgButton(IDC_PASSWORD_CHECK, m_bPassword);
        CheckDlgButton(IDC_FIT, m_nViewChoice == 0);
        CheckDlgButton(IDC_ZOOM, m_nViewChoice == 1);
    }
    return true;
}

// Loads the current entry and returns 1 if it can be used, 0 if not. Without a valid selection it
// returns 0 and leaves the members and controls as they were.
int CSelectSignatureObjectDlg::OnSelChange() {
    auto* list = GetDlgItemAs<QComboBox>(IDC_ENTRIES);
    const int index = list ? list->currentIndex() : -1;
    if (index < 0 || index >= static_cast<int>(m_entries.size())) return 0;
    if (m_bShowMode) {
        EnableDlgItem(IDC_PASSWORD, false);
        EnableDlgItem(IDC_PASSWORD_CHECK, false);
        ShowSignature(index);
    } else {
        LoadEntry(m_entries[static_cast<size_t>(index)]);
    }
    return m_nResult;
}

// Shows a signature already in the document. The index must be valid in the signature list;
// OnSelChange has checked it against the entries made from that list.
void CSelectSignatureObjectDlg::ShowSignature(int index) {
    UpdateData(true);
    CSignatureList* signatures = m_pDoc->GetDocumentModel()->GetSignatures();
    const CDigitalSignature* signature = signatures->GetAt(index);
    m_strSignatoryName = signature->GetField(SIG_FIELD_SIGNATORY).c_str();
    m_strOtherInformation = signature->GetField(SIG_FIELD_OTHER_INFO).c_str();
    // The signing time, in local time, is put in front of the stored notes, so in show mode
    // m_strNotes holds more than the notes field itself.
    m_strNotes =
        CString(FormatLocal("Signed  %B %d, %Y  %H:%M:%S\r\n\r\n", signature->GetTimeStamp()).c_str()) +
        signature->GetField(SIG_FIELD_NOTES).c_str();
    m_strIdentity = signature->GetField(SIG_FIELD_ID).c_str();
    // Copies the bytes, so painting doesn't depend on the signature object afterwards.
    m_picture.assign(signature->GetImage(), signature->GetImage() + signature->GetImageLength());
    UpdateData(false);
    SetDlgItemText(IDC_STATUS, "");
    if (QWidget* picture = GetDlgItem(IDC_PICTURE)) picture->update();
    EnableDlgItem(IDOK, true);
    m_nResult = 1;
}

// Prepares an entry for signing. m_nResult decides everything at the end: the status text, the OK
// button and the password controls.
void CSelectSignatureObjectDlg::LoadEntry(const CString& entry) {
    // Saves what the user has typed, such as notes and password. The UpdateData(false) below
    // rewrites these controls from the members and would otherwise replace the input with older
    // values.
    UpdateData(true);
    const CString path = m_strFolder + entry + ".dso";
    // Cleared before anything can fail, so a failed load doesn't leave the previous signatory
    // beside the new entry.
    m_strOtherInformation.Empty();
    m_strSignatoryName.Empty();
    m_strIdentity.Empty();
    CString why;
    const CString identity = GetSigningIdentity();
    if (identity.IsEmpty()) {
        m_nResult = 0;
        why = "This installation has no signing identity: no random source could make one.";
    } else {
        m_picture.clear();
        // -1 marks the centre as not chosen; the next zoomed painting or click sets it to the
        // middle of the new picture.
        m_zoomCentre[0] = m_zoomCentre[1] = -1;
        // Only the first six characters are compared, without regard to case. This branch reads no
        // file and has no picture: the signing identity also serves as the signatory's name, and
        // the other information is made from the current time and the user name in the settings.
        if (entry.GetLength() >= 6 && entry.Left(6).CompareNoCase("System") == 0) {
            m_nResult = 1;
            m_strIdentity = identity;
            m_strSignatoryName = identity;
            m_strOtherInformation =
                CString(FormatLocal("Secured  %B %d, %Y  %H:%M:%S", AuthenticationNow()).c_str()) +
                " by user: " + GetProfileString("User Info", "User Name", "");
        } else {
            // The file is read into locals and taken over only on success, so whatever a failed
            // read left in them doesn't reach the members. The reason goes to the status line.
            CString name, other;
            std::vector<std::uint8_t> picture;
            m_nResult = ReadSignatureObjectFile(path, identity, name, other, picture, &why) ? 1 : 0;
            if (m_nResult == 1) {
                m_strSignatoryName = name;
                m_strOtherInformation = other;
                m_picture = std::move(picture);
                m_strIdentity = identity;
            }
        }
    }
    UpdateData(false);
    SetDlgItemText(IDC_STATUS, m_nResult == 1 ? CString() : why);
    if (QWidget* picture = GetDlgItem(IDC_PICTURE)) picture->update();
    EnableDlgItem(IDOK, m_nResult == 1);
    EnableDlgItem(IDC_PASSWORD_CHECK, m_nResult == 1 && !m_bAuxiliaryMode);
    // Read after UpdateData(false) has restored the box, so a password box ticked for one entry
    // stays in force when another is chosen.
    EnableDlgItem(IDC_PASSWORD,
                  m_nResult == 1 && !m_bAuxiliaryMode && IsDlgButtonChecked(IDC_PASSWORD_CHECK));
}

void CSelectSignatureObjectDlg::OnPasswordCheck() {
    UpdateData(true);
    EnableDlgItem(IDC_PASSWORD, m_bPassword != 0);
}

// Besides switching the view this disables the picture, which stops clicks, and forgets the
// centre, so the next zoom starts in the middle again.
void CSelectSignatureObjectDlg::OnFitToWindow() {
    m_nViewChoice = 0;
    EnableDlgItem(IDC_PICTURE, false);
    m_zoomCentre[0] = m_zoomCentre[1] = -1;
    if (QWidget* picture = GetDlgItem(IDC_PICTURE)) picture->update();
}

void CSelectSignatureObjectDlg::OnZoom() {
    m_nViewChoice = 1;
    EnableDlgItem(IDC_PICTURE, true);
    if (QWidget* picture = GetDlgItem(IDC_PICTURE)) picture->update();
}

// Makes the clicked point the new centre. In zoom view one screen pixel is one image pixel, so the
// click's distance from the middle of the control is added unscaled: with centre 300, a control
// 198 wide and a click at 150, the new centre is 300 + 150 - 99 = 351.
void CSelectSignatureObjectDlg::OnImageClicked(int x, int y) {
    QWidget* control = GetDlgItem(IDC_PICTURE);
    if (!control) return;
    // The click may come before a painting has set the centre, so the same default as in
    // PaintPicture is used. The horizontal value alone tells whether it is set.
    if (m_zoomCentre[0] < 0) {
        const QImage image = PictureImage(m_picture);
        m_zoomCentre[0] = image.width() / 2;
        m_zoomCentre[1] = image.height() / 2;
    }
    m_zoomCentre[0] += x - control->width() / 2;
    m_zoomCentre[1] += y - control->height() / 2;
    control->update();
}

void CSelectSignatureObjectDlg::PaintPicture(QWidget* control) {
    QPainter p(control);
    const QRect r = control->rect();
    p.fillRect(r, control->palette().color(QPalette::Button));
    p.setPen(Qt::black);
    // A one pixel pen draws the right and bottom edges just beyond the rectangle, so it is made
    // one smaller to keep them inside the control.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QImage image = PictureImage(m_picture);
    if (image.isNull()) return;
    // Leaves out the frame's pixel on each side; the target below is moved by 1 for the same
    // reason.
    const int w = r.width() - 2, h = r.height() - 2;
    int fit[4];
    FitRectangle(image.width(), image.height(), w, h, fit);
    const QRect target(1 + fit[0], 1 + fit[1], fit[2], fit[3]);
    if (IsDlgButtonChecked(IDC_ZOOM)) {
        if (m_zoomCentre[0] < 0) {
            m_zoomCentre[0] = image.width() / 2;
            m_zoomCentre[1] = image.height() / 2;
        }
        // The source is as large as the target, so the picture is shown unscaled: with centre 300
        // and a target 196 wide it starts at 300 - 98 = 202. Zoom thus keeps the area of the
        // fitted picture and changes only what is seen in it.
        const QRect source(m_zoomCentre[0] - fit[2] / 2, m_zoomCentre[1] - fit[3] / 2, fit[2], fit[3]);
        p.drawImage(target, image, source);
    } else {
        p.drawImage(target, image);
    }
}
