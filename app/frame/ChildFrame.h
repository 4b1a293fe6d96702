#pragma once

#include <QRect>

#include "platform/base/String.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/Types.h"

// A document window inside the main frame: one page view, titled after its document.
class CChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The template's maker of document windows.
    static CMDIChildWnd* Make(CMDIFrameWnd* mainFrame);

    // The title the window shows: the document's title, followed by ":n" when the document has more than
    // one window (n counts its windows in the order they were opened).
    CString GetFrameTitle() const;
    void OnUpdateFrameTitle() override;

    // "View"/"Placement": shown maximised when it says "MAXIMIZED" (in any letter case), otherwise shown
    // normal and kept within the area that the main frame's bars leave free.
    static bool IsMaximizedPlacement(const CString& placement);
    void ApplyPlacement(const CString& placement);
    // Where a normal window goes so that it stays within the free area (both in the area's coordinates):
    // a window that passes the area's right edge ends there, and then its bottom at the area's bottom when
    // that passes too; one that passes only the bottom ends there; one that fits stays as it is. A window
    // that starts beyond the area is brought to its top-left corner first.
    static CRect KeepWithin(const CRect& window, const CRect& area);
    void MDIRestore() override { ApplyPlacement("NORMAL"); }

    // The window's last normal place and size in the frame ("View": "Normal Left", "Normal Top",
    // "Normal Width", "Normal Height"): written when the window goes and when the program closes, and
    // taken by the next document window when it is first shown. Without one a new window takes two
    // thirds of the free area rather than the height of its title bar. A size below a usable window (a
    // minimised title bar, 120 x 28) is never saved, and one read is replaced by those two thirds.
    static constexpr int kUsableWidth = 200;
    static constexpr int kUsableHeight = 120;
    static bool IsUsableSize(QSize size);
    void SaveNormalGeometry() const;
    static QRect SavedNormalGeometry();
    QRect GetNormalGeometry() const { return m_normal; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void NoteNormalGeometry();

    bool m_bSettingTitle = false;
    bool m_bPlaced = false;
    QRect m_normal;  // empty until the window was shown normal
};
