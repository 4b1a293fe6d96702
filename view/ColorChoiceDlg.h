#pragma once

// The colour question of the bars' colour buttons: the desktop's colour chooser, opened with the current
// colour and all its controls shown. Run through the UI service, so a test answers it by its id.

#include <QColor>

#include "platform/ui/Dialog.h"

class QColorDialog;

class CColorChoiceDlg : public CDialog {
    Q_OBJECT
public:
    enum { IDD = 60001 };
    // COLORREF words: red in the low byte.
    explicit CColorChoiceDlg(int colour, QWidget* parent = nullptr);
    int GetColor() const { return m_nColor; }
    // As the user picks a colour in the chooser.
    void SetColor(int colour);

    static QColor ToQColor(int colour) {
        return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
    static int FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

protected:
    bool OnInitDialog() override;
    bool UpdateData(bool save) override;

private:
    int m_nColor = 0;
    QColorDialog* m_pChooser = nullptr;
};
