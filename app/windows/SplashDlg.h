#pragma once

#include <QDialog>
#include <QPixmap>

class QLabel;

// The splash window of the start: the program's picture with its name and version, closed by its timer
// (at least the milliseconds given) or a left click.
class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "6.02";

    explicit CSplashDlg(int milliseconds, QWidget* parent = nullptr);

    QLabel* NameLabel() const { return m_pName; }
    QLabel* VersionLabel() const { return m_pVersion; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap m_picture;
    QLabel* m_pName = nullptr;
    QLabel* m_pVersion = nullptr;
};
