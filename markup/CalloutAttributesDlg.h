#pragma once

#include <memory>
#include <string>

#include <QPoint>
#include <QRect>

#include "platform/ui/Dialog.h"

class CArrowBlock;
class CEntity;
class CLayer;
class CPointListBlock;
class CTextBlock;
class QComboBox;
class QLineEdit;

// What the dialog needs of the page view that shows the callout while it is edited.
class ICalloutView {
public:
    virtual ~ICalloutView() = default;
    virtual void RepaintCallout(CEntity& entity) = 0;
    virtual void LayOutText(CTextBlock& text) = 0;
    // The text's font height for the view, in page units.
    virtual double TextFontHeight(CTextBlock& text) = 0;
    // The gap a cloud of the shape code (5, 6, 7) leaves around the text, in page units.
    virtual double CloudMargin(CEntity& entity, double quarterHeight, int shapeCode) = 0;
    virtual void UpdateBorder(CEntity& entity, bool cloud, int shapeCode) = 0;
    virtual void RebuildArrow(CArrowBlock& arrow, CPointListBlock& leader) = 0;
    virtual double OutputScale() = 0;
    virtual double ImageResolution() = 0;  // of the callout's page
    virtual double PageScale() = 0;
    virtual QRect ViewScreenRect() = 0;
};

// "Edit Callout Attributes": on a layer alone, the text, border and arrow that the layer's new callouts get
// (nothing is written before OK; a layer with a password is left as it is, and the user is told). Given a
// callout and its view, every change shows on the callout at once and Cancel puts it back as it was; given
// the layer as well, the new callout first takes the layer's look.
class CEditCalloutAttributesDlg : public CDialog {
public:
    static constexpr UINT IDD = 984;
    enum : int {
        kText = 1292,
        kHeight = 1101,
        kHeightSpin = 1003,
        kWidthEqualsHeight = 1295,
        kWidth = 1089,
        kWidthSpin = 1008,
        kSpacing = 1012,
        kSpacingSpin = 1013,
        kTextColor = 1262,
        kBackgroundOn = 1878,
        kBackColor = 1263,
        kBorder = 1469,
        kFont = 1468,
        kBold = 1044,
        kItalic = 1005,
        kUnderline = 1006,
        kHead = 1493,
        kLineWidth = 1711,
        kLineWidthSpin = 1733,
        kFilled = 1736,
        kArrowSize = 1712,
        kArrowSizeSpin = 1734,
        kTransparent = 1478,
        kArrowColor = 1884,
    };
    explicit CEditCalloutAttributesDlg(QWidget* parent = nullptr) : CDialog(IDD, parent) {}

    ~CEditCalloutAttributesDlg() override;

    CLayer* m_pLayer = nullptr;
    CEntity* m_pEntity = nullptr;
    CTextBlock* m_pText = nullptr;
    CPointListBlock* m_pLeader = nullptr;  // the arrow colour, fill and width, and the head outline
    CArrowBlock* m_pArrow = nullptr;       // the leader's points: the head at the first, the text at the last
    ICalloutView* m_pView = nullptr;
    QPoint m_anchorWindow;  // the text anchor in the view

    bool IsEditing() const { return m_pEntity && m_pText && m_pLeader && m_pArrow && m_pView; }
    std::string m_text;

    double m_height = 0.25, m_width = 0.25, m_spacing = 1.75;
    bool m_bWidthEqualsHeight = true, m_bBackground = true, m_bFilled = true, m_bTransparent = false;
    unsigned m_nTextColor = 0, m_nBackColor = 0xFFFFFF, m_nArrowColor = 255;
    int m_nBorder = 1, m_nHead = 7, m_nLineWidth = 0, m_nArrowSize = 300;
    std::string m_font = "Arial";

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Spin(int edit, double& value, int step);
    void TakeLayerLook();
    void ReadEntity();
    void PlaceTextAtLeaderEnd();
    void ApplyBorder();
    void ApplyText(bool place);
    void ApplyArrow();
    void ShowStyleButtons();
    std::unique_ptr<CEntity> m_original;
    bool m_bInitialized = false;
    bool m_bFilling = false;
};
