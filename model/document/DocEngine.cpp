#include "model/document/DocEngine.h"

#include <new>

#include "imaging/decoders/Fax.h"
#include "imaging/decoders/Tiff.h"
#include "imaging/input/ImageIO.h"
#include "imaging/render/Decimation.h"
#include "imaging/storage/Feb.h"
#include "model/document/TW2Doc1.h"

namespace {
template <class T, class... Args>
std::unique_ptr<T> MakePart(Args&&... args) {
    return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}
}  // namespace

// The readers need their buffer store and the image input as storage, so those come first; a part
// that cannot be allocated stays absent.
CDocEngine::CDocEngine(CTW2Doc1* doc) {
    m_pFeb = MakePart<CFeb>(doc);
    m_pImageIO = MakePart<CImageIO>(doc, m_pFeb.get());
    m_pCrunch = MakePart<CCrunch>(m_pImageIO.get());
    m_pZoom = MakePart<CZoom>(doc);
    m_pPlix = MakePart<CPlix>(doc);
    m_pTiff = MakePart<CTiff>(doc, m_pImageIO.get());
    m_pFax = MakePart<CFax>(doc, m_pImageIO.get());
    m_pConfig = MakePart<CTwdConfig>(doc);
    m_pTwd = MakePart<CTwd>(doc);
}

CDocEngine::~CDocEngine() {
    m_pConfig.reset();
    m_pTwd.reset();
    m_pImageIO.reset();  // before the buffer store it frees its buffers into
    m_pFax.reset();
    m_pTiff.reset();
    m_pPlix.reset();
    m_pFeb.reset();
    m_pZoom.reset();
    m_pCrunch.reset();
}
