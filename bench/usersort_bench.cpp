// User Sort of a 50,000-page document with the default list: sheets numbered by discipline ("A-101",
// "MU-3", "G000-7", ...) in shuffled order below the list's group pages ("Main Menu", "Civil", ...), all at
// the top level. Each run regroups a fresh copy (made untimed) and is checked: every page is kept, every
// group page hangs below "Main Menu", every sheet below its discipline's group page, each group's sheets in
// the document's order.

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "pages/UserSort.h"

using namespace zem::bench;

namespace {

constexpr int kPages = 50000;

// A sheet number's prefix and the group page the default list puts it under.
struct Discipline {
    const char* prefix;
    const char* group;
};
constexpr Discipline kDisciplines[] = {
    {"D-", "General"},       {"G000-", "Civil"},       {"C-", "Civil"},       {"UR-", "Environmental"},
    {"U-", "Environmental"}, {"G-", "Geotech"},        {"Q-", "Geotech"},     {"A-", "Architectural"},
    {"S-", "Structural"},    {"MU-", "Mechanical"},    {"MD-", "Mechanical"}, {"M-", "Mechanical"},
    {"F-", "Mechanical"},    {"EU-", "Electrical"},    {"EL-", "Electrical"}, {"ED-", "Electrical"},
    {"E-", "Electrical"},    {"02-", "Specifications"}};
constexpr const char* kGroups[] = {"General",    "Civil",         "Environmental",
                                   "Geotech",    "Architectural", "Structural",
                                   "Mechanical", "Electrical",    "Specifications"};

std::vector<std::string> Titles() {
    std::vector<std::string> titles = {"Main Menu"};
    for (const char* g : kGroups) titles.emplace_back(g);
    std::mt19937 random(5);
    const int n = int(std::size(kDisciplines));
    while (int(titles.size()) < kPages) {
        const Discipline& d = kDisciplines[random() % n];
        titles.push_back(d.prefix + std::to_string(100 + random() % 900) + (random() % 3 ? "" : " Rev B"));
    }
    std::shuffle(titles.begin(), titles.end(), random);
    return titles;
}

std::unique_ptr<CTW2Doc1> MakeDocument(const std::vector<std::string>& titles) {
    auto doc = std::make_unique<CTW2Doc1>();
    CPageNode* root = doc->GetDocumentModel()->CreateRoot();
    for (const std::string& title : titles) {
        CPageNode* page = nullptr;
        root->InsertNewPage(page, kPageKind, title, kInsertLastChild);
    }
    return doc;
}

const Discipline* DisciplineOf(const std::string& title) {
    for (const Discipline& d : kDisciplines)
        if (title.rfind(d.prefix, 0) == 0) return &d;
    return nullptr;
}

void Check(CDocumentModel& model, const std::vector<std::string>& titles, int gathered) {
    if (gathered != kPages) Fail("pages gathered by the list: " + std::to_string(gathered));
    if (model.GetPageCount() != kPages) Fail("pages kept: " + std::to_string(model.GetPageCount()));
    // Each discipline's sheets in the order the document had them.
    std::map<std::string, std::vector<std::string>> wanted, got;
    for (const std::string& t : titles)
        if (const Discipline* d = DisciplineOf(t)) wanted[d->prefix].push_back(t);
    for (CPageIterator it(&model); CPageNode* page = it.Current(); it.Next()) {
        const std::string& title = page->GetTitle();
        const CPageNode* parent = page->GetParent();
        const std::string above = parent && parent != model.GetRoot() ? parent->GetTitle() : "";
        if (title == "Main Menu") {
            if (!above.empty()) Fail("Main Menu is not at the top");
        } else if (std::find(std::begin(kGroups), std::end(kGroups), title) != std::end(kGroups)) {
            if (above != "Main Menu") Fail(title + " is below '" + above + "'");
        } else {
            const Discipline* d = DisciplineOf(title);
            if (!d || above != d->group) Fail(title + " is below '" + above + "'");
            got[d->prefix].push_back(title);
        }
    }
    if (got != wanted) Fail("a group's sheets are not in the document's order");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("usersort_bench, load average %s\n", LoadAverage().c_str());
    const std::vector<std::string> titles = Titles();
    const std::vector<std::string>& list = DefaultUserSortList();
    std::unique_ptr<CTW2Doc1> doc;
    int gathered = 0;
    const Stats sort = Time(
        kRepetitions, [&] { gathered = UserSortPages(*doc->GetDocumentModel(), list); },
        [&] {
            if (doc) Check(*doc->GetDocumentModel(), titles, gathered);
            doc.reset();
            doc = MakeDocument(titles);
        });
    Check(*doc->GetDocumentModel(), titles, gathered);
    Print("user sort, 50,000 pages, default list", sort);
    Row("User sort of 50,000 pages with the default list", Ms(sort.median), "", "", "< 1000 ms",
        sort.median < 1000);
    std::printf("load average %s\n", LoadAverage().c_str());
    return 0;
}
