/*
 * Lets documents be tested without real windows, through a host, panes and a view that keep what
 * they are asked in public fields. DocumentTest installs the host and a message answerer before
 * each test and takes them out afterwards, and MakeDocument builds the small page tree the tests
 * work on. The document obtains its panes from the host, and those panes write to the host's log
 * when destroyed, so the host has to outlive them. Tests set the fields of the fakes to steer
 * their answers and read them to see what happened. The functions at the end collect entities from
 * a page and write a minimal TIFF file.
 */
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "platform/base/Profile.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"

// A page tree pane that keeps what the document asked of it.
class FakePageTree : public IPageTreePane {
public:
    // The log is borrowed, not owned, and is used once more in the destructor, so it must outlive
    // the pane.
    explicit FakePageTree(std::vector<std::string>* log) : m_log(log) {}
    ~FakePageTree() override { m_log->push_back("destroy tree"); }
    void SetEditable(bool e) override { editable = e; }
    // Returns the former state, which lets a caller turn drawing off and later restore what it
    // found.
    bool SetRedraw(bool on) override {
        bool was = redraw;
        redraw = on;
        return was;
    }
    void DeleteAllItems() override { items.clear(); }
    TreeItem InsertPageItem(CPageNode* page, TreeItem) override {
        items.push_back(page);
        // The handle is just the running count, 1 for the first page, so it is not null but must
        // not be followed as a pointer. Numbering starts again after DeleteAllItems.
        return reinterpret_cast<TreeItem>(items.size());
    }
    void SortPages(int mode) override { sorts.push_back(mode); }
    void ApplyAutoScroll() override {}
    int GetPageNumberMode() const override { return 0; }
    void SelectPageItem(CPageNode* page, int) override { selected = page; }
    void GoToNextPage() override {}
    void GoToPreviousPage() override {}
    void MakeCurrentAndVisible(CPageNode* page) override { current = page; }
    void DeselectAll() override { multi.clear(); }
    void AddToSelection(CPageNode* page) override { multi.push_back(page); }
    void ClearBold(CPageNode*) override {}
    void SetItemCheck(TreeItem, bool) override {}
    void Repaint() override {}
    bool GetShowAuthentication() const override { return showAuthentication; }
    void SetShowAuthentication(bool on) override { showAuthentication = on; }

    std::vector<std::string>* m_log;
    bool showAuthentication = false;
    bool editable = false;
    bool redraw = true;
    std::vector<CPageNode*> items;
    std::vector<int> sorts;
    std::vector<CPageNode*> multi;
    CPageNode* selected = nullptr;
    CPageNode* current = nullptr;
};

// Stands for the panes other than the page tree; it has no behaviour of its own, and its name
// serves only to tell the entries in the log apart.
class FakePane : public IDocumentPane {
public:
    FakePane(std::vector<std::string>* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    ~FakePane() override { m_log->push_back("destroy " + m_name); }
    std::vector<std::string>* m_log;
    std::string m_name;
};

class RecordingHost : public IDocumentHost {
public:
    // Keeps the latest text for each pane number; earlier texts are overwritten.
    void SetStatusText(const CString& text, int pane, int) override { status[pane] = text.str(); }
    void SetStatusTextFromResource(UINT id) override { statusResource = static_cast<int>(id); }
    bool IsBarVisible(DocBar bar) const override {
        // A bar that was never shown or set has no entry and counts as hidden. Looking it up with
        // find leaves the map unchanged, as a const method must.
        auto it = visible.find(bar);
        return it != visible.end() && it->second;
    }
    void ShowBar(DocBar bar, bool show) override {
        visible[bar] = show;
        // Counts each call, even one that leaves the visibility as it was.
        ++barChanges[bar];
    }
    void RefreshBar(DocBar) override {}
    void SetTabWindow(DocPane, IDocumentPane*) override {}
    void EnableDocumentBars() override {}
    std::unique_ptr<IDocumentPane> CreatePane(DocPane pane, CTW2Doc1*) override {
        // Indexed by the value of DocPane, so the names must stay in the order of that
        // enumeration; a new pane needs a name here as well.
        static const char* const names[] = {"tree", "layers", "history", "info", "magnifier"};
        if (pane == DocPane::PageTree) return std::make_unique<FakePageTree>(&log);
        return std::make_unique<FakePane>(&log, names[static_cast<int>(pane)]);
    }
    void EnableExternalCoordinateButtons(int mode) override { coordinateButtons = mode; }
    int GetExternalCoordinateMode() const override { return 1366; }
    int TogglePrintOrientation() override {
        // Alternates between 1 and 2; from the initial 1 the first call returns 2.
        orientation = orientation == 1 ? 2 : 1;
        ++orientationToggles;
        return orientation;
    }
    bool IsCtrlDown() const override { return ctrl; }
    bool IsShiftDown() const override { return shift; }
    bool IsAltDown() const override { return alt; }
    bool IsRightButtonDown() const override { return right; }
    void RemoveFirstRecentFile() override {}
    void AddToRecentFileList(const CString& path) override { recent.push_back(path.str()); }
    bool TakeSortAfterRebuild() override {
        // Reading the flag also clears it, so one request leads to one sort.
        bool was = sortAfterRebuild;
        sortAfterRebuild = false;
        return was;
    }
    bool GetPrinterResolution(int& horzRes, int& vertRes, int& dpiX, int& dpiY) override {
        // Without a printer the four outputs keep the caller's values, so only the returned flag
        // tells whether they were filled.
        if (!printerAvailable) return false;
        horzRes = printer[0];
        vertRes = printer[1];
        dpiX = printer[2];
        dpiY = printer[3];
        return true;
    }

    std::map<int, std::string> status;
    int statusResource = -1;
    std::map<DocBar, bool> visible;
    std::map<DocBar, int> barChanges;
    std::vector<std::string> log;
    std::vector<std::string> recent;
    int coordinateButtons = -1;
    int orientation = 1;
    int orientationToggles = 0;
    bool ctrl = false, shift = false, alt = false, right = false;
    bool sortAfterRebuild = false;
    bool printerAvailable = false;
    // At 600 dots per inch this is a printable area of 8 by about 10.67 inches.
    int printer[4] = {4800, 6400, 600, 600};  // printable pixels and dots per inch
};

// Answers hit tests from a list the test fills in and counts drawing requests instead of drawing.
class FakeView : public IDocumentView {
public:
    CView* GetWindow() override { return nullptr; }
    int GetDisplayMode() const override { return mode; }
    bool SetDisplayMode(int m) override {
        mode = m;
        return true;
    }
    void Repaint() override { ++repaints; }
    void UpdateInfoWindow() override { ++infoUpdates; }
    void ShowPage(CPageNode* page) override { shown = page; }
    void DrawEntity(CEntity*, int) override { ++drawn; }
    void RedrawEntities() override {}
    void InvalidateRect(const CRect& rect) override { invalidated = rect; }
    // The point is ignored and the block pointer is left unset; the answer depends only on whether
    // the test put the entity into hits. The three other hit tests use the same list.
    bool HitTestEntity(CEntity* e, CPoint, CEntityBlock**) override { return Hits(e); }
    bool HitTestEntityInRect(CEntity* e, const CRect&) override { return Hits(e); }
    bool HitTestHotspotEntity(CEntity* e, CPoint) override { return Hits(e); }
    int HitTestEntityForEdit(CEntity* e, CPoint, int* part) override {
        *part = 1;
        // The part is written as 1 even on a miss, so callers have to go by the return value: 2
        // for a hit, 0 for none.
        return Hits(e) ? 2 : 0;
    }
    CRect GetEntityWindowBounds(CEntity*) override { return CRect(10, 10, 20, 20); }
    // Window and image coordinates are the same here, so a test can use one set of numbers for
    // both.
    CPoint WindowToImage(CPoint p) override { return p; }
    int GetInProgressEntityType() const override { return 0; }
    bool CalibrateFromLine(CEntity*) override { return false; }
    // Whatever the arc, the points (0,0) and (1,1) are appended; points already in the list stay.
    void ArcToPolyline(const CEntity&, CPointListBlock& points) override {
        points.AddPoint({0, 0, 0});
        points.AddPoint({1, 1, 0});
    }
    void JoinPointLists(CPointListBlock& target, const CPointListBlock& part) override {
        // Appends each point in order and does not merge equal ones, so an end point shared by
        // both lists appears twice.
        for (int i = 0; i < part.GetPointCount(); ++i) target.AddPoint(part.GetPoint(i));
    }
    bool Hits(CEntity* e) const { return std::find(hits.begin(), hits.end(), e) != hits.end(); }
    std::vector<CEntity*> hits;
    CRect invalidated;
    void ClearLiveReadout() override { ++readoutClears; }
    void CloseNoteWindow(CEntity*) override {}
    void ClearMeasurementStarted() override {}
    void FinishPendingEntity() override { ++finished; }
    bool IsEditingInPlace() const override { return editing; }
    CEntity* GetEditedEntity() const override { return edited; }
    void EndInPlaceEdit(int next) override {
        // Only the editing flag is dropped; edited keeps its entity, so a test can still see which
        // one was being edited.
        editing = false;
        endedTowards.push_back(next);
    }
    void EditEntityAt(CEntity* e, int, int) override {
        editing = true;
        edited = e;
    }
    void DrawHandle(const CVector3&) override { ++handles; }
    CEntity* GetRememberedEntity() const override { return remembered; }
    void ForgetRememberedEntity() override { remembered = nullptr; }
    bool IsPageLargerThanWindow() const override { return larger; }
    bool GetPrintAreaFlag() const override { return false; }
    bool HasSealChosen() const override { return true; }
    void SetUpSeal() override {}
    void ApplyCursor(UINT id) override { cursor = id; }
    void RestoreCursor() override {}

    int mode = 1;
    int repaints = 0, infoUpdates = 0, drawn = 0, readoutClears = 0, finished = 0, handles = 0;
    bool editing = false;
    bool larger = false;
    CEntity* edited = nullptr;
    CEntity* remembered = nullptr;
    CPageNode* shown = nullptr;
    std::vector<int> endedTowards;
    UINT cursor = 0;
};

// Every test: the page data factories registered, a recording host and a message answerer installed.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPageDataFactories();
        SetDocumentHost(&host);
        CUiService::Instance().InstallAnswerer(&answerer);
    }
    // The host and the answerer are members of the fixture, so the global pointers to them are
    // cleared before the fixture is destroyed.
    void TearDown() override {
        CUiService::Instance().InstallAnswerer(nullptr);
        SetDocumentHost(nullptr);
        SetPageDataFactory(nullptr);
        SetPageImageDataFactory(nullptr);
    }

    // A document with `pages` pages under the root, each with a user layer at item 3.
    std::unique_ptr<CTW2Doc1> MakeDocument(int pages) {
        auto doc = std::make_unique<CTW2Doc1>();
        CDocumentModel* model = doc->GetDocumentModel();
        CPageNode* root = model->CreateRoot();
        for (int i = 0; i < pages; ++i) {
            // Null on each pass; the order comes from kInsertLastChild, which puts each page after
            // the ones before it.
            CPageNode* position = nullptr;
            CPageNode* page =
                root->InsertNewPage(position, kPageKind, "Page " + std::to_string(i + 1), kInsertLastChild);
            page->AddLayer("Markup", true, 0);
        }
        // Building the tree is not to count as a change, so a test that finds the document
        // modified knows that its own calls did it.
        doc->MarkModified(false);
        return doc;
    }
    // Counts from 1: Page(doc, 1) is the page named "Page 1".
    static CPageNode* Page(CTW2Doc1& doc, int n) { return doc.GetDocumentModel()->GetPageByIndex(n); }
    // Relies on the layer that MakeDocument adds being at item 3; putting items in front of it
    // would make this return something else.
    static CLayer* UserLayer(CPageNode* page) { return page->GetLayerAt(3); }

    RecordingHost host;
    CTestAnswerer answerer;
};

// Every entity of one type on a page, layer by layer.
inline std::vector<CEntity*> EntitiesOfType(CPageNode* page, int type) {
    // Items that are not layers fail the cast and are skipped. The pointers are borrowed from the
    // layers and last only as long as the entities stay there.
    std::vector<CEntity*> found;
    for (const auto& item : page->GetItems())
        if (auto* layer = dynamic_cast<CLayer*>(item.get()))
            for (const auto& e : layer->GetEntities())
                if (e->GetType() == type) found.push_back(e.get());
    return found;
}

// Low byte first, as the "II" mark in the TIFF header demands: 0x1234 is appended as 34 12. Bits
// above the sixteenth are dropped.
inline void PutU16(std::string& s, unsigned v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// The low half goes first, so 0x00012345 becomes 45 23 01 00.
inline void PutU32(std::string& s, unsigned v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

// An uncompressed white one-bit TIFF of the size and resolution.
inline std::string WriteTiff(const std::string& name, int width, int height, int dpi) {
    // Rows are padded to whole bytes: a width of 10 gives 17 / 8 = 2 bytes.
    const unsigned rowBytes = unsigned(width + 7) / 8;
    const unsigned dataBytes = rowBytes * unsigned(height);
    // Must equal the number of entry calls below, because the offsets that follow are computed
    // from it.
    const unsigned entries = 12;
    // Header, entry count, twelve entries of 12 bytes and the link to the next directory: 8 + 2 +
    // 144 + 4 = 158. The two resolution values take 8 bytes each, so the pixels start at 174.
    const unsigned rationals = 8 + 2 + entries * 12 + 4;
    const unsigned data = rationals + 16;
    std::string s = "II";
    PutU16(s, 42);
    PutU32(s, 8);
    PutU16(s, entries);
    // Each entry takes 12 bytes and holds a single value. Type 3 is a 16-bit number, which fills
    // the first half of the value field and is padded with zeros; other types use all four bytes.
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        PutU16(s, tag);
        PutU16(s, type);
        PutU32(s, 1);
        if (type == 3) {
            PutU16(s, value);
            PutU16(s, 0);
        } else {
            PutU32(s, value);
        }
    };
    // TIFF requires the entries in ascending order of tag, so a new one has to be put in its place
    // and counted in entries.
    entry(256, 4, unsigned(width));
    entry(257, 4, unsigned(height));
    entry(258, 3, 1);
    entry(259, 3, 1);
    // Photometric value 0 means that zero is white, which is why the zero bytes appended at the
    // end give a white page.
    entry(262, 3, 0);
    entry(273, 4, data);
    entry(277, 3, 1);
    // Rows per strip equals the height, so the whole image is one strip and one offset and one
    // byte count are enough.
    entry(278, 4, unsigned(height));
    entry(279, 4, dataBytes);
    // A rational does not fit into the entry, so the entry holds its offset: 158 for the
    // horizontal and 166 for the vertical resolution.
    entry(282, 5, rationals);
    entry(283, 5, rationals + 8);
    entry(296, 3, 2);
    // A zero link marks this as the last directory, so the file has one page.
    PutU32(s, 0);
    // Writes dpi / 1 twice, exactly at the two offsets given above; nothing may be inserted before
    // it without moving them.
    for (int i = 0; i < 2; ++i) {
        PutU32(s, unsigned(dpi));
        PutU32(s, 1);
    }
    s.append(dataBytes, '\0');
    return zem::testing::WriteFile(zem::testing::TestEnvironment::TempFolder() / name, s).string();
}
