// Plan ordering: the shopping-cart commands of an ordering document and the order sent to the ordering web
// page. Every value of the query is percent-encoded, only a web address is ever opened (through the
// desktop's address opener, never a shell), the query is never logged (it carries the password), and the
// program closes only once the browser took the whole order.
#include <fstream>
#include <string>
#include <vector>

#include "formats/TextHelpers.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/ui/UiService.h"

namespace {

enum : UINT {
    ID_ADD_PAGE_TO_CART = 34065,
    ID_REMOVE_PAGE_FROM_CART = 34066,
    ID_ADD_DOCUMENT_TO_CART = 34067,
    ID_EMPTY_CART = 34068,
    ID_ORDER_BOOKMARKED_PAGES = 34070,
    ID_APP_EXIT = 57665,
};

// The longest request before the rest of the cart goes in another one.
constexpr size_t kRequestLength = 250;

bool IsWebAddress(const CString& address) {
    std::string s = address.str();
    // The cast through unsigned char is needed because tolower is undefined for negative char
    // values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (s.compare(0, n, scheme) == 0 && s.size() > n && s[n] != '/') return true;
    }
    return false;
}

}  // namespace

// A missing or unreadable file leaves the string empty, which ends in the same "00000000" as a
// line that is too short.
CString CTW2Doc1::GetSystemIdentifier() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    std::getline(in, id);
    // Eight characters of it are enough to tell the computers of one customer apart.
    if (id.size() < 8) return "00000000";
    return CString(id.substr(0, 8).c_str());
}

// Builds the complete list of requests without sending any. The result holds at least one request,
// and only the last carries Complete=1, so the requests must be opened in the order returned.
std::vector<CString> CTW2Doc1::BuildOrderRequests(const CString& systemId, bool wholeDocument) const {
    const CString name = [&] {
        const std::string path = (m_strPath.IsEmpty() ? GetPathName() : m_strPath).str();
        const size_t slash = path.find_last_of("/\\");
        return CString(slash == std::string::npos ? path : path.substr(slash + 1));
    }();
    // Each request repeats this part in full, so its length counts against the limit every time.
    const CString base = m_strOrderAddress + "?Job=" + EncodeQueryValue(m_strOrderJob) +
                         "&User=" + EncodeQueryValue(m_strOrderUser) +
                         "&Pass=" + EncodeQueryValue(m_strOrderPassword) + "&Doc=" + EncodeQueryValue(name) +
                         "&SysID=" + EncodeQueryValue(systemId.IsEmpty() ? CString("00000000") : systemId);
    std::vector<CString> requests;
    CString list;
    if (!wholeDocument) {
        const int count = m_pModel->GetPageCount();
        int k = 0;
        for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next()) {
            // Counts every page, marked or not, so an entry carries the page's position in the
            // document rather than its position in the cart.
            ++k;
            const CPageViewData* data = AppData(page);
            CString entry;
            // A bookmark wins over orderMarked. With the prefix "P", page 7 gives "P7" when
            // bookmarked and "-P7" when only orderMarked.
            if (data && data->bookmarked)
                entry.Format("%s%d", m_strOrderPagePrefix.c_str(), k);
            else if (data && data->orderMarked)
                entry.Format("-%s%d", m_strOrderPagePrefix.c_str(), k);
            if (!entry.IsEmpty()) {
                if (!list.IsEmpty()) list += ",";
                list += EncodeQueryValue(entry);
            }
            // 18 is the length of "&Complete=0&Pages=". With a base of 200 characters, the list is
            // sent off once it reaches 33. The test comes after the entry is added, so a request
            // can exceed the limit by part of that entry. The last page never triggers it, which
            // leaves its entry for the closing request.
            if (!list.IsEmpty() &&
                base.GetLength() + list.GetLength() + 18 > static_cast<int>(kRequestLength) && k < count) {
                requests.push_back(base + "&Complete=0&Pages=" + list);
                list.Empty();
            }
        }
    }
    // "0" stands for an empty list: the whole document is ordered, nothing is marked, or the last
    // marked page already went out in an earlier request.
    if (list.IsEmpty()) list = "0";
    requests.push_back(base + "&Complete=1&Pages=" + list);
    return requests;
}

// Returns a reference to the one shared function, so a caller can replace the wait for all later
// orders.
std::function<void(int)>& CTW2Doc1::OrderRequestPause() {
    static std::function<void(int)> pause = [](int ms) { WaitMilliseconds(ms); };
    return pause;
}

// Any early return leaves m_bOrdering set, so the command can be given again; it then starts over
// from the first request.
void CTW2Doc1::OnOrderBookmarkedPages() {
    if (!m_bOrdering) return;
    IDocumentHost* host = GetDocumentHost();
    if (!IsWebAddress(m_strOrderAddress)) {
        CUiService::Instance().MessageBox("The ordering address of this document is not a web address:\n" +
                                              m_strOrderAddress + "\n\nYour order has not been sent.",
                                          MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::vector<CString> requests =
        BuildOrderRequests(GetSystemIdentifier(), m_bOrderWholeDocument != FALSE);
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!host || !host->OpenWebAddress(requests[i])) {
            CUiService::Instance().MessageBox(
                "The web browser could not be started for the ordering page of\n" + m_strOrderAddress +
                    "\n\nYour order has not been sent completely. Zembrix stays open.",
                MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Waits two seconds between requests, but not after the last one.
        if (i + 1 < requests.size()) OrderRequestPause()(2000);
    }
    // Reached only after every request was opened. As there is at least one, host was checked in
    // the loop and cannot be null here.
    m_bOrdering = FALSE;
    host->UpdateToolbarVisibility();
    host->PostFrameCommand(ID_APP_EXIT);
}

void CTW2Doc1::RegisterOrderingCommands() {
    // The handlers run after this method has returned, so each captures its own copy of this
    // lambda. They also hold the document pointer and must not be called once the document is
    // gone.
    auto repaintTree = [this] {
        if (m_pPageTree) m_pPageTree->Repaint();
    };
    OnCommand(ID_ADD_PAGE_TO_CART, [this, repaintTree] {
        // Without a current page that has view data nothing is marked, but the tree is still
        // repainted.
        if (CPageViewData* data = AppData(m_pCurrentPage)) data->SetBookmarked(1);
        repaintTree();
    });
    OnCommand(ID_REMOVE_PAGE_FROM_CART, [this, repaintTree] {
        if (CPageViewData* data = AppData(m_pCurrentPage)) data->SetBookmarked(0);
        repaintTree();
    });
    OnCommand(ID_ADD_DOCUMENT_TO_CART, [this, repaintTree] {
        BookmarkAllPages(1);
        repaintTree();
    });
    OnCommand(ID_EMPTY_CART, [this, repaintTree] {
        BookmarkAllPages(0);
        repaintTree();
    });
    OnCommand(ID_ORDER_BOOKMARKED_PAGES, [this] { OnOrderBookmarkedPages(); });
}
