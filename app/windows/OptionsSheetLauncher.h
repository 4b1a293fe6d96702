#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/PropertySheet.h"

class CDocument;
class CView;
class CMainFrame;

// What the "Options" sheet is opened for: the moment (document, view, pages, page tree selection) decides
// which pages it gets, and the pages take the objects they edit from here.
struct COptionsContext {
    CMainFrame* frame = nullptr;
    CDocument* document = nullptr;         // the current document, null when none is open
    CView* firstView = nullptr;            // the document's first view
    CView* currentView = nullptr;          // the frame's current view
    bool hasPages = false;                 // the document's page count is not 0
    bool treeItemSelectedNotRoot = false;  // its page tree has a selected item that is not the root
    bool calibrationOpen = false;          // the view's calibration dialog is open
    int value = 0;  // the caller's third argument (1 from the page view's gray request)
};

// Builds and runs the "Options" property sheet on a page named by its logical index. Every settings page
// of the program is one of its pages; each page registers a factory under its index, and an index whose page
// is not there yet gets a page that says so.
class COptionsSheetLauncher {
public:
    static constexpr int kPageCount = 20;
    static constexpr int kPagePropertiesRequest = 1001;
    static constexpr int kEditBannerResult = 1462;
    static constexpr UINT IDD_OPTIONS_SHEET = 9000;

    struct PageInfo {
        int index;
        const char* className;
        const char* caption;
        bool toolSheet;
    };
    // Every page in tab order.
    static const std::vector<PageInfo>& Pages();

    using PageFactory = std::function<std::unique_ptr<CPropertyPage>(const COptionsContext&)>;
    // The options pages register here (a later registration for the same index replaces the earlier one).
    static void RegisterPage(int index, PageFactory factory);
    static void UnregisterPage(int index);
    // The program's own page for the index again, after a stand-in.
    static void RestoreBuiltInPage(int index);
    static bool IsPageAvailable(int index);

    // The logical indexes of the pages the sheet gets, in tab order.
    static std::vector<int> ChoosePages(int index, bool toolSheet, const COptionsContext& context);
    // The tab the sheet opens on for the request among the pages chosen.
    static int StartTab(int index, bool toolSheet, const std::vector<int>& pages);

    // What the frame does with the banner page's "Edit Banner Attributes" ending; the document fills it.
    static void SetBannerEditor(std::function<void(const COptionsContext&)> editor);

    // Runs the sheet. Returns its result, or 0 when it was not shown (the calibration dialog is open).
    int Show(int index, bool toolSheet, const COptionsContext& context);
    // Tab position of each logical index in the last sheet, -1 for pages not added.
    const std::array<int, kPageCount>& Positions() const { return m_positions; }

    // The page shown for an index whose page is not built yet.
    static std::unique_ptr<CPropertyPage> MakeMissingPage(const PageInfo& info);

private:
    std::array<int, kPageCount> m_positions{};
};
