/*
 * Replaces text in page titles and keeps lists of recently used texts. ReplaceInTitles works over
 * many pages and counts the changed ones, while ApplyAutoSearchReplace prepares the title of one
 * page; both read the title, fill an empty one from the image file when asked, and write back what
 * ReplaceAllNoCase makes of it.
 */
#include "pages/PageTitleSearch.h"

#include <cctype>

#include "model/library/PageNode.h"
#include "model/util/SplitPath.h"

std::string UpperCase(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool PutFirstInHistory(std::vector<std::string>& list, const std::string& text) {
    for (size_t p = 0; p < list.size(); ++p) {
        if (list[p] != text) continue;
        if (p == 0) return false;
        // The older entry goes before the text is put in front, so a text found further down is
        // moved and not doubled.
        list.erase(list.begin() + static_cast<long>(p));
        break;
    }
    list.insert(list.begin(), text);
    return true;
}

int ReplaceInTitles(const std::vector<CPageNode*>& pages, const std::string& find, const std::string& replace,
                    bool copyFileName) {
    if (find.empty()) return 0;
    int changed = 0;
    for (CPageNode* page : pages) {
        if (!page) continue;
        const std::string stored = page->GetTitle();
        std::string title = stored;
        if (title.empty() && copyFileName) title = page->GetImageFile(false);
        const std::string result = ReplaceAllNoCase(title, find, replace);
        // Compared with the stored title, so an untitled page that took its file reference counts
        // as changed even when the find text does not occur in it.
        if (result != stored) {
            page->SetTitle(result);
            ++changed;
        }
    }
    return changed;
}

void ApplyAutoSearchReplace(CPageNode* page, const std::string& find, const std::string& replace,
                            bool useFileName) {
    if (!page) return;
    std::string title = page->GetTitle();
    if (title.empty() && useFileName) title = CSplitPath(page->GetImageFile(true).c_str()).m_strFName.str();
    if (title.empty()) return;
    // "__0012Invoice" becomes "Invoice"; with fewer than four digits after the underscores the
    // title keeps its start.
    if (title.size() >= 6 && title[0] == '_' && title[1] == '_' &&
        std::isdigit(static_cast<unsigned char>(title[2])) &&
        std::isdigit(static_cast<unsigned char>(title[3])) &&
        std::isdigit(static_cast<unsigned char>(title[4])) &&
        std::isdigit(static_cast<unsigned char>(title[5])))
        title.erase(0, 6);
    page->SetTitle(ReplaceAllNoCase(title, find, replace));
}
