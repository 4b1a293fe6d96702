#pragma once

// The program as start-up builds it: the drawing document class in its own document windows with the page
// view, the frame shown and serving the documents as their host.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "app/frame/ChildFrame.h"
#include "app/frame/FrameDocumentHost.h"
#include "app/tests/AppTestSupport.h"
#include "model/document/DocumentHost.h"
#include "model/document/TW2Doc1.h"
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
