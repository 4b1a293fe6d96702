#pragma once

#include <memory>

#include "model/document/Zoom.h"

class CCrunch;
class CFax;
class CFeb;
class CImageIO;
class CTiff;
class CTW2Doc1;

// Engine parts whose readers have not been written yet: each keeps its document, as every part does.
class CTwd {
public:
    explicit CTwd(CTW2Doc1* doc) : m_pDoc(doc) {}
    CTW2Doc1* GetDocument() const { return m_pDoc; }

private:
    CTW2Doc1* m_pDoc;
};

class CTwdConfigBlock {
public:
    explicit CTwdConfigBlock(CTW2Doc1* doc) : m_pDoc(doc) {}
    CTW2Doc1* GetDocument() const { return m_pDoc; }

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
    CTwdConfigBlock* GetTwdConfigBlock() const { return m_pConfig.get(); }
    CImageIO* GetImageIO() const { return m_pImageIO.get(); }
    CFax* GetFax() const { return m_pFax.get(); }
    CTiff* GetTiff() const { return m_pTiff.get(); }
    CPlix* GetPlix() const { return m_pPlix.get(); }
    CFeb* GetFeb() const { return m_pFeb.get(); }
    CZoom* GetZoom() const { return m_pZoom.get(); }
    CCrunch* GetCrunch() const { return m_pCrunch.get(); }

private:
    std::unique_ptr<CTwd> m_pTwd;
    std::unique_ptr<CTwdConfigBlock> m_pConfig;
    std::unique_ptr<CImageIO> m_pImageIO;
    std::unique_ptr<CFax> m_pFax;
    std::unique_ptr<CTiff> m_pTiff;
    std::unique_ptr<CPlix> m_pPlix;
    std::unique_ptr<CFeb> m_pFeb;
    std::unique_ptr<CZoom> m_pZoom;
    std::unique_ptr<CCrunch> m_pCrunch;
};
