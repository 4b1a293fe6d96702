#pragma once

#include <QColor>

#include "platform/ui/Dialog.h"

class QColorDialog;

// The colour dialog of the markup tools, fully opened: the colour words it takes and gives hold red in the
// low byte; flag bits above the colour are the caller's.
class CColorChooserDlg : public CDialog {
public:
    static constexpr UINT IDD = 65010;
    explicit CColorChooserDlg(unsigned colorWord, QWidget* parent = nullptr);

    unsigned GetColor() const { return m_nColor; }
    QColorDialog* GetChooser() const { return m_pChooser; }
    // As the user picks a colour in the chooser.
    void SetColor(unsigned colorWord);

    static QColor ToQColor(unsigned colorWord) {
        return QColor(int(colorWord & 0xFF), int(colorWord >> 8 & 0xFF), int(colorWord >> 16 & 0xFF));
    }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    unsigned m_nColor;
    QColorDialog* m_pChooser = nullptr;
};
