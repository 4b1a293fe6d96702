#pragma once

#include <memory>

#include "app/startup/Tarnwell2App.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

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
