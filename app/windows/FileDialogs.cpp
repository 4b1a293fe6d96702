/*
 * Runs a file dialog through the UI service and checks the chosen name before accepting it.
 * DoModal holds the dialog's live state in a local object and points m_pState at it, so that the
 * control accessors and the hooks of the derived classes work on that state. A name that fails a
 * check brings the dialog up again with the typed text. The derived classes change the label, the
 * extension or the remembered type through OnInitDialog and OnTypeChange.
 */
#include "app/windows/FileDialogs.h"

#include <filesystem>
#include <system_error>

#include "model/util/SplitPath.h"
#include "platform/ui/UiService.h"

namespace {
CString Text(const char* s) {
    return s ? CString(s) : CString();
}
}  // namespace

// Null strings become empty ones. The extension is kept without its dot because Complete puts one
// in itself: both \".xml\" and \"xml\" end up as \"xml\".
CFileDialog::CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, QWidget*)
    : m_bOpen(open),
      m_strDefaultExt(Text(defaultExtension)),
      m_strInitialName(Text(fileName)),
      m_dwFlags(flags),
      m_strFilter(Text(filter)) {
    // The framework takes the default extension with or without its dot.
    if (m_strDefaultExt.GetLength() > 0 && m_strDefaultExt[0] == '.')
        m_strDefaultExt = m_strDefaultExt.Mid(1);
}

CFileDialog::~CFileDialog() = default;

// The -1 also comes back once DoModal has returned, since m_pState is null by then; the accepted
// type is then found through GetFilterIndex.
int CFileDialog::GetTypeSelection() const {
    return m_pState ? m_pState->typeIndex : -1;
}

CString CFileDialog::GetTypeText() const {
    return m_pState ? m_pState->typeText : CString();
}

CString CFileDialog::GetDlgItemText(int id) const {
    switch (id) {
        case IDC_FILE_NAME_EDIT:
            return m_pState ? m_pState->fileName : CString();
        case IDC_FILE_TYPE_COMBO:
            return GetTypeText();
        case IDC_FILE_NAME_LABEL:
            return m_strNameLabel;
        default:
            return CString();
    }
}

// The label lives in the dialog object and can be set at any time, but text for the name box is
// dropped while no state is attached.
void CFileDialog::SetDlgItemText(int id, const CString& text) {
    if (id == IDC_FILE_NAME_EDIT && m_pState) m_pState->fileName = text;
    if (id == IDC_FILE_NAME_LABEL) m_strNameLabel = text;
}

// A name typed without an extension gets the default one; an address is left as it is.
CString CFileDialog::Complete(const CString& name) const {
    if (name.IsEmpty() || m_strDefaultExt.IsEmpty()) return name;
    if (AcceptsAddresses() && CTwdFileOpenDialog::IsWebAddress(name)) return name;
    // With the default \"twd\", \"plan\" becomes \"plan.twd\" and \"plan.xml\" stays. Text without
    // a name part is returned unchanged too.
    CSplitPath split(name);
    if (!split.m_strExt.IsEmpty() || split.m_strFName.IsEmpty()) return name;
    return name + "." + m_strDefaultExt;
}

CString CFileDialog::GetFileName() const {
    CSplitPath split(m_strPathName);
    return split.m_strFName + split.m_strExt;
}

CString CFileDialog::GetFileExt() const {
    CString ext = CSplitPath(m_strPathName).m_strExt;
    // The split extension carries its dot, so \".xml\" gives \"xml\"; an empty one stays empty.
    return ext.GetLength() > 0 ? ext.Mid(1) : ext;
}

CString CFileDialog::GetFileTitle() const {
    return CSplitPath(m_strPathName).m_strFName;
}

int CFileDialog::DoModal() {
    CUiService& ui = CUiService::Instance();
    CString initial = m_strInitialName;
    // Each pass shows the dialog once. The loop ends on cancel, on an empty name or on a name that
    // passes the checks.
    for (;;) {
        CFileDialogState state;
        state.fileName = initial;
        m_pState = &state;
        // The hook needs m_pState already set, and it must run before the request is filled,
        // because the request copies the label that the hook may change.
        OnInitDialog();
        CFileDialogRequest request;
        request.open = m_bOpen;
        request.title = m_strTitle;
        request.filter = m_strFilter;
        request.initial = initial;
        // Turns the 1-based filter index into the service's 0-based one: 3 becomes 2, and 0 or
        // less selects the first entry.
        request.typeIndex = m_nFilterIndex > 0 ? m_nFilterIndex - 1 : 0;
        request.nameLabel = m_strNameLabel;
        request.onTypeChange = [this](CFileDialogState& live) {
            // The hook must read and change the state the service hands over, so the pointer moves
            // to it first.
            m_pState = &live;
            OnTypeChange();
        };
        bool ok = ui.RunFileDialog(request, state);
        // The state belongs to this pass of the loop, so the pointer is cleared before the state
        // goes out of scope.
        m_pState = nullptr;
        if (!ok || state.fileName.IsEmpty()) return IDCANCEL;

        CString path = Complete(state.fileName);
        bool address = AcceptsAddresses() && CTwdFileOpenDialog::IsWebAddress(path);
        std::error_code ec;
        // With the error code given, a path that cannot be examined counts as not existing instead
        // of throwing.
        bool exists = !address && std::filesystem::exists(std::filesystem::path(path.str()), ec);
        if (m_bOpen && (m_dwFlags & OFN_FILEMUSTEXIST) && !address && !exists) {
            ui.MessageBox(path + "\nFile not found.\nPlease verify the correct file name was given.",
                          MB_OK | MB_ICONEXCLAMATION);
            initial = state.fileName;
            continue;
        }
        if (!m_bOpen && (m_dwFlags & OFN_OVERWRITEPROMPT) && exists) {
            // Any answer but Yes returns to the dialog with the text as typed, before the default
            // extension was added.
            if (ui.MessageBox(path + " already exists.\nDo you want to replace it?",
                              MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES) {
                initial = state.fileName;
                continue;
            }
        }
        // Set only on acceptance, so a cancelled dialog leaves the earlier path in place.
        m_strPathName = path;
        if (state.typeIndex >= 0) m_nFilterIndex = state.typeIndex + 1;
        return IDOK;
    }
}

// --- open dialog ---

CTwdFileOpenDialog::CTwdFileOpenDialog(bool open, const char* defaultExtension, const char* fileName,
                                       DWORD flags, const char* filter, QWidget*)
    : CFileDialog(open, defaultExtension, fileName, flags, filter, nullptr) {}

bool CTwdFileOpenDialog::IsWebAddress(const CString& text) {
    CString lower = text;
    lower.MakeLower();
    return lower.Find("http://") == 0 || lower.Find("https://") == 0 || lower.Find("ftp://") == 0;
}

bool CTwdFileOpenDialog::OnInitDialog() {
    CFileDialog::OnInitDialog();
    SetDlgItemText(IDC_FILE_NAME_LABEL, "Filename/URL:");
    return true;
}

// --- Save As dialog ---

CTW2FileDialog::CTW2FileDialog(CTW2Doc1* document, bool open, const char* defaultExtension,
                               const char* fileName, DWORD flags, const char* filter, QWidget* parent)
    : CFileDialog(open, defaultExtension, fileName, flags, filter, parent), m_pDocument(document) {}

// Entry 3, a selection of -1 and any index above 7 fall through to the default extension.
const char* CTW2FileDialog::ExtensionForType(int index) {
    switch (index) {
        case 0:
        case 6:
        case 7:
            return ".zemFR";
        case 1:
            return ".zemTK";
        case 2:
            return ".zemMU";
        case 4:
            return ".xml";
        case 5:
            return ".twd";
        default:
            return ".zemEV";
    }
}

bool CTW2FileDialog::OnInitDialog() {
    CFileDialog::OnInitDialog();
    return true;
}

void CTW2FileDialog::OnTypeChange() {
    CSplitPath split(GetDlgItemText(IDC_FILE_NAME_EDIT));
    // Replaces the extension in the name box: with \"plan.xml\" typed, picking entry 5 leaves
    // \"plan.twd\".
    SetDlgItemText(IDC_FILE_NAME_EDIT, split.WithExtension(ExtensionForType(GetTypeSelection())));
}

// --- remembering dialog ---

CZembrixFileDialog::CZembrixFileDialog(bool open, const char* defaultExtension, const char* fileName,
                                       DWORD flags, const char* filter, QWidget* parent)
    : CFileDialog(open, defaultExtension, fileName, flags, filter, parent) {}

// The type box can no longer be read after DoModal, so the choice is copied while the dialog is
// up. If the type never changes, the index stays -1.
void CZembrixFileDialog::OnTypeChange() {
    m_nTypeIndex = GetTypeSelection();
    m_strTypeText = m_nTypeIndex >= 0 ? GetTypeText() : CString();
}
