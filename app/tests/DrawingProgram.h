#pragma once

// The program as start-up builds it: the drawing document class in its own document windows with the page
// view, the frame shown and serving the documents as their host.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "app/windows/InfoView.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageNode.h"
#include "view/TW2View1.h"

inline CDocTemplate* AddDrawingTemplate(CTarnwell2App& app, CMDIFrameWnd* frame) {
    CDocTemplate* t = app.AddDocTemplate(std::make_unique<CDocTemplate>(
        177, [] { return CTW2Doc1::CreateObject(); }, &CChildFrame::Make,
        [] { return CTW2View1::CreateObject(); }));
    t->SetMainFrame(frame);
    return t;
}

struct DrawingProgram : Program {
    std::unique_ptr<CFrameDocumentHost> host;

    DrawingProgram() : Program(AddDrawingTemplate) {
        host = std::make_unique<CFrameDocumentHost>(*frame);
        SetDocumentHost(host.get());
        frame->resize(1200, 900);
        frame->show();
        QCoreApplication::processEvents();
    }
    ~DrawingProgram() {
        app.CloseAllDocuments(true);
        DeleteClosed();
        if (GetDocumentHost() == host.get()) SetDocumentHost(nullptr);
    }
    CTW2Doc1* OpenDrawing(const CString& path) {
        auto* doc = dynamic_cast<CTW2Doc1*>(app.OpenDocumentFile(path));
        QCoreApplication::processEvents();
        return doc;
    }
    static CChildFrame* WindowOf(CDocument* doc) {
        return doc && doc->GetFirstView() ? dynamic_cast<CChildFrame*>(doc->GetFirstView()->GetParentFrame())
                                          : nullptr;
    }
    // Runs what was posted, then deletes the windows that closed.
    static void DeleteClosed() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

// Which half of the page the view shows black: -1 left, 1 right, 0 neither or both (test pages black on one
// side).
inline int BlackHalf(CTW2View1* view) {
    QCoreApplication::processEvents();
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int y = shot.height() / 2;
    auto dark = [](QRgb c) { return qRed(c) < 96 && qGreen(c) < 96 && qBlue(c) < 96; };
    const bool left = dark(shot.pixel(shot.width() * 35 / 100, y));
    const bool right = dark(shot.pixel(shot.width() * 65 / 100, y));
    return left == right ? 0 : left ? -1 : 1;
}

// The text of a cell of the information window's grid, empty where the cell is empty. In a namespace of
// its own so that tests with a cell helper of another kind keep theirs.
namespace info_grid {
inline std::string Cell(CInfoView* info, int row, int column) {
    QTableWidgetItem* item = info->GetGrid()->item(row, column);
    return item ? item->text().toStdString() : std::string();
}
}  // namespace info_grid

// The titles of a document's pages in order.
inline std::vector<std::string> Titles(const CDocumentModel& model) {
    std::vector<CPageNode*> pages;
    model.CollectPages(&pages, nullptr);
    std::vector<std::string> titles;
    for (CPageNode* p : pages) titles.push_back(p->GetTitle());
    return titles;
}
