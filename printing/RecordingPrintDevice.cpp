/*
 * Stands in for a printer by logging calls and painting sheets into images. Sheets gather in
 * m_jobSheets and move to the public list only at EndDoc, so AbortDoc can drop them. A painter
 * exists only between StartPage and EndPage.
 */
#include "printing/RecordingPrintDevice.h"

CRecordingPrintDevice::CRecordingPrintDevice(QSizeF paperInches, int dpi)
    : m_paper(paperInches), m_dpi(dpi) {}

bool CRecordingPrintDevice::StartDoc(const QString& name, int copies) {
    if (!refuseStart.isEmpty()) {
        m_error = refuseStart;
        calls << "StartDoc refused";
        return false;
    }
    calls << QString("StartDoc %1 x%2").arg(name).arg(copies);
    m_jobSheets.clear();
    return true;
}

bool CRecordingPrintDevice::StartPage() {
    calls << "StartPage";
    // Letter paper at the default 20 dpi gives an image of 170 by 220 pixels.
    m_sheet = QImage(PrintableRect().size().toSize(), QImage::Format_RGB32);
    m_sheet.fill(Qt::white);
    m_pPainter = std::make_unique<QPainter>(&m_sheet);
    return true;
}

bool CRecordingPrintDevice::DrawStoredFax(const CStoredFaxImage& image, const QRectF& target) {
    if (!m_pPainter) return false;
    calls << QString("Fax %1x%2").arg(image.width).arg(image.height);
    // The stored data is not decoded here: its place shows as grey.
    m_pPainter->fillRect(target, QColor(128, 128, 128));
    return true;
}

bool CRecordingPrintDevice::EndPage() {
    calls << "EndPage";
    // The painter must finish before its image is stored and before the next StartPage replaces
    // that image.
    if (m_pPainter) m_pPainter->end();
    m_pPainter.reset();
    m_jobSheets.push_back(m_sheet);
    // The count passed on is not reset by StartDoc, so it runs on across jobs.
    if (afterSheet) afterSheet(++m_nSheets);
    return true;
}

bool CRecordingPrintDevice::EndDoc() {
    calls << "EndDoc";
    for (QImage& s : m_jobSheets) sheets.push_back(s);
    m_jobSheets.clear();
    return true;
}

void CRecordingPrintDevice::AbortDoc() {
    calls << "AbortDoc";
    if (m_pPainter) m_pPainter->end();
    m_pPainter.reset();
    m_jobSheets.clear();
}
