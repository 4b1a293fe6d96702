/*
 * Decides which pages the options sheet gets, builds them through factories looked up by logical
 * index, and runs the sheet. Show filters the page table through ChoosePages, makes a page for
 * each chosen index, opens the tab picked by StartTab and returns the sheet's result. The factory
 * map and the banner editor are shared by the whole program, so they have to be registered before
 * Show is called; the tab positions belong to one launcher and describe its last call.
 */
#include "app/windows/OptionsSheetLauncher.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/windows/EditDocInfo.h"
#include "app/windows/OptionsPageHosts.h"
#include "app/windows/OptionsUnitsOfMeasure.h"
#include "model/document/TW2Doc1.h"
#include "options/OptionScreen.h"
#include "options/OptionsAnnotation.h"
#include "options/OptionsGeneral.h"
#include "options/OptionsHotspots.h"
#include "options/OptionsInfoPages.h"
#include "options/OptionsMarkUp.h"
#include "options/OptionsScaleToGray.h"
#include "options/OptionsUserInfo.h"
#include "platform/ui/UiService.h"
#include "printing/OptionsBanner.h"

namespace {
// The program's own pages; a test that registers a stand-in puts the page back from here.
const std::map<int, COptionsSheetLauncher::PageFactory>& BuiltInFactories() {
    // Indexes without an entry here, namely 4, 5, 7 and 15 to 18, get the placeholder page until a
    // factory is registered for them.
    static const std::map<int, COptionsSheetLauncher::PageFactory> factories = {
        {0,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsGeneral>(MakeGeneralOptionsHost(c));
         }},
        {1,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionScreen>(MakeScreenOptionsHost(c));
         }},
        {2, [](const COptionsContext&) -> std::unique_ptr<CPropertyPage> { return MakeUserInfoPage(); }},
        {3,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             // The caller's value reaches the page as a flag: 0 gives false, and other values give
             // true.
             return std::make_unique<COptionsScaleToGray>(MakeImageOptionsHost(c), c.value != 0);
         }},
        {6,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsInfoWindow>(MakeInfoOptionsHost(c));
         }},
        {8,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsUnitsOfMeasure>(c);
         }},
        {9,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             // The cast gives null for a document of another class, so the page may receive a null
             // document even though it is offered just while one is open.
             return std::make_unique<COptionsBanner>(dynamic_cast<CTW2Doc1*>(c.document));
         }},
        {10,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<CEditDocInfo>(c);
         }},
        {11,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsMagnifier>(MakeInfoOptionsHost(c));
         }},
        {12,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsAnnotation>(MakeTakeOffOptionsHost(c));
         }},
        {13,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsMarkUp>(MakeMarkUpOptionsHost(c));
         }},
        {14,
         [](const COptionsContext& c) -> std::unique_ptr<CPropertyPage> {
             return std::make_unique<COptionsHotspots>(MakeHotspotOptionsHost(c));
         }},
    };
    return factories;
}
std::map<int, COptionsSheetLauncher::PageFactory>& Factories() {
    // A copy that can be changed: registering or erasing here leaves the built-in map intact,
    // which is what RestoreBuiltInPage relies on.
    static std::map<int, COptionsSheetLauncher::PageFactory> factories = BuiltInFactories();
    return factories;
}
std::function<void(const COptionsContext&)>& BannerEditor() {
    static std::function<void(const COptionsContext&)> editor;
    return editor;
}

// Tells whether a page makes sense for the current context. The conditions build on each other:
// view and pages both require an open document, so a stale view pointer or page flag without a
// document does not count.
bool PageApplies(int pageIndex, int requested, const COptionsContext& c) {
    const bool open = c.document != nullptr;
    const bool view = open && c.firstView != nullptr;
    const bool pages = open && c.hasPages;
    switch (pageIndex) {
        case 3:
        case 11:
        case 12:
        case 13:
            return view;
        case 7:
            // An explicit request for page properties brings the page in even without a document;
            // otherwise it needs pages and a selected item below the root.
            return requested == COptionsSheetLauncher::kPagePropertiesRequest ||
                   (pages && c.treeItemSelectedNotRoot);
        case 8:
            return pages;
        case 9:
        case 10:
            return open;
        default:
            return true;
    }
}
}  // namespace

const std::vector<COptionsSheetLauncher::PageInfo>& COptionsSheetLauncher::Pages() {
    // The order of the rows is the tab order, not the order of the indexes: 18 stands between 4
    // and 5. An index has to be unique and below kPageCount, because Show uses it as a subscript
    // into m_positions.
    static const std::vector<PageInfo> pages = {
        {0, "COptionsGeneral", "General", false},
        {1, "COptionScreen", "Screen", false},
        {2, "COptionsUserInfo", "User Information", false},
        {3, "COptionsScaleToGray", "Image", false},
        {4, "COptionsHTTP", "Internet", false},
        {18, "COptionsPDF", "PDF Files", false},
        {5, "COptionsSymbols", "Counting Symbols", true},
        {6, "COptionsInfoWindow", "Information Window", true},
        {7, "COptionsPageProperties", "Page Properties", false},
        {8, "COptionsUnitsOfMeasure", "Measurement Scale and Units", true},
        {9, "COptionsBanner", "Print Banner", false},
        {10, "CEditDocInfo", "Document Information", false},
        {11, "COptionsMagnifier", "Magnifier", false},
        {12, "OptionsAnnotation", "TakeOff", true},
        {13, "COptionsMarkUp", "MarkUp", true},
        {14, "COptionsHotspots", "Hotspots", true},
        {15, "COptionsSearchAndReplace", "Search and Replace", false},
        {16, "COptionsProjectLocation", "Zembrix Projects Location", false},
        {17, "COptionsCollab", "Collaboration", false},
    };
    return pages;
}

void COptionsSheetLauncher::RegisterPage(int index, PageFactory factory) {
    Factories()[index] = std::move(factory);
}
void COptionsSheetLauncher::UnregisterPage(int index) {
    Factories().erase(index);
}
void COptionsSheetLauncher::RestoreBuiltInPage(int index) {
    // An index without a built-in page loses its entry, so it goes back to the placeholder.
    if (auto it = BuiltInFactories().find(index); it != BuiltInFactories().end())
        Factories()[index] = it->second;
    else
        Factories().erase(index);
}
bool COptionsSheetLauncher::IsPageAvailable(int index) {
    return Factories().count(index) != 0;
}
void COptionsSheetLauncher::SetBannerEditor(std::function<void(const COptionsContext&)> editor) {
    BannerEditor() = std::move(editor);
}

std::vector<int> COptionsSheetLauncher::ChoosePages(int index, bool toolSheet,
                                                    const COptionsContext& context) {
    std::vector<int> chosen;
    // The flag has to match exactly, so tool pages and general pages never share a sheet. Request
    // 1001 without a document and with toolSheet false gives 0, 1, 2, 4, 18, 7, 15, 16, 17.
    for (const PageInfo& p : Pages())
        if (p.toolSheet == toolSheet && PageApplies(p.index, index, context)) chosen.push_back(p.index);
    return chosen;
}

int COptionsSheetLauncher::StartTab(int index, bool /*toolSheet*/, const std::vector<int>& pages) {
    // The special request 1001 stands for page 7; in the list 0, 1, 2, 4, 18, 7 that is tab 5. A
    // page that was not chosen, or an empty list, gives tab 0.
    const int wanted = index == kPagePropertiesRequest ? 7 : index;
    for (size_t tab = 0; tab < pages.size(); ++tab)
        if (pages[tab] == wanted) return static_cast<int>(tab);
    return 0;
}

std::unique_ptr<CPropertyPage> COptionsSheetLauncher::MakeMissingPage(const PageInfo& info) {
    auto page = std::make_unique<CPropertyPage>(0, info.caption);
    // Layout and label get the page as their Qt parent and are deleted with it, so the plain
    // pointers need no cleanup.
    auto* layout = new QVBoxLayout(page.get());
    auto* label = new QLabel(
        QString("The %1 options are not available yet in this version.").arg(info.caption), page.get());
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch();
    return page;
}

int COptionsSheetLauncher::Show(int index, bool toolSheet, const COptionsContext& context) {
    // Reset before the early return, so that Positions() shows no tabs of an earlier sheet after a
    // refused call.
    m_positions.fill(-1);
    if (context.firstView && context.calibrationOpen) {
        CUiService::Instance().MessageBox(
            "The Calibration diaolog box must be closed\nbefore opening the options dialogs!", MB_OK);
        return 0;
    }

    CPropertySheet sheet("Options", IDD_OPTIONS_SHEET, CUiService::Instance().DialogParent());
    const std::vector<int> chosen = ChoosePages(index, toolSheet, context);
    for (size_t tab = 0; tab < chosen.size(); ++tab) {
        const int logical = chosen[tab];
        // The search always finds a row, because ChoosePages takes its indexes from the same
        // table; the dereference of info below depends on that.
        const PageInfo* info = nullptr;
        for (const PageInfo& p : Pages())
            if (p.index == logical) info = &p;
        std::unique_ptr<CPropertyPage> page;
        // An empty factory is passed over, and one that returns null is caught below; both end
        // with the placeholder, so the tab numbers still match the chosen list.
        if (auto it = Factories().find(logical); it != Factories().end() && it->second)
            page = it->second(context);
        if (!page) page = MakeMissingPage(*info);
        // release() gives the page up to the sheet, and this function does not delete it
        // afterwards.
        sheet.AddPage(page.release());
        m_positions[static_cast<size_t>(logical)] = static_cast<int>(tab);
    }
    // Set after the loop, because the tab number refers to pages that must already be in the
    // sheet.
    sheet.SetActivePage(StartTab(index, toolSheet, chosen));

    const int result = sheet.DoModal();
    // The banner editor runs after the modal loop has ended, and just when a document is open and
    // an editor was set. The caller still gets the same result back.
    if (result == kEditBannerResult && context.document && BannerEditor()) BannerEditor()(context);
    return result;
}
