#pragma once

// A print device that keeps what a run did: every call in order as text, and each sheet as a picture, so
// that tests see both the job sequence and what was drawn.

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <functional>
#include <memory>

#include "printing/PrintDevice.h"

class CRecordingPrintDevice : public IPrintDevice {
public:
    // A sheet of the paper at a low resolution keeps the pictures small.
    explicit CRecordingPrintDevice(QSizeF paperInches = QSizeF(8.5, 11), int dpi = 20);

    QSizeF PaperInches() const override { return m_paper; }
    QRectF PrintableRect() const override {
        return QRectF(0, 0, m_paper.width() * m_dpi, m_paper.height() * m_dpi);
    }
    int DpiX() const override { return m_dpi; }
    int DpiY() const override { return m_dpi; }
    QString DeviceName() const override { return QStringLiteral("Recorder"); }
    QString PortName() const override { return QStringLiteral("memory"); }

    bool StartDoc(const QString& name, int copies) override;
    bool StartPage() override;
    QPainter* Painter() override { return m_pPainter.get(); }
    bool DrawStoredFax(const CStoredFaxImage& image, const QRectF& target) override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    QString LastError() const override { return m_error; }

    // "StartDoc <name> x<copies>", "StartPage", "Fax <w>x<h>", "EndPage", "EndDoc", "AbortDoc".
    QStringList calls;
    // The sheets of jobs that ended; an aborted job's sheets are dropped as the job is.
    std::vector<QImage> sheets;
    // Makes StartDoc fail with this reason (empty: it succeeds).
    QString refuseStart;
    // Called after each EndPage, before the next call (a test presses Cancel there).
    std::function<void(int sheet)> afterSheet;

private:
    QSizeF m_paper;
    int m_dpi;
    std::unique_ptr<QPainter> m_pPainter;
    QImage m_sheet;
    std::vector<QImage> m_jobSheets;
    QString m_error;
    int m_nSheets = 0;
};
