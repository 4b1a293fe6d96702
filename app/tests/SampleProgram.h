#pragma once

// The program with its frame and the sample document open in a page view: the Document Explorer, the
// History pane and the view, with helpers that click the tree's rows as a user does.

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/DrawingProgram.h"
#include "foundation/ErrorCodes.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Entity.h"
#include "model/library/PageNode.h"
#include "model/library/PointListBlock.h"
#include "pages/TreeViewHistory.h"
#include "pages/TreeViewPages.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/TestAnswerer.h"
#include "tools/SampleDocument.h"
#include "view/TW2View1.h"

namespace {

// A document's pages as "title(children)" text in order, each title cut to five letters so that
// expectations stay short. In a namespace of their own: some tests keep an outline of another form.
namespace short_outline {

inline std::string Outline(const CPageNode* node) {
    std::string out;
    for (const auto& child : node->GetChildPages()) {
        if (!out.empty()) out += " ";
        out += child->GetTitle().substr(0, 5);
        if (child->GetChildCount()) out += "(" + Outline(child.get()) + ")";
    }
    return out;
}

// The outline of a saved document, read back from the file.
inline std::string SavedOutline(const std::string& path) {
    CDocumentModel model;
    if (model.Load(path.c_str(), "", 0) != ZV_OK) return "unreadable";
    return Outline(model.GetRoot());
}

}  // namespace short_outline

// Counting the strong red pixels of a grabbed view: the test markup is drawn in red.
namespace red_ink {

inline bool Red(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

inline int RedIn(CTW2View1* view, QRect area) {
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
            n += Red(shot.pixel(x, y));
    return n;
}


// The page point under a client point of the view.
inline CVector3 PageAt(CTW2View1* view, QPoint client) {
    const MapState st = view->GetMapState();
    return view->WindowToPage(client.x() + std::max(0, st.x_off), client.y() + std::max(0, st.y_off));
}

// A thick red line of the page's target layer between two client points, as drawn markup.
inline CEntity* RedLine(CTW2View1* view, QPoint a, QPoint b) {
    CTW2Doc1* doc = view->GetDocument();
    CEntity* e = doc->NewEntity(kLine, view->GetTargetLayer(doc->GetCurrentPage()));
    auto* list = static_cast<CPointListBlock*>(e->NewBlock(kPointListBlock));
    list->AddPoint(PageAt(view, a));
    list->AddPoint(PageAt(view, b));
    list->SetStrokeColor(0x0000FF);
    list->SetStrokeWidth(-6);
    view->update();
    return e;
}

}  // namespace red_ink

struct Answered {
    CTestAnswerer answerer;
    CScopedAnswerer scope{answerer};
};

struct SampleProgram : Answered, Program {
    CFrameDocumentHost host{*frame};
    CTW2Doc1* doc = nullptr;
    CTreeViewPages* tree = nullptr;
    CTreeViewHistory* history = nullptr;
    CTW2View1* view = nullptr;

    explicit SampleProgram(int dpi = 20) : Program(AddDrawingTemplate) {
        RegisterPageDataFactories();
        SetDocumentHost(&host);
        frame->resize(1100, 800);
        frame->show();
        QCoreApplication::processEvents();
        const std::filesystem::path path = zem::testing::TestEnvironment::Root() / "sample" / "Sample.zemFR";
        std::string error;
        EXPECT_TRUE(MakeSampleDocument(path.string(), {dpi}, error)) << error;
        doc = dynamic_cast<CTW2Doc1*>(app.OpenDocumentFile(path.string().c_str()));
        if (!doc) return;
        Settle();
        tree = dynamic_cast<CTreeViewPages*>(doc->GetPageTreeView());
        history = dynamic_cast<CTreeViewHistory*>(doc->GetHistoryView());
        view = dynamic_cast<CTW2View1*>(doc->GetFirstView());
    }
    ~SampleProgram() {
        if (doc) doc->MarkModified(false);
        Close();
        SetDocumentHost(nullptr);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    // The rows as the tree shows them, top to bottom.
    std::vector<QModelIndex> Rows() const {
        std::vector<QModelIndex> rows;
        QTreeView* control = tree->GetTreeControl();
        for (QModelIndex i = control->model()->index(0, 0, {}); i.isValid(); i = control->indexBelow(i))
            rows.push_back(i);
        return rows;
    }
    QModelIndex RowOf(const std::string& text) const {
        for (const QModelIndex& i : Rows())
            if (i.data().toString().toStdString().find(text) != std::string::npos) return i;
        return {};
    }
    QPoint CentreOf(const QModelIndex& i) const { return tree->GetTreeControl()->visualRect(i).center(); }
    void Click(const std::string& text, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mouseClick(tree->GetTreeControl()->viewport(), Qt::LeftButton, keys, CentreOf(RowOf(text)));
        Settle();
    }
    void DoubleClick(const std::string& text) {
        QTest::mouseDClick(tree->GetTreeControl()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           CentreOf(RowOf(text)));
        Settle();
    }
    // Right-clicks the row and chooses the command from the context menu the user sees (or its submenus), the
    // way the menu runs it: closed first, then the command. False when the menu has no enabled item of that
    // id.
    bool ChooseFromContextMenu(const std::string& row, int id) {
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* found = nullptr;
            std::function<void(QMenu*)> walk = [&](QMenu* m) {
                for (QAction* a : m->actions()) {
                    if (a->menu())
                        walk(a->menu());
                    else if (a->data().toInt() == id && a->isEnabled())
                        found = a;
                }
            };
            walk(menu);
            menu->close();
            if (found) {
                chosen = true;
                found->trigger();
            }
        });
        QWidget* viewport = tree->GetTreeControl()->viewport();
        const QPoint at = CentreOf(RowOf(row));
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        Settle();
        // The closed menu hands the keys back to the frame and the pane, as on a desktop.
        frame->activateWindow();
        tree->GetTreeControl()->setFocus();
        Settle();
        return chosen;
    }
    // A command of the View menu or its submenus as the user finds it there (the menu updated as it opens).
    QAction* ViewMenuItem(UINT id) const { return MenuItem(*frame, "&View", id); }
    std::string Current() const {
        return doc->GetCurrentPage() ? doc->GetCurrentPage()->GetTitle() : std::string("-");
    }
    // Whether the row shows the image list's icon, cut from the grabbed pane (rows not highlighted: the style
    // tints a highlighted row's icon). The icon sits at the row's left, after the check box when there is
    // one.
    bool ShowsIcon(const std::string& text, int icon) const {
        const QImage shot =
            tree->GetTreeControl()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect row = tree->GetTreeControl()->visualRect(RowOf(text));
        const QImage want = CTreeViewPages::IconPixmap(icon).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int x0 = row.left(); x0 < row.left() + 40; ++x0)
            for (int y0 = row.top(); y0 + want.height() <= std::min(row.bottom() + 2, shot.height()); ++y0) {
                bool same = true;
                for (int y = 0; y < want.height() && same; ++y)
                    for (int x = 0; x < want.width() && same; ++x) {
                        const QColor w = want.pixelColor(x, y);
                        same = w.alpha() == 0 || shot.pixelColor(x0 + x, y0 + y).rgb() == w.rgb();
                    }
                if (same) return true;
            }
        return false;
    }
    // Dark pixels of the row's text as the pane paints it.
    int InkOf(const std::string& text) {
        const QImage shot =
            tree->GetTreeControl()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect r = tree->GetTreeControl()->visualRect(RowOf(text)).adjusted(20, 0, 0, 0);
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right() && x < shot.width(); ++x)
                ink += qGray(shot.pixel(x, y)) < 128;
        return ink;
    }
};

}  // namespace
