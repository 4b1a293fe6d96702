#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include "imaging/decoders/Dib.h"
#include "platform/base/String.h"

class CMainFrame;
class QMdiArea;

// Paints the picture named in the options, stretched over the whole area behind the document windows, when
// the frame's settings ask for it at that moment (no document open, or behind documents).
class CMdiBackgroundWnd : public QObject {
public:
    // Loads the picture of "General Options"/"Background Image File" ("OEMLOGO.bmp" in the program folder).
    CMdiBackgroundWnd();
    ~CMdiBackgroundWnd() override;

    // Paints into this frame's document area from now on.
    void Attach(CMainFrame* frame);
    // Reads a Windows bitmap file; a missing file quietly leaves no picture, a broken one says "Read error".
    bool LoadPicture(const CString& path);
    bool IsPictureLoaded() const { return m_bPictureLoaded; }
    const QImage& GetImage() const { return m_image; }
    static CString PicturePathFromSetting(const CString& value);

    void SetNoDocumentShown() { m_bNoDocumentShown = true; }
    void ClearNoDocumentShown() { m_bNoDocumentShown = false; }
    bool IsNoDocumentShown() const { return m_bNoDocumentShown; }
    // Whether the picture is painted now, with the frame's two flags.
    bool ShouldPaint(bool flagNoDocument, bool flagDocuments) const;

    // The picture as an image Qt can paint, rows top-down.
    static QImage ImageOfDib(const CDib& dib);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDib m_dib;
    QImage m_image;
    bool m_bPictureLoaded = false;
    bool m_bNoDocumentShown = false;
    QPointer<QMdiArea> m_pArea;
    CMainFrame* m_pFrame = nullptr;
};
