// Page passwords: what the user has given for a document, remembered in the settings as salted hashes,
// and the lock state of every page computed from it.

#include <map>
#include <set>
#include <string>

#include "model/document/EnterPasswordDlg.h"
#include "model/document/PageViewData.h"
#include "model/document/PasswordHash.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

// What this run knows about the remembered passwords of one document path: fingerprints of the texts
// that matched (or were just stored), and of texts that matched none of the entries counted then.
struct CPagePasswordMemory {
    std::string section;
    std::set<std::string> matched;
    std::map<std::string, int> unmatched;  // fingerprint -> remembered count at the time of the check
};

namespace {
constexpr const char* kCountSection = "Page Passwords";
// A count beyond this is a broken setting, not a list anyone built by hand.
constexpr int kMaxRemembered = 10000;

CString DocumentPath(const CTW2Doc1& doc) {
    if (!doc.GetPathName().IsEmpty()) return doc.GetPathName();
    const CDocumentModel* model = doc.GetDocumentModel();
    return model ? CString(model->GetPath().c_str()) : CString();
}

CString EntryName(int n) {
    return StringPrintf("PW%d", n);
}
}  // namespace

CString CTW2Doc1::GetPagePasswordSection(const CString& path) {
    CString section = path;
    section.Replace('\\', '/');
    return section;
}

static CPagePasswordMemory& Memory(CTW2Doc1& doc) {
    const std::string section = CTW2Doc1::GetPagePasswordSection(DocumentPath(doc)).str();
    if (!doc.m_pPasswordMemory) doc.m_pPasswordMemory = std::make_shared<CPagePasswordMemory>();
    if (doc.m_pPasswordMemory->section != section) {
        // Another path is another memory (a Save As, or the first save of a new document).
        *doc.m_pPasswordMemory = CPagePasswordMemory();
        doc.m_pPasswordMemory->section = section;
    }
    return *doc.m_pPasswordMemory;
}

int CTW2Doc1::GetStoredPagePasswordCount() const {
    const CString section = GetPagePasswordSection(DocumentPath(*this));
    if (section.IsEmpty()) return 0;
    const int count = GetProfileInt(kCountSection, section, 0);
    return count < 0 ? 0 : count > kMaxRemembered ? kMaxRemembered : count;
}

CString CTW2Doc1::GetStoredPagePassword(int n) const {
    if (n < 1 || n > GetStoredPagePasswordCount()) return "Out of Bounds";
    const CString section = GetPagePasswordSection(DocumentPath(*this));
    const CString value = GetProfileString(section, EntryName(n), "");
    return value.IsEmpty() ? CString("Undefined") : value;
}

bool CTW2Doc1::IsStoredPagePassword(const CString& text) {
    CPagePasswordMemory& memory = Memory(*this);
    const std::string fingerprint = CPasswordHash::SessionFingerprint(text.str());
    if (!fingerprint.empty() && memory.matched.count(fingerprint)) return true;
    const int countBefore = GetStoredPagePasswordCount();
    if (!fingerprint.empty()) {
        auto it = memory.unmatched.find(fingerprint);
        if (it != memory.unmatched.end() && it->second == countBefore) return false;
    }
    const CString section = memory.section.c_str();
    // The count is read anew before every step: another window may remember a password meanwhile.
    for (int n = 1; n <= GetStoredPagePasswordCount(); ++n) {
        // Values in any other form (plain text from elsewhere) are never taken as a password.
        if (CPasswordHash::Verify(text.str(), GetProfileString(section, EntryName(n), "").str())) {
            if (!fingerprint.empty()) memory.matched.insert(fingerprint);
            return true;
        }
    }
    if (!fingerprint.empty()) memory.unmatched[fingerprint] = countBefore;
    return false;
}

int CTW2Doc1::StorePagePassword(const CString& text) {
    // Only a password that opens a page is worth remembering; a wrong guess is never kept.
    bool opens = false;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (page->FindPassword(text.str()) != 0) {
            opens = true;
            break;
        }
    if (!opens || IsStoredPagePassword(text)) return 0;

    CPagePasswordMemory& memory = Memory(*this);
    const std::string fingerprint = CPasswordHash::SessionFingerprint(text.str());
    // Given and matched: the pages it opens stay open for this run even if the settings cannot take it.
    if (!fingerprint.empty()) {
        memory.matched.insert(fingerprint);
        memory.unmatched.erase(fingerprint);
    }
    const CString section = memory.section.c_str();
    if (section.IsEmpty()) return 0;  // an unsaved document has no path to remember it under
    const std::string record = CPasswordHash::Hash(text.str());
    if (record.empty()) return 0;
    const int count = GetStoredPagePasswordCount() + 1;
    if (!WriteProfileString(section, EntryName(count), record.c_str())) return 0;
    if (!WriteProfileInt(kCountSection, section, count)) return 0;
    memory.unmatched.clear();
    return count;
}

void CTW2Doc1::SetPageLocked(CPageNode* page, bool locked) {
    CPageViewData* data = AppData(page);
    if (!data) return;
    if (locked) {
        data->flags = (data->flags | 8) & ~3;
        data->shownModes &= ~3;
    } else {
        data->flags &= ~8;
    }
}

bool CTW2Doc1::IsPageUnlocked(CPageNode* page) {
    if (!page) return false;
    const int n = page->GetPasswordCount();
    if (n == 0) return true;
    for (int i = 0; i < n; ++i)
        if (IsStoredPagePassword(page->GetPassword(i).c_str())) return true;
    return false;
}

bool CTW2Doc1::ApplyPagePasswords() {
    bool anyLocked = false;
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
        const bool open = IsPageUnlocked(page);
        SetPageLocked(page, !open);
        anyLocked = anyLocked || !open;
    }
    return anyLocked;
}

bool CTW2Doc1::HasOwnedSignatures() const {
    if (!m_pModel || !m_pModel->GetSignature(0)) return false;
    return !m_pModel->GetProjectId().empty() || !m_pModel->GetProjectCode().empty();
}

bool CTW2Doc1::IsPageSignatureLocked(CPageNode* page) const {
    return page && HasOwnedSignatures() && page->GetHashRecordDH() != nullptr;
}

int CTW2Doc1::CheckPagePassword(CPageNode* page) {
    if (!page || IsPageUnlocked(page)) return 1;
    const int n = page->GetPasswordCount();
    bool allRefused = true;
    for (int i = 0; i < n && allRefused; ++i) {
        const CString password = page->GetPassword(i).c_str();
        bool refused = false;
        for (int j = 0; j < m_pagePasswords.GetSize() && !refused; ++j)
            refused = m_pagePasswords[j] == password;
        allRefused = refused;
    }
    if (allRefused) return 0;

    CEnterPasswordDlg dialog(CString(), page);
    dialog.SetPrompt("This page is protected!\r\nPlease enter the access password.");
    const bool ok = dialog.DoModal() == IDOK;
    const CString entered = dialog.GetEnteredText();
    if (ok && !entered.IsEmpty() && page->FindPassword(entered.str()) != 0) {
        StorePagePassword(entered);
        ApplyPagePasswords();
        if (m_pPageTree) m_pPageTree->Repaint();
        return 1;
    }
    // A wrong password is neither remembered nor taken as a refusal: the user may try again later.
    if (!ok || entered.IsEmpty())
        for (int i = 0; i < n; ++i) {
            const CString password = page->GetPassword(i).c_str();
            bool listed = false;
            for (int j = 0; j < m_pagePasswords.GetSize() && !listed; ++j)
                listed = m_pagePasswords[j] == password;
            if (!listed) m_pagePasswords.Add(password);
        }
    AfxMessageBox("Incorrect page password!\r\n\r\nCANNOT display this page!", MB_OK);
    SetPageLocked(page, true);
    return 0;
}
