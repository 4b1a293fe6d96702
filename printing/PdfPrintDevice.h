#pragma once

// The program's own PDF output. Each job is one file: the chosen name, then numbered ones beside it
// ("plan.pdf", "plan_2.pdf" ...), never over an existing file. A job is written into a temporary file of
// the target folder and only an ended job is given its name; an aborted one leaves nothing. Markup and
// banners are drawn with Qt's PDF painter as vectors and text; a 1-bit page image stored as CCITT data is
// placed as stored (see PdfFaxImages.h).

#include <QPageLayout>
#include <map>
#include <memory>

#include "printing/PrintDevice.h"

class QPdfWriter;
class QPainter;
class QImage;

struct CPrintPaper {
    QPageSize size = QPageSize(QPageSize::Letter);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int dpi = 300;
    // The part of the paper the printer cannot print on, on each side, in inches.
    double marginX = 0, marginY = 0;
};

class CPdfPrintDevice : public IPrintDevice {
public:
    // The file a first job is written to; later jobs are numbered beside it.
    CPdfPrintDevice(const CPrintPaper& paper, const QString& file);
    ~CPdfPrintDevice() override;

    QSizeF PaperInches() const override;
    QRectF PrintableRect() const override;
    int DpiX() const override { return m_paper.dpi; }
    int DpiY() const override { return m_paper.dpi; }
    QString DeviceName() const override { return QStringLiteral("PDF file"); }
    QString PortName() const override { return m_file; }

    bool StartDoc(const QString& name, int copies) override;
    bool StartPage() override;
    QPainter* Painter() override { return m_pPainter.get(); }
    bool DrawStoredFax(const CStoredFaxImage& image, const QRectF& target) override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    QString LastError() const override { return m_error; }

    // The files the ended jobs were written to, in order.
    const std::vector<QString>& WrittenFiles() const { return m_written; }

protected:
    // What an ended job's finished file goes on to; the PDF device keeps it where it was written.
    virtual bool Deliver(const QString& file, const QString& jobName, int copies);
    void SetError(const QString& error) { m_error = error; }

private:
    QString NextFreeName() const;
    void Drop();

    CPrintPaper m_paper;
    QString m_file;
    QString m_temporary;
    QString m_jobName;
    int m_copies = 1;
    std::unique_ptr<QPdfWriter> m_pWriter;
    std::unique_ptr<QPainter> m_pPainter;
    int m_nSheets = 0;
    bool m_bInSheet = false;
    QString m_error;
    std::vector<QString> m_written;
    // The stand-in pictures drawn in place of stored strips (by their height) and the images they stand
    // for, kept for the job; a sheet drawn again (copies) uses the same stand-ins.
    struct Marker;
    std::vector<std::unique_ptr<Marker>> m_markers;
};

// A printer of the desktop: the job is written as PDF and handed to lp with an argument vector, never
// through a shell.
class CLpPrintDevice : public CPdfPrintDevice {
public:
    CLpPrintDevice(const CPrintPaper& paper, const QString& printer, const QString& temporaryFile);
    QString DeviceName() const override { return m_printer; }
    QString PortName() const override { return QStringLiteral("lp"); }
    bool TakesCopies() const override { return true; }

    // Prints a file of another program (an external document's) as it is: one argument to lp.
    static bool PrintFile(const QString& printer, const QString& file, QString& error);

protected:
    bool Deliver(const QString& file, const QString& jobName, int copies) override;

private:
    QString m_printer;
};
