#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <memory>
#include <vector>

#include "app/frame/MainFrame.h"
#include "app/startup/Tarnwell2App.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

// A command of a menu bar popup ("&File", "&View") or of its submenus, as the user finds it there: each menu
// is updated as it opens.
inline QAction* MenuItem(CMainFrame& frame, const char* popup, UINT id) {
    QMenu* top = frame.FindPopup(popup);
    if (!top) return nullptr;
    emit top->aboutToShow();
    std::vector<QMenu*> menus{top};
    for (size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) {
                emit a->menu()->aboutToShow();
                menus.push_back(a->menu());
            } else if (a->data().toUInt() == id) {
                return a;
            }
        }
    return nullptr;
}

// A plain document and view, standing where the document class and the page view will be.
class CPlainDoc : public CDocument {};
class CPlainView : public CView {
public:
    void OnDraw(CDC*) override {}
};

// Registers a template of plain documents whose windows go into the given frame.
inline CDocTemplate* AddPlainTemplate(CTarnwell2App& app, CMDIFrameWnd* frame) {
    CDocTemplate* t = app.AddDocTemplate(std::make_unique<CDocTemplate>(
        177, [] { return std::make_unique<CPlainDoc>(); }, [](CMDIFrameWnd*) { return new CMDIChildWnd; },
        [] { return new CPlainView; }));
    t->SetMainFrame(frame);
    return t;
}

// One application with its frame and a template of plain documents, as the program has at start-up.
struct Program {
    CTarnwell2App app;
    std::unique_ptr<CMainFrame> frame;
    CDocTemplate* tmpl = nullptr;

    // addTemplate registers the document template whose windows go into the frame.
    explicit Program(CDocTemplate* (*addTemplate)(CTarnwell2App&, CMDIFrameWnd*) = AddPlainTemplate) {
        EXPECT_TRUE(CTarnwell2App::LoadResources());
        app.WriteStartupDefaults();
        frame = std::make_unique<CMainFrame>();
        app.m_pMainWnd = frame.get();
        EXPECT_TRUE(frame->Create());
        tmpl = addTemplate(app, frame.get());
    }
    CDocument* Open() {
        CDocument* doc = app.OpenDocumentFile("");
        frame->UpdateBarsOfDocument(doc);
        return doc;
    }
    void Close() {
        QCloseEvent event;
        QCoreApplication::sendEvent(frame.get(), &event);
    }
};
