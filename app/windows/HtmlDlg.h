#pragma once

#include <QRect>
#include <functional>

#include "platform/base/String.h"
#include "platform/ui/Dialog.h"

class CHtmlCtrl;

// A modeless window over the page view that shows a web page or an HTML file, with its own remembered
// placement and four placements of its context menu.
class CHtmlDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 920;
    enum { IDC_HTML_PLACE = 1732 };
    enum : UINT {
        ID_HTML_MINIMIZE = 34183,
        ID_HTML_RESTORE = 34184,
        ID_HTML_MAXIMIZED = 34185,
        ID_HTML_OPTIMIZED = 34186
    };
    enum class Placement { Maximized, Optimized, Minimize, Restore, Other };

    explicit CHtmlDlg(const CString& url, QWidget* parent = nullptr);
    ~CHtmlDlg() override;

    void SetAnchorWindow(QWidget* anchor) { m_pAnchor = anchor; }
    void OpenUrl(const CString& url);
    const CString& GetUrl() const { return m_strUrl; }
    CHtmlCtrl* GetHtmlCtrl() const { return m_pCtrl; }

    // Stores the window's rectangle under "Html Dlg" and closes the window; it deletes itself.
    void SavePositionAndDestroy();
    // The main frame forgets its pointer here.
    void SetOnDestroyed(std::function<void()> callback) { m_onDestroyed = std::move(callback); }

    // The first placement from the stored rectangle, kept on screen and at least 400 pixels each way.
    static QRect InitialRect(int top, int bottom, int left, int right);
    // Where a placement puts the window over the anchor view's rectangle (stored: the remembered one).
    static QRect PlacementRect(Placement placement, const QRect& anchor, const QRect& stored);

    void Place(Placement placement);
    void ShowContextMenu(const QPoint& globalPos);

protected:
    bool OnInitDialog() override;
    void OnCancel() override { SavePositionAndDestroy(); }
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QRect AnchorRect() const;
    void SizeControl(int width, int height);

    CHtmlCtrl* m_pCtrl = nullptr;
    CString m_strUrl;
    bool m_bInitialized = false;
    QWidget* m_pAnchor = nullptr;
    bool m_bDestroying = false;
    std::function<void()> m_onDestroyed;
};
