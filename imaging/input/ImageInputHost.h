#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/storage/DisplayHost.h"

// What the page image input needs of its document beyond the display host: the last image error text,
// message boxes, the busy cursor, the PDF page services and the log. The document implements it; the
// defaults serve probes and tests. The PDF conversion and the secured-image reader are the document's;
// the defaults below convert with the "PDF Options" settings and refuse secured images.
class IImageInputHost : public IDisplayHost {
public:
    // The document's last image error text.
    virtual void SetLastImageError(const std::string& text) { m_lastImageError = text; }
    const std::string& LastImageError() const { return m_lastImageError; }

    // A message box with an OK button and this caption, owned by the main window.
    virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
    virtual void SetBusyCursor(bool /*busy*/) {}
    // The document's shown-page number becomes -1 after a failed load.
    virtual void ResetShownPage() {}
    // The page view's PDF-failure flag.
    virtual void SetPdfFailure(bool /*failed*/) {}
    // One line of the program's log file.
    virtual void WriteLog(const std::string& /*line*/) {}

    // The current page, for turning a converted colour PDF page to match it.
    virtual int CurrentPageImageBitsPerPixel() { return 0; }
    virtual int CurrentPageRotation() { return 0; }
    // Turns a converted page image file in place to match the page's rotation; 1 when it was turned.
    virtual int RotateImageFile(const std::string& /*path*/, int /*hundredthsOfDegree*/) { return 0; }

    // Converts one PDF page into its TIFF page image: 1 converted, -1 failed, -2 password protected, 0 or
    // less the PDF could not be opened.
    virtual int ConvertPdfPage(const std::string& pdfPath, int page, const std::string& imagePath);

    // Descrambles a secured page image (".zsd") into the TIFF bytes it holds; false when it cannot.
    virtual bool ReadSecuredImage(const std::string& path, std::vector<uint8_t>& tiff);

private:
    std::string m_lastImageError;
};
