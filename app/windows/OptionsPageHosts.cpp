/*
 * Connects the options pages to the running program: a page calls its host interface, and the host
 * writes to the view settings, the document, the main frame or the application object. A host
 * copies the context's pointers into CLiveTargets when it is made and looks its target up again on
 * later calls, so a missing target means that the step is skipped or a fallback value is returned.
 * Some methods take no values and read the profile instead, so the page has to store its settings
 * before calling them. Many setters just store a value, and the page asks for the repaint
 * separately. The Make functions at the end of each group hand the caller a host behind its
 * interface.
 */
#include "app/windows/OptionsPageHosts.h"

#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "app/windows/InfoView.h"
#include "app/windows/OptionsSheetLauncher.h"
#include "imaging/render/Repaint.h"
#include "model/document/TW2Doc1.h"
#include "options/OptionScreen.h"
#include "options/OptionsUserInfo.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/base/String.h"
#include "view/EntityDraw.h"
#include "view/TW2View1.h"

namespace {

// The pointers the sheet was given; a window closed while the sheet runs is not pushed into.
struct CLiveTargets {
    // The current view is preferred and the first view is used when there is no current one. The
    // choice is made before the cast, so a current view of another class leaves the view null and
    // does not fall back to the first view.
    explicit CLiveTargets(const COptionsContext& c)
        : frame(c.frame),
          doc(dynamic_cast<CTW2Doc1*>(c.document)),
          view(dynamic_cast<CTW2View1*>(c.currentView ? c.currentView : c.firstView)) {
        // A view that shows another document is dropped, so that one Apply can't change the
        // document of one window and the settings of another. Without a document the view is kept.
        if (view && doc && view->GetDocument() != doc) view = nullptr;
    }
    CMainFrame* Frame() const { return frame.data(); }
    CTW2Doc1* Doc() const { return doc; }
    CTW2View1* View() const { return view.data(); }

    // QPointer turns null by itself when the window is destroyed, which is why callers fetch the
    // pointer again on each call.
    QPointer<CMainFrame> frame;
    // Held as a plain pointer, which does not turn null by itself, so the document has to outlive
    // the host.
    CTW2Doc1* doc;
    QPointer<CTW2View1> view;
};

class CGeneralHost : public IGeneralOptionsHost {
public:
    explicit CGeneralHost(const COptionsContext& c) : m_t(c) {}
    bool HasDocument() const override { return m_t.Doc() != nullptr; }
    bool HasView() const override { return m_t.View() != nullptr; }
    // The size class is written both to the view and to its settings record so that the two agree;
    // update() then schedules a paint through Qt.
    void SetTrapRadius(int sizeClass) override {
        if (CTW2View1* v = m_t.View()) {
            v->SetTrapRadius(sizeClass);
            v->EditSettings().trapRadius = sizeClass;
            v->update();
        }
    }
    void RefreshToolCursor() override {
        // The cursor is applied again just while tool 16 is the current one; otherwise this would
        // put its cursor over that of another tool.
        if (CTW2Doc1* d = m_t.Doc(); d && d->GetCurrentTool() == 16) d->ApplyToolCursor(16);
    }
    void SetAllowDuplicatePageRefs(bool on) override {
        if (CTW2Doc1* d = m_t.Doc()) d->m_bDupPageRefs = on;
    }
    void SetEscToNavTool(bool on) override {
        if (CTW2View1* v = m_t.View()) v->EditSettings().escToNavTool = on ? 1 : 0;
    }
    void SetClickRename(bool on) override {
        if (CTarnwell2App* app = GetApp()) app->m_nClickRename = on ? 1 : 0;
    }
    bool IsReloadLastDocument() const override {
        CTarnwell2App* app = GetApp();
        return app && app->IsReloadLastDocument();
    }
    void SetReloadLastDocument(bool on) override {
        if (CTarnwell2App* app = GetApp()) app->SetReloadLastDocument(on);
    }
    void SetBackgroundImage(const std::string& file, int mode) override {
        CMainFrame* f = m_t.Frame();
        if (!f) return;
        // Mode 1 turns on both flags, mode 2 just the one for the frame without a document, and
        // other modes neither. The file is handed over in every mode, so the flags have to be set
        // by the mode and not by whether a file name is present.
        f->m_bBackgroundNoDocument = mode == 1 || mode == 2;
        f->m_bBackgroundDocuments = mode == 1;
        f->SetBackgroundImage(CString(file));
        f->update();
    }
    // Without a document both references keep what the caller put in them, so the caller has to
    // initialise them first.
    void GetDocumentColors(COLORREF& foreground, COLORREF& background) const override {
        if (CTW2Doc1* d = m_t.Doc()) {
            foreground = d->m_crDefaultForeground;
            background = d->m_crDefaultBackground;
        }
    }
    // Document and view are handled separately, so a view still gets its background when there is
    // no document. The foreground goes to the document alone.
    void SetDocumentColors(COLORREF foreground, COLORREF background) override {
        if (CTW2Doc1* d = m_t.Doc()) {
            d->m_crDefaultForeground = foreground;
            d->m_crDefaultBackground = background;
        }
        if (CTW2View1* v = m_t.View()) {
            v->EditSettings().backgroundColor = background;
            // Setting the ramp again drops the colour ramp cached with the old colours.
            if (CRepaint* r = v->GetRepaint()) r->SetRampMultiplier(v->Settings().grayRampFactor);
        }
    }
    // Stores the two values without repainting; the change shows after RepaintView or the next
    // paint.
    void SetMeasure(int colour, int width) override {
        if (CTW2View1* v = m_t.View()) {
            v->EditSettings().measureColor = colour;
            v->EditSettings().measureWidth = width;
        }
    }
    void SetSelectionColor(COLORREF colour) override {
        if (CTW2View1* v = m_t.View()) v->EditSettings().selectionColor = colour;
    }
    void ArmSaveReminder() override {
        if (CMainFrame* f = m_t.Frame()) f->ArmSaveReminder();
    }
    void SetHistoryLength(int pages) override {
        if (CTarnwell2App* app = GetApp()) app->m_nHistoryLength = pages;
    }
    void RepaintView() override {
        if (CTW2View1* v = m_t.View()) v->Repaint();
    }

private:
    CLiveTargets m_t;
};

class CScreenHost : public IScreenOptionsHost {
public:
    explicit CScreenHost(const COptionsContext& c) : m_t(c) {}
    bool HasDocument() const override { return m_t.Doc() != nullptr; }
    bool HasView() const override { return m_t.View() != nullptr; }
    // An unknown key, or a frame that is gone, counts as a hidden bar.
    bool IsBarVisible(const char* key) const override {
        CControlBar* bar = Bar(key);
        return bar && bar->IsVisible();
    }
    void ShowBar(const char* key, bool show) override {
        CMainFrame* f = m_t.Frame();
        // Both pointers are tested in the condition because Bar() returns null for an unknown key
        // even when the frame exists.
        if (CControlBar* bar = Bar(key); f && bar) f->ShowControlBar(bar, show);
    }
    bool InPreview() const override {
        CTW2View1* v = m_t.View();
        return v && v->GetDisplayMode() == 2;
    }
    void ShowPreviewBars() override {
        // The page bar and the status bar stay; the program has no bar of its own for previews yet.
        for (const COptionScreen::Bar& b : COptionScreen::kBars)
            ShowBar(b.key, !std::strcmp(b.key, "StatusBar") || !std::strcmp(b.key, "PageBar"));
    }
    void ReapplyToolbarVisibility() override {
        if (CMainFrame* f = m_t.Frame()) f->UpdateToolbarVisibility();
    }
    bool GetScrollBars() const override {
        CMainFrame* f = m_t.Frame();
        // Without a frame the answer is true, so scroll bars count as on by default.
        return !f || f->m_bScrollBars;
    }
    void SetScrollBars(bool on) override {
        if (CMainFrame* f = m_t.Frame()) f->m_bScrollBars = on;
        // The zoom is refreshed after the flag is stored, so that the view works with the new
        // scroll bar state.
        if (CTW2View1* v = m_t.View()) v->RefreshZoom();
    }
    // Reads the profile and not the page's controls, so the page has to write its settings there
    // first. The defaults given here apply to entries that were never stored.
    void TakeScreenSettings() override {
        if (CTW2View1* v = m_t.View()) {
            CViewSettings& s = v->EditSettings();
            s.mouseWheelZoom = GetProfileInt("Screen Options", "Mouse Wheel Zoom", 1) != 0;
            s.previewWatermark = GetProfileInt("General Options", "Preview Watermark", 1);
            s.globalZoomState = GetProfileInt("Screen Options", "Global Zoom State", 0);
            // The entry is text: "YES" in either case, or no entry at all, turns this on, and
            // other text turns it off.
            s.combinePageAndScroll =
                GetProfileString("Screen Options", "Combine Page and Scroll", "YES").CompareNoCase("YES") ==
                0;
        }
    }
    void RepaintView() override {
        if (CTW2View1* v = m_t.View()) v->Repaint();
    }
    void RefreshZoomRange() override {
        if (CTW2View1* v = m_t.View()) v->RefreshZoom();
    }
    // Asks about the frame window of the document's first view, which may differ from the view the
    // other methods push into. Each link in the chain may be null, and the answer is then false.
    bool IsViewMaximized() const override {
        CTW2Doc1* d = m_t.Doc();
        CView* first = d ? d->GetFirstView() : nullptr;
        CMDIChildWnd* child = first ? first->GetParentFrame() : nullptr;
        return child && child->IsZoomed();
    }
    BarPlace GetBarPlace(const char* key) const override {
        BarPlace place;
        CControlBar* bar = Bar(key);
        // A hidden or unknown bar returns the untouched default place, so callers have to look at
        // visible before using the edges.
        if (!bar || !bar->IsVisible()) return place;
        place.visible = true;
        const CRect r = bar->GetWindowRect();
        place.left = r.left, place.top = r.top, place.right = r.right, place.bottom = r.bottom;
        const DWORD side = bar->GetBarStyle();
        // Docked and extent are set just for a page bar at the left or right and an info bar at
        // the top or bottom. A page bar docked left from x 0 to 200 gets extent 200; the same bar
        // docked at the top, or floating, reports its edges but leaves docked and extent at their
        // defaults.
        if (!bar->IsFloating()) {
            if (!std::strcmp(key, "PageBar") && (side == CBRS_ALIGN_LEFT || side == CBRS_ALIGN_RIGHT)) {
                place.docked = true;
                // The extent is the size across the docking edge: the width for a bar at the side,
                // and the height for one at the top or bottom.
                place.extent = r.Width();
            } else if (!std::strcmp(key, "InfoBar") &&
                       (side == CBRS_ALIGN_TOP || side == CBRS_ALIGN_BOTTOM)) {
                place.docked = true;
                place.extent = r.Height();
            }
        }
        return place;
    }
    void RepaintFrame() override {
        if (CMainFrame* f = m_t.Frame()) f->update();
    }

private:
    // Translates a key of the screen page into the frame's bar. The comparison is exact, including
    // case, and several keys differ from the accessor's name: "Zoom" gives NavigationBar, "Modify"
    // gives SelectBar and "Annotation" gives TakeOffBar. A new bar needs a row here, or ShowBar
    // and GetBarPlace ignore its key.
    CControlBar* Bar(const char* key) const {
        CMainFrame* f = m_t.Frame();
        if (!f) return nullptr;
        // The table is built on every call and not kept static, because it holds addresses of bars
        // that belong to this particular frame.
        const struct {
            const char* key;
            CControlBar* bar;
        } bars[] = {{"File", &f->FileBar()},
                    {"View", &f->ViewBar()},
                    {"Zoom", &f->NavigationBar()},
                    {"Measure", &f->MeasureBar()},
                    {"Modify", &f->SelectBar()},
                    {"Hotspot", &f->HotspotBar()},
                    {"Annotation", &f->TakeOffBar()},
                    {"MarkUp", &f->MarkUpBar()},
                    {"PrintBar", &f->PrintBar()},
                    {"ScaleBar", &f->ScaleBar()},
                    {"Authentication", &f->AuthenticationBar()},
                    {"StatusBar", &f->GetStatusBarActive()},
                    {"PageBar", &f->PageBar()},
                    {"InfoBar", &f->InfoBar()}};
        // The keys are C strings, so they are compared by content; comparing the pointers would
        // fail for equal text stored at another address.
        for (const auto& b : bars)
            if (!std::strcmp(b.key, key)) return b.bar;
        return nullptr;
    }

    CLiveTargets m_t;
};

}  // namespace

std::unique_ptr<IGeneralOptionsHost> MakeGeneralOptionsHost(const COptionsContext& context) {
    return std::make_unique<CGeneralHost>(context);
}

std::unique_ptr<IScreenOptionsHost> MakeScreenOptionsHost(const COptionsContext& context) {
    return std::make_unique<CScreenHost>(context);
}

std::unique_ptr<COptionsUserInfo> MakeUserInfoPage() {
    // This page gets plain callbacks in place of a host. They capture nothing and reach the
    // application through GetApp() or a static call, so the page does not depend on an open view
    // or document.
    COptionsUserInfo::Services services;
    services.userInfo = [](CString& name, CString& initials, CString& discipline) {
        // Without an application object the three strings stay as the page passed them.
        if (CTarnwell2App* app = GetApp()) app->GetUserInfo(name, initials, discipline, true);
    };
    services.disciplineCode = [](const CString& d) { return CTarnwell2App::GetDisciplineCode(d); };
    services.disciplinesFile = (CPlatformDirs::ProgramFolder() + "Disciplines.txt").str();
    return std::make_unique<COptionsUserInfo>(std::move(services));
}

namespace {

class CMarkUpHost : public IMarkUpOptionsHost {
public:
    explicit CMarkUpHost(const COptionsContext& c) : m_t(c) {}
    bool HasView() const override { return m_t.View() != nullptr; }
    bool HasDocument() const override { return m_t.Doc() != nullptr; }
    // Returns 0 without a view or a screen, so a caller that divides by the width has to test it
    // first. Qt gives this geometry in device-independent pixels.
    int ViewDeviceWidth() const override {
        CTW2View1* v = m_t.View();
        return v && v->screen() ? v->screen()->geometry().width() : 0;
    }
    void RefreshTextToolCursor() override {
        // As with the tool cursor of the general page, the cursor is touched just while the tool
        // it belongs to, here 24, is current.
        if (CTW2Doc1* d = m_t.Doc(); d && d->GetCurrentTool() == 24) d->ApplyToolCursor(24);
    }
    void SetCloudFluffRadius(double radius) override {
        if (CTW2View1* v = m_t.View()) {
            v->EditSettings().cloudFluffRadius = radius;
            v->Repaint();
        }
    }
    int PackArrowStyle(int head, int shaft, int width, bool multiVertex, bool filled) const override {
        // The leading :: picks the global function; without it the name would resolve to this
        // method, which takes five arguments and not seven. The two flags are passed as 1 or 0 and
        // the last two arguments are fixed at 0.
        return ::PackArrowStyle(head, shaft, width, multiVertex ? 1 : 0, filled ? 1 : 0, 0, 0);
    }

private:
    CLiveTargets m_t;
};

}  // namespace

std::unique_ptr<IMarkUpOptionsHost> MakeMarkUpOptionsHost(const COptionsContext& context) {
    return std::make_unique<CMarkUpHost>(context);
}

namespace {

class CHotspotHost : public IHotspotOptionsHost {
public:
    explicit CHotspotHost(const COptionsContext& c) : m_t(c) {}
    bool HasView() const override { return m_t.View() != nullptr; }
    void SetShowTransparentHotspots(bool on) override {
        // The setting is stored before Repaint() so that the new picture already uses it.
        if (CTW2View1* v = m_t.View()) {
            v->EditSettings().showTransparentHotspots = on;
            v->Repaint();
        }
    }
    void RepaintView() override {
        if (CTW2View1* v = m_t.View()) v->Repaint();
    }

private:
    CLiveTargets m_t;
};

}  // namespace

std::unique_ptr<IHotspotOptionsHost> MakeHotspotOptionsHost(const COptionsContext& context) {
    return std::make_unique<CHotspotHost>(context);
}

namespace {

class CInfoHost : public IInfoOptionsHost {
public:
    // Remembers the first view besides the targets in m_t. With two windows on one document, m_t
    // may hold the current one while this host works on the first.
    explicit CInfoHost(const COptionsContext& c) : m_t(c) {
        // The information window lists for the document's first view.
        if (m_t.Doc()) m_first = dynamic_cast<CTW2View1*>(m_t.Doc()->GetFirstView());
    }
    bool HasView() const override { return View() != nullptr; }
    bool HasDocument() const override { return m_t.Doc() != nullptr; }
    void SetInfoColumnsResizable(bool on) override {
        // The document may have no information pane, or one of another class; the cast then gives
        // null and nothing happens.
        if (CTW2Doc1* d = m_t.Doc())
            if (auto* pane = dynamic_cast<CInfoView*>(d->GetInfoView())) pane->SetResizableColumns(on);
    }
    void RefreshInfoWindow() override {
        if (CTW2View1* v = View()) {
            CViewSettings& s = v->EditSettings();
            // The clamp keeps the stored value within 0 to 9 before it becomes part of a format
            // string. A stored 12 becomes 9, and a missing entry gives 5.
            s.precision = std::clamp(GetProfileInt("Info Window", "Precision", 5), 0, 9);
            // %% leaves one percent sign in the result, so precision 5 gives "%0.5lf". The format
            // is derived from the precision and has to be rebuilt whenever that changes.
            s.quantityFormat = CString(StringPrintf("%%0.%dlf", s.precision));
            // Both settings have to be in place before this call, since the list is refreshed from
            // the view's settings.
            v->UpdateInfoWindow();
            v->Repaint();
        }
    }
    bool GetQuickMagnifier() const override {
        CTW2View1* v = View();
        return v && v->IsMagnifierEnabled();
    }
    void SetQuickMagnifier(bool on) override {
        if (CTW2View1* v = View()) v->EditSettings().magnifierEnabled = on;
    }
    // Stores the two values for the view and does not switch the magnifier on; SetQuickMagnifier
    // does that.
    void SetMagnifier(double magnification, int windowSize) override {
        if (CTW2View1* v = View()) {
            v->EditSettings().magnification = magnification;
            v->EditSettings().magnifierWindowSize = windowSize;
        }
    }
    void SetCursorType(int type) override {
        if (CTW2View1* v = View()) v->EditSettings().cursorType = type;
    }

private:
    // The first view wins while it is open. Once it is closed its QPointer is null and the host
    // goes on with the view in m_t, which may be null too, so callers still test the result.
    CTW2View1* View() const { return m_first ? m_first.data() : m_t.View(); }
    CLiveTargets m_t;
    QPointer<CTW2View1> m_first;
};

}  // namespace

std::unique_ptr<IInfoOptionsHost> MakeInfoOptionsHost(const COptionsContext& context) {
    return std::make_unique<CInfoHost>(context);
}

namespace {

class CImageHost : public IImageOptionsHost {
public:
    // Takes the first view in the same way as the information host, and View() below falls back to
    // the target view.
    explicit CImageHost(const COptionsContext& c) : m_t(c) {
        if (m_t.Doc()) m_first = dynamic_cast<CTW2View1*>(m_t.Doc()->GetFirstView());
    }
    bool HasView() const override { return View() != nullptr; }
    void SetStatusText(const std::string& text) override {
        if (CMainFrame* f = m_t.Frame()) f->SetStatusText(CString(text), 0);
    }
    void SetScaleToGray(bool on) override {
        if (CTW2View1* v = View()) v->SetScaleToGray(on);
    }
    void SetSkew(int position) override {
        if (CTW2View1* v = View()) {
            // One slider position gives two values: position 15 stores a skew of 0.15 and a ramp
            // factor of 1.5. The divisors are floating point, since an integer division would lose
            // the fraction.
            v->EditSettings().screenSkew = position / 100.0;
            v->EditSettings().grayRampFactor = position / 10.0;
            // The factor is also given to the view's repaint object, so that the drawing side and
            // the stored setting hold the same number.
            if (CRepaint* r = v->GetRepaint()) r->SetRampMultiplier(position / 10.0);
        }
    }
    void SetDocumentColors(COLORREF foreground, COLORREF background) override {
        // The document takes both colours as its defaults, while the view's settings take the
        // background alone.
        if (CTW2Doc1* d = m_t.Doc()) {
            d->m_crDefaultForeground = foreground;
            d->m_crDefaultBackground = background;
        }
        if (CTW2View1* v = View()) v->EditSettings().backgroundColor = background;
    }
    void SetConversion(int choice) override {
        if (CTW2Doc1* d = m_t.Doc()) d->m_nImageConversion = choice;
    }
    void RepaintView() override {
        if (CTW2View1* v = View()) v->Repaint();
    }

private:
    CTW2View1* View() const { return m_first ? m_first.data() : m_t.View(); }
    CLiveTargets m_t;
    QPointer<CTW2View1> m_first;
};

}  // namespace

std::unique_ptr<IImageOptionsHost> MakeImageOptionsHost(const COptionsContext& context) {
    return std::make_unique<CImageHost>(context);
}

namespace {

class CTakeOffHost : public ITakeOffOptionsHost {
public:
    explicit CTakeOffHost(const COptionsContext& c) : m_t(c) {}
    bool HasView() const override { return m_t.View() != nullptr; }
    // With a view the attributes come from the view; without one they are read from the profile,
    // so the page can be filled in either case. The result is then copied field by field into the
    // interface's own type, and a new attribute has to be added to both the profile branch and the
    // copy.
    Attributes CurrentAttributes() override {
        Attributes a;
        CTW2View1::AnnotationAttributes r;
        if (CTW2View1* v = m_t.View()) {
            v->LoadAnnotationAttributes(r, true);
        } else {
            r.lineColor = GetProfileInt("Annotation", "Line Color", 0);
            r.fillColor = GetProfileInt("Annotation", "Fill Color", 0xDFFFFF);
            r.lineStyle = GetProfileInt("Annotation", "Line Style", 0);
            // The thickness is stored as text, and atof turns text that is no number into 0.
            r.thickness = std::atof(GetProfileString("Annotation", "Line Thickness", "0").c_str());
            r.fill = GetProfileString("Annotation", "Fill", "NO").CompareNoCase("YES") == 0;
        }
        a.lineColor = r.lineColor, a.fillColor = r.fillColor, a.lineStyle = r.lineStyle;
        a.thickness = r.thickness, a.fill = r.fill;
        return a;
    }
    // Asks for no view, so the settings are written even when no window is open.
    void SaveAnnotationSettings(const Attributes& a, int arrows, double arrowSize, int sides, double size,
                                bool horizontal) override {
        WriteAnnotationSettings(a.lineColor, a.fillColor, a.lineStyle, a.thickness, a.fill, arrows, arrowSize,
                                sides, size, horizontal);
    }
    // Copies the stored switches into the view's settings, so the page has to write the profile
    // first. Synchronize is on when its entry is missing, the other three are off. The caller can
    // pass false for repaint when it will redraw anyway.
    void TakeEditingSwitches(bool repaint) override {
        if (CTW2View1* v = m_t.View()) {
            CViewSettings& s = v->EditSettings();
            s.synchronize = GetProfileInt("Annotation", "Synchronize", 1) != 0;
            // Kept as the stored number, unlike its neighbours, which are reduced to true or
            // false.
            s.angleLock = GetProfileInt("Annotation", "Angle Lock", 0);
            s.rclickSelectTool = GetProfileInt("Annotation", "RClick Select Tool", 0) != 0;
            s.showSegmentLengths = GetProfileInt("Annotation", "Show Segment Lengths", 0) != 0;
            if (repaint) v->Repaint();
        }
    }
    bool GetShowSegmentLengths() const override {
        CTW2View1* v = m_t.View();
        // Reads the view's live setting and not the profile; without a view the answer is false.
        return v && v->Settings().showSegmentLengths;
    }
    void RefreshInfoWindow() override {
        if (CTW2View1* v = m_t.View()) v->UpdateInfoWindow();
    }

private:
    CLiveTargets m_t;
};

}  // namespace

std::unique_ptr<ITakeOffOptionsHost> MakeTakeOffOptionsHost(const COptionsContext& context) {
    return std::make_unique<CTakeOffHost>(context);
}
