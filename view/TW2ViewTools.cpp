// The tool commands that choose the editing and markup tools (and the file or picture some of them place),
// and the keys that change or leave a tool (Shift, Esc).
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>

#include "model/document/DocumentHost.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/ImageBlock.h"
#include "model/library/PageNode.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"
#include "view/EntityDraw.h"
#include "view/ExternalCoordinatesDlg.h"
#include "view/MeasurementText.h"
#include "view/TW2View1.h"

namespace {

bool OneOf(int v, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// The folder of the document's file, with its separator; empty for a document not saved yet.
std::string FolderOf(const CTW2Doc1* doc) {
    const std::string path = doc ? doc->GetPathName().str() : std::string();
    if (path.empty()) return {};
    return std::filesystem::path(path).parent_path().string() + "/";
}

}  // namespace

void CTW2View1::RegisterEditToolCommands() {
    auto tool = [this](UINT id, std::function<bool(CTW2Doc1&)> enabled, std::function<bool(int)> checked,
                       std::function<void(CTW2Doc1&)> run) {
        OnCommand(id, [this, run] {
            if (CTW2Doc1* doc = GetDocument()) run(*doc);
        });
        OnUpdateCommand(id, [this, enabled, checked](CCmdUI* ui) {
            CTW2Doc1* doc = GetDocument();
            ui->Enable(doc && enabled(*doc));
            ui->SetCheck(doc && checked(doc->GetCurrentTool()) ? 1 : 0);
        });
    };
    auto toolEnabled = [](int t) { return [t](CTW2Doc1& doc) { return bool(doc.IsToolEnabled(t)); }; };
    auto is = [](int t) { return [t](int c) { return c == t; }; };
    auto clearSelection = [this] {
        if (CPageViewData* data = CurrentData()) data->ClearSelection();
    };

    tool(
        32913,
        [](CTW2Doc1& doc) {
            return doc.IsToolEnabled(19) || doc.IsToolEnabled(29) || doc.GetCurrentTool() == 29;
        },
        [](int t) { return t == 19 || t == 29; },
        [this, clearSelection](CTW2Doc1& doc) {
            if (doc.GetCurrentTool() == 29) OnEditEscape();
            clearSelection();
            doc.ShowToolbarsForTool(19);
            update();
        });
    // Its key is the only way in, so it is enabled whenever a page is shown.
    tool(
        33992, [](CTW2Doc1& doc) { return bool(doc.IsCurrentPageShown()); }, is(32),
        [this](CTW2Doc1&) { CExternalCoordinatesDlg::Open(this); });
    tool(32810, toolEnabled(6), is(6), [this, clearSelection](CTW2Doc1& doc) {
        LoadTextSizeDefaults();
        if (doc.GetCurrentTool() != 24) MoveTextPlacementBox(m_mouse.last.x, m_mouse.last.y, false);
        doc.ShowToolbarsForTool(6);
        m_mouse.clickList.clear();
        clearSelection();
    });
    tool(33968, toolEnabled(30), is(30), [this, clearSelection](CTW2Doc1& doc) {
        doc.ShowToolbarsForTool(30);
        m_mouse.clickList.clear();
        clearSelection();
        LoadHotspotColor();
    });
    tool(33948, toolEnabled(28), is(28), [](CTW2Doc1& doc) { doc.ShowToolbarsForTool(28); });
    tool(34264, toolEnabled(46), is(46), [](CTW2Doc1& doc) { doc.ShowToolbarsForTool(46); });
    for (auto [id, t] : {std::pair<UINT, int>{34176, 38}, {34177, 39}, {34179, 40}, {34263, 45}}) {
        const int markup = t;
        tool(id, toolEnabled(markup), is(markup), [this, markup](CTW2Doc1& doc) {
            doc.ShowToolbarsForTool(markup);
            m_mouse.clickList.clear();
        });
    }
    tool(32825, toolEnabled(24), is(24), [this](CTW2Doc1& doc) {
        LoadTextSizeDefaults();
        MoveTextPlacementBox(m_mouse.last.x, m_mouse.last.y, false);
        doc.ShowToolbarsForTool(24);
        m_mouse.clickList.clear();
    });
    tool(34187, toolEnabled(41), is(41), [this](CTW2Doc1& doc) {
        CFileDialogRequest request;
        request.title = "Select File to Attach";
        request.filter = "All Files (*.*)|*.*||";
        request.initial = CString((FolderOf(&doc) + "*.*").c_str());
        CFileDialogState state;
        if (!CUiService::Instance().RunFileDialog(request, state) || state.fileName.IsEmpty()) return;
        SetAttachmentFile(state.fileName);
        doc.ShowToolbarsForTool(41);
    });
    // Seal Images places rather than stays: it is never shown checked.
    tool(
        34192, toolEnabled(44), [](int) { return false; }, [this](CTW2Doc1&) { SetUpSeal(); });
    tool(33994, toolEnabled(33), is(33), [this](CTW2Doc1& doc) {
        const CString file = CUiService::Instance().GetOpenFileName(
            "Select Overlay Image", "JPEG Images (*.jpg)|*.jpg|DSO Files (*.dso)|*.dso|All Files (*.*)|*.*||",
            CString((FolderOf(&doc) + "*.jpg").c_str()));
        if (!file.IsEmpty()) PrepareOverlayImage(file);
    });
    // A picture chosen for an overlay or seal that was never placed goes once another tool is chosen.
    OnUpdateCommand(33994, [this](CCmdUI* ui) {
        CTW2Doc1* doc = GetDocument();
        ui->Enable(doc && doc->IsToolEnabled(33));
        ui->SetCheck(doc && doc->GetCurrentTool() == 33 ? 1 : 0);
        if (m_mouse.pendingImage && !(doc && (doc->GetCurrentTool() == 33 || doc->GetCurrentTool() == 44))) {
            HideSealOutline();
            m_mouse.pendingImage.reset();
            m_mouse.sealChosen = false;
        }
    });
}

// ---------------------------------------------------------------------------------------------------------
// Keys that change or leave a tool

void CTW2View1::OnShiftState(bool pressed, bool repeat) {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    // The ellipse being drawn (its centre placed) is a circle while Shift is held.
    if (doc->GetCurrentTool() == 17 && m_mouse.clickList.size() == 1 && !repeat) {
        const Qt::KeyboardModifiers keys = pressed ? Qt::ShiftModifier : Qt::NoModifier;
        ShapeToolMouseMove(QGuiApplication::mouseButtons(), keys, m_mouse.last.x, m_mouse.last.y);
    }
    // Only the cursors that show Shift change; applying another again would only put the tool's prompt
    // over what the status bar says.
    if (OneOf(doc->GetCurrentTool(), {4, 10, 16, 17, 20, 23, 29}))
        doc->ApplyToolCursor(doc->GetCurrentTool());
}

void CTW2View1::EscapeDrawing() {
    CTW2Doc1* doc = GetDocument();
    if (!doc) return;
    const int tool = doc->GetCurrentTool();
    // A tool outside the drawing list can still have vertices in progress (polylines, arrows, callouts,
    // sketches): Esc takes those back rather than leaving the tool with a half-drawn shape.
    const bool inProgress = !doc->GetInProgressEntities().IsEmpty() || !m_mouse.clickList.empty();
    if (inProgress || OneOf(tool, {10, 11, 15, 16, 17, 18, 19, 20, 22, 23, 25, 26, 27, 29, 30, 33})) {
        OnEditEscape();
        return;
    }
    if (GetProfileInt("General Options", "Esc to Nav Tool", 0)) OnCmdMsg(32811, nullptr);
}
