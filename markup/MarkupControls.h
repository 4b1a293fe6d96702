#pragma once

// Small controls the markup dialogs share: the up-down spin beside a number, a colour swatch that opens the
// colour dialog, and the line style preview.

#include <QToolButton>
#include <QWidget>
#include <functional>

// Two arrows; each click reports a step: +1 up, -1 down.
class CSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButton(QWidget* parent = nullptr);
    QToolButton* Up() const { return m_pUp; }
    QToolButton* Down() const { return m_pDown; }
signals:
    void Stepped(int step);

private:
    QToolButton* m_pUp;
    QToolButton* m_pDown;
};

// A button filled with a colour word's colour (red in the low byte), with a sunken edge.
class CColorSwatch : public QToolButton {
    Q_OBJECT
public:
    explicit CColorSwatch(QWidget* parent = nullptr);
    void SetColor(unsigned word);
    unsigned GetColor() const { return m_nColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_nColor = 0;
};

// White with a black frame, and a sample of a line style: a straight pen for 0-4, scallops for the clouds.
class CLineStylePreview : public QWidget {
    Q_OBJECT
public:
    explicit CLineStylePreview(QWidget* parent = nullptr);
    void SetStyle(int style, bool framed = true);
    int GetStyle() const { return m_nStyle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nStyle = 0;
    bool m_bFramed = true;
};

// The name of a line style 0-7; empty for any other number.
const char* LineStyleName(int style);

// Asks for a colour, starting from the word's colour; false when cancelled.
bool ChooseColorWord(QWidget* parent, unsigned& word);
