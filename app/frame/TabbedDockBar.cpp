#include "app/frame/TabbedDockBar.h"

#include <QLayout>
#include <exception>

QWidget* CTabbedDockBar::CreatePaneView(const CRuntimeClass* paneClass, const CCreateContext* context) {
    CCreateContext own;
    if (!context) {
        own.newViewClass = paneClass;
        context = &own;
    }
    const CRuntimeClass* cls = context->newViewClass ? context->newViewClass : paneClass;
    if (!cls || !cls->create || !GetDockWidget()) return nullptr;
    try {
        QWidget* w = cls->create(GetDockWidget(), context->currentDoc);
        if (!w) return nullptr;
        w->show();
        return w;
    } catch (const std::exception&) {
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

void CTabbedDockBar::SetTabWindow(int index, QWidget* window) {
    Tab* tab = GetTab(index);
    if (!tab) return;
    QWidget* previous = tab->window;
    if (previous == window) return;
    if (previous) {
        previous->hide();
        if (tab->page->layout()) tab->page->layout()->removeWidget(previous);
    }
    if (previous && previous == m_pActiveView) m_pActiveView = window;
    PlaceWindow(*tab, window);
    if (!window) return;
    // The tab control shows and hides the holder of each tab; a window hidden by itself would stay hidden
    // when its tab is chosen later.
    window->setEnabled(true);
    window->show();
}
