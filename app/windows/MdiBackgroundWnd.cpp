/*
 * Loads a bitmap at construction, converts it to a QImage and draws it over the viewport of the
 * frame's MDI area. Attach installs this object as an event filter on that viewport, and
 * eventFilter takes over a paint event when ShouldPaint agrees. The frame's two flags are read at
 * each paint, so a changed setting takes effect at the next repaint.
 */
#include "app/windows/MdiBackgroundWnd.h"

#include <QEvent>
#include <QMdiArea>
#include <QPainter>
#include <fstream>

#include "app/frame/MainFrame.h"
#include "platform/base/PlatformDirs.h"
#include "platform/base/Profile.h"
#include "platform/ui/UiService.h"

CMdiBackgroundWnd::CMdiBackgroundWnd() {
    LoadPicture(
        PicturePathFromSetting(GetProfileString("General Options", "Background Image File", "OEMLOGO.bmp")));
}

CMdiBackgroundWnd::~CMdiBackgroundWnd() = default;

CString CMdiBackgroundWnd::PicturePathFromSetting(const CString& value) {
    const std::string v = value.GetString();
    // A name without a drive or a root is the program folder's.
    if (v.find(':') != std::string::npos || (!v.empty() && v[0] == '/')) return value;
    return CPlatformDirs::ProgramFolder() + value;
}

bool CMdiBackgroundWnd::LoadPicture(const CString& path) {
    // Cleared first, so that a failed load leaves no picture instead of the previous one.
    m_bPictureLoaded = false;
    m_image = QImage();
    std::ifstream in(path.GetString(), std::ios::binary);
    if (!in) return false;
    if (!m_dib.ReadBitmapFile(in)) {
        AfxMessageBox(CString(m_dib.GetLastError()), MB_OK);
        return false;
    }
    m_image = ImageOfDib(m_dib);
    m_bPictureLoaded = !m_image.isNull();
    return m_bPictureLoaded;
}

QImage CMdiBackgroundWnd::ImageOfDib(const CDib& dib) {
    const int width = dib.GetWidth();
    const int height = std::abs(dib.GetHeight());
    const int bits = dib.GetBitCount();
    if (dib.IsEmpty() || !dib.GetBits() || width <= 0 || height == 0 || dib.GetCompression() != 0)
        return QImage();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return QImage();
    const std::vector<CDib::Rgb> table = dib.GetColorTable();
    const int rowBytes = dib.GetRowBytes();
    // Rejects pixel data shorter than the dimensions imply, since the loop below reads every row;
    // the product is taken in size_t to avoid int overflow.
    if (static_cast<size_t>(rowBytes) * static_cast<size_t>(height) > dib.GetImageSize()) return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    // A positive height means that rows are stored from the bottom up: with 10 rows, y = 0 reads
    // stored row 9.
    const bool bottomUp = dib.GetHeight() > 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = dib.GetBits() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits >= 24) {
                const uint8_t* p = row + x * (bits / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
                continue;
            }
            // Pixels are packed from the high bits down: at 4 bits, x = 2 reads byte 1 with shift
            // 4, and x = 3 the same byte with shift 0.
            const int perByte = 8 / bits;
            const int shift = 8 - bits * (x % perByte + 1);
            const size_t index = (row[x / perByte] >> shift) & ((1 << bits) - 1);
            const CDib::Rgb c = index < table.size() ? table[index] : CDib::Rgb{};
            out[x] = qRgb(c.red, c.green, c.blue);
        }
    }
    return image;
}

bool CMdiBackgroundWnd::ShouldPaint(bool flagNoDocument, bool flagDocuments) const {
    return m_bPictureLoaded &&
           ((m_bNoDocumentShown && flagNoDocument) || (!m_bNoDocumentShown && flagDocuments));
}

void CMdiBackgroundWnd::Attach(CMainFrame* frame) {
    // The previous viewport is released first, so the picture is no longer painted there; a null
    // frame only detaches.
    if (m_pArea && m_pArea->viewport()) m_pArea->viewport()->removeEventFilter(this);
    m_pFrame = frame;
    m_pArea = frame ? frame->MDIClient() : nullptr;
    if (m_pArea) m_pArea->viewport()->installEventFilter(this);
}

bool CMdiBackgroundWnd::eventFilter(QObject* watched, QEvent* event) {
    if (!m_pArea || watched != m_pArea->viewport()) return false;
    if (event->type() == QEvent::Resize) {
        m_pArea->viewport()->update();  // re-stretch to the new size
        return false;
    }
    if (event->type() != QEvent::Paint || !m_pFrame ||
        !ShouldPaint(m_pFrame->m_bBackgroundNoDocument, m_pFrame->m_bBackgroundDocuments))
        return false;
    // From here the event is consumed: returning true keeps the viewport's own painting from
    // covering the picture, while the false returns above leave the event to it.
    QPainter painter(m_pArea->viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(m_pArea->viewport()->rect(), m_image);
    return true;
}
