#pragma once

#include <memory>

#include "model/document/Zoom.h"

class CCrunch;
class CFax;
class CFeb;
class CImageIO;
class CTiff;
class CTW2Doc1;

// The parts named for the predecessor's documents. They read and write no file: ".twd" documents
// reach the model through the line format alone, and the engine keeps no copy of their text.
class CTwd {
public:
    explicit CTwd(CTW2Doc1* doc) : m_pDoc(doc) {}
    ~CTwd() = default;
    CTW2Doc1* GetDocument() const { return m_pDoc; }

private:
    CTW2Doc1* m_pDoc;
};

class CTwdConfig {
public:
    explicit CTwdConfig(CTW2Doc1* doc) : m_pDoc(doc) {}
    ~CTwdConfig() = default;
    CTW2Doc1* GetDocument() const { return m_pDoc; }
    // The part has no calibration lines: always the end (-1), and the line is left as it is.
    int ReadCalibrationLine(char* line) const {
        static_cast<void>(line);
        return -1;
    }

private:
    CTW2Doc1* m_pDoc;
};

class CPlix {
public:
    explicit CPlix(CTW2Doc1* doc) : m_pDoc(doc) {}
    CTW2Doc1* GetDocument() const { return m_pDoc; }

private:
    CTW2Doc1* m_pDoc;
};

// The legacy display engine of a document: nine parts in a fixed order, each made with the document
// and freed with the engine.
class CDocEngine {
public:
    explicit CDocEngine(CTW2Doc1* doc);
    ~CDocEngine();
    CDocEngine(const CDocEngine&) = delete;
    CDocEngine& operator=(const CDocEngine&) = delete;

    CTwd* GetTwd() const { return m_pTwd.get(); }
    CTwdConfig* GetTwdConfig() const { return m_pConfig.get(); }
    CImageIO* GetImageIO() const { return m_pImageIO.get(); }
    CFax* GetFax() const { return m_pFax.get(); }
    CTiff* GetTiff() const { return m_pTiff.get(); }
    CPlix* GetPlix() const { return m_pPlix.get(); }
    CFeb* GetFeb() const { return m_pFeb.get(); }
    CZoom* GetZoom() const { return m_pZoom.get(); }
    CCrunch* GetCrunch() const { return m_pCrunch.get(); }

private:
    std::unique_ptr<CTwd> m_pTwd;
    std::unique_ptr<CTwdConfig> m_pConfig;
    std::unique_ptr<CImageIO> m_pImageIO;
    std::unique_ptr<CFax> m_pFax;
    std::unique_ptr<CTiff> m_pTiff;
    std::unique_ptr<CPlix> m_pPlix;
    std::unique_ptr<CFeb> m_pFeb;
    std::unique_ptr<CZoom> m_pZoom;
    std::unique_ptr<CCrunch> m_pCrunch;
};
