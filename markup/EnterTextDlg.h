#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QRect>

#include "model/library/TextBlock.h"
#include "model/library/Vector3.h"
#include "platform/ui/Dialog.h"

class CEntity;
class CLayer;

// What the text dialogs need of the view that shows the text while it is typed.
class CTextEntryHost {
public:
    virtual ~CTextEntryHost() = default;
    virtual CVector3 WindowToPage(int x, int y) = 0;
    virtual double OutputScale() = 0;
    // Lays the text out again with its border (shape code) and repaints where it was and where it is.
    virtual void ShowTextChange(CEntity* entity, int shape) = 0;
    // Stores the laid-out text's size in screen pixels as the default text box ("TextWidth", "TextHeight").
    virtual void SaveDefaultTextSize(int width, int height) = 0;
    // The view window's rectangle on the screen.
    virtual QRect ViewScreenRect() = 0;
    // After a new text's settings were saved: the text and labeled hotspot tools show their cursor again.
    virtual void ReapplyToolCursor() {}
};

// The text shown for editing: its macros expanded (the program joins the text macros; without them the
// text as stored).
using TextShownExpander = std::function<std::string(CEntity*, const std::string&)>;
TextShownExpander& ShownTextExpander();

// An angle typed in degrees, in tenths of a degree: one turn is added or taken away when it lies beyond a
// whole turn.
int TextAngleTenths(double degrees);
// A height typed while heights are relative to the screen: negative, and at most -1.
double ScreenRelativeHeight(double value, double outputScale);
// The height shown for a stored height (a negative one is relative to the screen).
double ShownTextHeight(double stored, double outputScale);
// A spin step on a size: at least 0.01.
double SteppedSize(double value, int step);
// The border list's index and the entity's shape code.
int ShapeForBorderIndex(int index, bool labeledHotspot);
int BorderIndexForShape(int shape);

// "Enter Text", the one-line form: a wide box, OK, Cancel and "More >>" (result 6).
class CEnterTextLineDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 723;
    enum : int { kText = 1292, kMore = 3 };
    static constexpr int kResultMore = 6;
    explicit CEnterTextLineDlg(QWidget* parent = nullptr);

    CPoint m_point{0, 0};
    CEntity* m_pEntity = nullptr;
    CTextBlock* m_pText = nullptr;
    CTextEntryHost* m_pHost = nullptr;
    CString m_strText;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowLive();
    bool m_bReady = false;
};

// "Enter Text", the full form: text, font, weight, slant, underline, justification, sizes, angle, colours
// and border, each shown on the page as it is changed. Result 7 is "Action" of a labeled hotspot.
class CEnterTextDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 724;
    enum : int {
        kText = 1292,
        kHeight = 1101,
        kWidthEqualsHeight = 1295,
        kWidth = 1089,
        kSpacing = 1012,
        kAngle = 1014,
        kRotate = 1046,
        kBold = 1044,
        kItalic = 1005,
        kUnderline = 1006,
        kLeft = 1045,
        kCentre = 1010,
        kRight = 1011,
        kFont = 1261,
        kForeground = 1262,
        kBackgroundColour = 1263,
        kBackground = 1878,
        kBorder = 1469,
        kThisObject = 1638,
        kAllOnPage = 1639,
        kSelectedPages = 1641,
        kAllPages = 1640,
        kLess = 1293,
        kOpenFirst = 1294,
        kSaveSettings = 1496,
    };
    static constexpr int kResultAction = 7;
    explicit CEnterTextDlg(QWidget* parent = nullptr);

    CEntity* m_pEntity = nullptr;
    CTextBlock* m_pText = nullptr;
    CLayer* m_pLayer = nullptr;        // layer use: its text attributes
    CLayer* m_pActiveLayer = nullptr;  // new use: the page's active layer, whose attributes may apply
    CTextEntryHost* m_pHost = nullptr;
    CPoint m_point{0, 0};
    CPoint m_stored{-1, -1};
    bool m_bReadOnly = false;
    bool m_bScreenRelative = false;
    bool m_bEdit = false;
    bool m_bLabeledHotspot = false;
    bool m_bOnPrinterExtents = false;
    bool m_bOpenFirst = true;
    bool m_bSaveSettings = false;
    int m_nApplyTo = 0;
    // Picks a colour starting at the one given; false when the user cancels. Tests answer it.
    std::function<bool(int& rgb)> m_chooseColor;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void Build();
    void Apply(const std::function<void(CTextBlock&)>& change);
    void OnHeightChanged();
    void OnAngleChanged();
    void OnBackgroundTicked();
    void OnBorderChosen();
    void SetAngleText(double degrees);
    void StepSize(int id, int step);
    int Shape() const;
    bool IsLayerUse() const { return !m_pText && m_pLayer; }

    bool m_bReady = false;
    double m_height = 0.25, m_width = 0.25, m_spacing = 1.5, m_angle = 0;
    int m_foreground = 0, m_backgroundRgb = 0xFFFFFF, m_justification = 1;
    // The look the text opened with, put back by Cancel in edit use.
    std::unique_ptr<CTextBlock> m_pOriginal;
    int m_originalShape = -1;
};
