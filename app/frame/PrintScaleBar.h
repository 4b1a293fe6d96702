#pragma once

// The print scale box of the toolbar "Print": the factor by which the current page is printed, typed or
// picked, and the actions that fit or scale the current page, all pages or the selected pages.

#include <QFont>
#include <functional>

#include "platform/ui/ControlBar.h"

class CMainFrame;
class CTW2Doc1;
class QComboBox;

class CPrintScaleBar {
public:
    // Entries of the box's list, in order.
    enum Entry { kFitVisible, kFullScale, kHalfScale, kFitAll, kFitSelected, kApplyAll, kApplySelected };

    bool CreateControls(CMainFrame& frame, CToolBar& bar, const QFont& font);

    // Shows a print scale text; an empty one shows the "Print Scale" prompt. The caret stays where it was.
    void SetScaleText(const CString& text);
    CString GetScaleText() const;
    // The box's text as typed: the current page's print scale when it is a number above 0.
    void OnScaleEditChange();
    // A choice of the box's list.
    void OnScaleSelChange(int entry);

    // Applies a print scale (0: fit to the printer) to every page or to the selected pages. "Document
    // operations at the edges" fills it; while it is empty the bar says that it is not available yet.
    using ApplyToAllPages = std::function<void(CTW2Doc1&, double printScale, bool selectedOnly)>;
    static ApplyToAllPages& ApplyPrintScaleToAllPages();

    QComboBox* GetBox() const { return m_pBox; }

private:
    CTW2Doc1* CurrentDocument() const;

    CMainFrame* m_pFrame = nullptr;
    QComboBox* m_pBox = nullptr;
    CString m_strTyped;        // the text as it stood before a choice of the list replaced it
    bool m_bUpdating = false;  // the bar rewrites the box itself
};
