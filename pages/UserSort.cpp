/*
 * Reads and writes the user sort list and rearranges a document's pages after it.
 * ParseUserSortItem and FormatUserSortItem turn one line of the list into an entry and back.
 * UserSortPages works in two phases: it first gives pages an item and a level in a plain list
 * without touching the document, then takes all pages out and inserts them again in list order.
 * The order of the items matters, since a page goes to the first item that matches it.
 */
#include "pages/UserSort.h"

#include <algorithm>
#include <map>
#include <memory>

#include "formats/TextHelpers.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/ProfileFile.h"

namespace {

constexpr int kLevels = 10;
constexpr const char* kSection = "User Sort List";
constexpr const char* kExclusion = "!$#";

// Folds ASCII a to z only; other bytes, such as those of accented letters, must match exactly.
unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(static_cast<unsigned char>(text[i])) != Fold(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The title the sort matches: the title, or the image file's name (its brackets taken off).
std::string SortTitle(const CPageNode* page) {
    std::string title = page->GetDisplayTitle(true);
    // "<plan.tif>" becomes "plan.tif"; a lone "<" becomes an empty title.
    if (!title.empty() && title.front() == '<')
        title = title.size() >= 2 ? title.substr(1, title.size() - 2) : "";
    return title;
}

}  // namespace

// ">>>!$#S&H" has three marks, so it gives depth 4, exclusion set and the text "S&H".
CUserSortEntry ParseUserSortItem(const std::string& item) {
    CUserSortEntry e;
    size_t i = 0;
    while (i < item.size() && item[i] == '>') ++i;
    e.depth = static_cast<int>(i) + 1;
    std::string rest = item.substr(i);
    if (rest.compare(0, 3, kExclusion) == 0) {
        e.exclusion = true;
        rest = rest.substr(3);
    }
    e.text = rest;
    return e;
}

std::string FormatUserSortItem(const CUserSortEntry& entry) {
    // Depth 1 writes no mark; the max keeps a depth of 0 or less from becoming a huge unsigned
    // count.
    return std::string(static_cast<size_t>(std::max(0, entry.depth - 1)), '>') +
           (entry.exclusion ? kExclusion : "") + entry.text;
}

// Narrow prefixes stand before wide ones: with "M" ahead of "MU", the "MU" pages would all go to
// "M". The exclusions under "S" leave titles such as "Specifications" for the items of that name
// further down.
const std::vector<std::string>& DefaultUserSortList() {
    static const std::vector<std::string> items = {"Main Menu",
                                                   ">General",
                                                   ">>D",
                                                   ">Civil",
                                                   ">>G000",
                                                   ">>C",
                                                   ">Environmental",
                                                   ">>UR",
                                                   ">>U",
                                                   ">Geotech",
                                                   ">>G",
                                                   ">>Q",
                                                   ">Architectural",
                                                   ">>A",
                                                   ">Structural",
                                                   ">>S",
                                                   ">>>!$#Solicitation",
                                                   ">>>!$#S&H",
                                                   ">>>!$#Specifications",
                                                   ">Mechanical",
                                                   ">>MU",
                                                   ">>MD",
                                                   ">>M",
                                                   ">>F",
                                                   ">Electrical",
                                                   ">>EU",
                                                   ">>EL",
                                                   ">>ED",
                                                   ">>E",
                                                   ">Specifications",
                                                   ">>02",
                                                   ">S&H",
                                                   ">Solicitation"};
    return items;
}

std::string UserSortListPath() {
    return CPlatformDirs::ProgramFolder().str() + "UserSort.txt";
}

std::vector<std::string> ReadUserSortList(const std::string& path) {
    std::vector<std::string> items;
    const int count = std::atoi(ReadIniString(kSection, "Count", "0", path.c_str()).c_str());
    // Empty texts are kept, so positions match the file's numbers; the sort and the dialog's tree
    // skip them.
    for (int i = 0; i < count; ++i)
        items.push_back(
            ReadIniString(kSection, ("Item" + std::to_string(i)).c_str(), "", path.c_str()).str());
    return items;
}

bool WriteUserSortList(const std::string& path, const std::vector<std::string>& items) {
    if (!WriteIniInt(kSection, "Count", static_cast<int>(items.size()), path.c_str())) return false;
    bool ok = true;
    // The write stands left of && so that it still runs after an earlier one failed. Old items
    // beyond the new Count may stay in the file, but reading stops at Count.
    for (size_t i = 0; i < items.size(); ++i)
        ok = WritePrivateProfileString(kSection, ("Item" + std::to_string(i)).c_str(), items[i].c_str(),
                                       path.c_str()) &&
             ok;
    return ok;
}

int UserSortPages(CDocumentModel& model, const std::vector<std::string>& items) {
    std::vector<CPageNode*> pages;
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) pages.push_back(page);
    std::vector<std::string> titles;
    titles.reserve(pages.size());
    for (CPageNode* page : pages) titles.push_back(SortTitle(page));
    std::vector<bool> placed(pages.size(), false);
    struct Placement {
        size_t page;
        int level;
    };
    std::vector<Placement> list;
    // Marks the levels, 1 to kLevels, whose latest item gathered no page; summary tells that some
    // mark is set.
    bool empty[kLevels + 1] = {};
    bool summary = false;

    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        const CUserSortEntry item = ParseUserSortItem(items[i]);
        if (item.exclusion) continue;
        std::vector<std::string> exclusions;
        // Only exclusions one level below the item count, and the scan ends at the first item that
        // is no deeper. For ">>S" at depth 3 it takes the three exclusions at depth 4 and stops at
        // ">Mechanical", depth 2.
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (items[j].empty()) continue;
            const CUserSortEntry e = ParseUserSortItem(items[j]);
            if (e.depth <= item.depth) break;
            if (e.depth == item.depth + 1 && e.exclusion) exclusions.push_back(e.text);
        }
        const int d = std::min(item.depth, kLevels);
        int c = 0;
        // Each empty level above moves the item up by one. If "Main Menu" and ">Civil" both gather
        // nothing, ">>C" has d 3 and c 2, so its pages go to level 1. Marks from d down belong to
        // the previous branch and are cleared.
        if (summary) {
            if (d >= 2)
                for (int l = 1; l < d; ++l) c += empty[l];
            if (c == 0) summary = false;
            for (int l = d; l <= kLevels; ++l) empty[l] = false;
        }
        const int level = d - c;
        bool any = false;
        for (size_t p = 0; p < pages.size(); ++p) {
            if (placed[p] || !StartsWithNoCase(titles[p], item.text)) continue;
            if (std::any_of(exclusions.begin(), exclusions.end(),
                            [&](const std::string& x) { return StartsWithNoCase(titles[p], x); }))
                continue;
            list.push_back({p, level});
            placed[p] = true;
            any = true;
        }
        if (!any) {
            empty[d] = true;
            summary = true;
        }
    }
    if (list.empty()) return 0;
    const int gathered = static_cast<int>(list.size());
    for (size_t p = 0; p < pages.size(); ++p)
        if (!placed[p]) list.push_back({p, 1});

    // Every page is taken out (children before their parents) and put back after the list.
    CPageNode* root = model.GetRoot();
    // Owns each page between its detachment and its insertion, which keeps the raw pointers in
    // pages usable.
    std::map<CPageNode*, std::unique_ptr<CPageNode>> held;
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) held[*it] = (*it)->DetachFromParent();
    // slots[n] is the page that takes the next page of level n as a child; slot 1 stays the root.
    // After pages at levels 1, 2 and 1, slots[2] holds the third page, so a following level 2 page
    // goes below that one.
    CPageNode* slots[kLevels + 2] = {root};
    slots[1] = root;
    for (const Placement& entry : list) {
        CPageNode* page = pages[entry.page];
        int parentLevel = entry.level;
        // A level with no page above it: the nearest level that has one.
        while (parentLevel > 1 && !slots[parentLevel]) --parentLevel;
        page->SetIndent(entry.level);
        std::unique_ptr<CPageNode>& node = held[page];
        // A page is never lost: one that cannot go where the list says goes to the top level.
        if (!slots[parentLevel]->InsertPage(node, kInsertLastChild) &&
            !root->InsertPage(node, kInsertLastChild))
            continue;
        // A page of kind 2 never becomes a parent, so the slots stay as they were. At kLevels no
        // slot is needed, as no entry goes deeper.
        if (page->GetKind() != 2 && entry.level < kLevels) {
            slots[entry.level + 1] = page;
            // Deeper levels now hang below this page.
            for (int l = entry.level + 2; l <= kLevels; ++l) slots[l] = nullptr;
        }
    }
    return gathered;
}
