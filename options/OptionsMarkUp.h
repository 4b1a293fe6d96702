/*
 * Declares the property page that edits the markup tool defaults, its control ids and the values
 * held while it is open. The page takes its host by unique_ptr and keeps it for its own lifetime.
 * Edits gather in plain members, which the two colour accessors read directly, and OnApply is the
 * commit step that OnOK also goes through.
 */
#pragma once

// The "MarkUp" page of the tool sheet: the defaults of the markup tools (highlighter, arrow, text, cloud,
// note) and the sections of the markup report.

#include <memory>

#include "options/OptionsHosts.h"
#include "platform/ui/PropertySheet.h"

class QComboBox;
class QSlider;
class CArrowPreview;

class COptionsMarkUp : public CPropertyPage {
    Q_OBJECT
public:
    enum { IDD = 913 };
    // The ids follow no order: kLeft, kCentre and kRight are 1045, 1010 and 1011, so a choice
    // cannot be turned into an id by adding an offset.
    enum Control {
        kLeft = 1045,
        kCentre = 1010,
        kRight = 1011,
        kCalloutBorder = 1469,
        kFluff = 1713,
        kFluffSpin = 1738,
        kCloudLabel = 1880,
        kCloudSpin = 1882,
        kTextForeground = 1358,
        kTextBackground = 1263,
        kHasBackground = 1878,
        kHeight = 1101,
        kHeightSpin = 1003,
        kWidthIsHeight = 1295,
        kWidth = 1089,
        kWidthSpin = 1008,
        kSpacing = 1012,
        kSpacingSpin = 1013,
        kFont = 1468,
        kHead = 1493,
        kShaft = 1494,
        kLineWidth = 1711,
        kLineWidthSpin = 1733,
        kFilled = 1736,
        kMultiVertex = 1737,
        kArrowPreview = 1735,
        kTransparent = 1478,
        kArrowSize = 1712,
        kArrowSizeSpin = 1734,
        kHighlightCustom = 1495,
        kHighlightSize = 1704,
        kHighlightSlider = 1492,
        kNoteFontSize = 1467,
        kNoteFlag = 1359,
        kReportNotes = 1598,
        kReportText = 1292,
        kReportSummary = 1600,
    };
    struct Preset {
        int id;
        unsigned colour;
    };
    // The bound is fixed here so that includers can loop over it; a definition with fewer than
    // nine entries would leave zeroed presets at the end.
    static const Preset kHighlightPresets[9];

    explicit COptionsMarkUp(std::unique_ptr<IMarkUpOptionsHost> host);
    ~COptionsMarkUp() override;

    bool OnApply() override;
    // The result of OnApply is dropped, so a refusal there cannot be reported through OK.
    void OnOK() override { OnApply(); }

    unsigned ArrowColor() const { return m_nArrowColor; }
    unsigned HighlightColor() const { return m_nHighlightColor; }

protected:
    bool OnInitDialog() override;

private:
    void SetJustification(int value);
    void StepReal(int edit, int step, double low, double high);
    void OnHeadMoved();
    void OnShaftMoved();
    void OnMultiVertex();
    void OnReportSwitch(int id);
    void ShowCloud();
    void RefreshArrow();

    std::unique_ptr<IMarkUpOptionsHost> m_pHost;
    CArrowPreview* m_pArrow = nullptr;
    QSlider* m_pHead = nullptr;
    QSlider* m_pShaft = nullptr;
    QSlider* m_pHighlight = nullptr;
    int m_nJustification = 1;
    int m_nCloudSize = 1;
    unsigned m_nArrowColor = 255;
    // The top byte is in use (0x08 here, 0x40 in the text background), so masking to 24 bits would
    // lose part of the value.
    unsigned m_nHighlightColor = 0x0866FFFF;
    unsigned m_nTextBackground = 0x40FFFFFF;
    int m_nStoredHighlightSize = -200;
    bool m_bHighlightSizeTouched = false;
    bool m_bReady = false;
};
