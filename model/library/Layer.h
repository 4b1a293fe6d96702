#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/library/Entity.h"
#include "model/library/PageItem.h"
#include "model/library/SignatureSeam.h"

class CDigestRecord;
class CSha1;

// Layer attribute ids: 0-6 flags, 7-15 and 22-27 integers, 16-19 doubles, 20 font name, 21 password.
enum LayerAttribute : int {
    kAttrSaveAttributes = 0,
    kAttrUseLayerAttributes = 1,
    kAttrSymbolAutoSize = 2,
    kAttrUnderForeground = 3,
    kAttrFill = 4,
    kAttrDrawLines = 5,
    kAttrWidthEqualsHeight = 6,
    kAttrFillColor = 7,
    kAttrLineColor = 8,
    kAttrTextColor = 9,
    kAttrTextBackground = 10,
    kAttrSymbolColor = 11,
    kAttrLineStyle = 12,
    kAttrLineWidth = 13,
    kAttrJustification = 14,
    kAttrSymbol = 15,
    kAttrTextHeight = 16,
    kAttrTextWidth = 17,
    kAttrLineSpacing = 18,
    kAttrSymbolSize = 19,
    kAttrFontName = 20,
    kAttrPassword = 21,
    kAttrHighlightColor = 22,
    kAttrHighlightSize = 23,
    kAttrArrowType = 24,
    kAttrArrowColor = 25,
    kAttrArrowSize = 26,
    kAttrNoteColor = 27,
};

// A layer of a page: its markup entities in drawing order, the defaults new entities take, and an
// optional signature over its content.
class CLayer : public CPageItem {
public:
    // A new layer's highlight size; the writer of the tagged format leaves out only 20 and -20.
    static constexpr int kDefaultHighlightSize = -200;

    CLayer(std::string name, bool visible, int flags);
    CLayer(const CLayer& other);  // starts empty, then Assign
    CLayer& operator=(const CLayer&) = delete;
    ~CLayer() override;

    std::unique_ptr<CPageItem> Clone() const override;
    void Assign(const CLayer& source);

    CEntity* NewEntity(int type);
    CEntity* AddEntity(std::unique_ptr<CEntity> entity);
    // Takes the entity out (the others keep their order) and hands it over; null when it is not here.
    std::unique_ptr<CEntity> RemoveEntity(CEntity* entity);
    void DeleteAllEntities();

    int GetEntityCount() const { return static_cast<int>(m_entities.size()); }
    CEntity* GetEntity(int i) const;
    const std::vector<std::unique_ptr<CEntity>>& GetEntities() const { return m_entities; }
    bool HoldsEntity(const CEntity* entity) const;
    // position is the caller's cursor; each returns null at the end.
    CEntity* GetFirstEntity(int& position) const;
    CEntity* GetNextEntity(int& position) const;
    CEntity* GetLastEntity(int& position) const;
    CEntity* GetPrevEntity(int& position) const;

    CEntity* FindEntityOfType(int type, int n) const;
    CEntity* FindNoteBySummary(const std::string& text) const;
    void CollectNoteReplies(const CEntity* note, std::vector<CEntity*>& list) const;
    int GetMaxNoteNumber() const;

    void MoveEntities(double dx, double dy, double dz);
    void RotateEntities(double c, double s, double a3 = 0, double a4 = 0, double a5 = 0, double a6 = 0);
    void ScaleEntities(double sx, double sy, double sz, double cx, double cy, double cz);
    void DivideEntitiesBy(double divisor);

    void SetFlagAttribute(int id, bool value);
    bool GetFlagAttribute(int id) const;
    void SetColorAttribute(int id, int value);
    int GetColorAttribute(int id) const;
    void SetStyleAttribute(int id, int value);
    int GetStyleAttribute(int id) const;
    void SetSizeAttribute(int id, double value);
    double GetSizeAttribute(int id) const;
    void SetTextAttribute(int id, const std::string& value);
    std::string GetTextAttribute(int id) const;
    bool HasPassword() const;

    bool MakeNameUnique();
    int GetIndexInPage() const;
    void RelinkActionTargets(const CLayer& sourceLayer);

    // The layer's signature (made from a signature field record); null when it has none.
    CDigitalSignature* CreateSignature(const CSignatureFields& fields);
    CDigitalSignature* GetSignature() const { return m_signature.get(); }
    void DeleteSignature() { m_signature.reset(); }

    // Content digest: name, attributes 0-20 without the password, then the entities.
    void ComputeDigest(unsigned char digest[20]) const;
    int UpdateSignatureDigest(CDigestRecord* record = nullptr);
    int ComputeDigest(CDigestRecord* record) { return UpdateSignatureDigest(record); }
    int CheckSignatureDigest() const;
    int CompareContent(const CLayer& other) const;

private:
    static bool IsColorId(int id);
    static bool IsStyleId(int id);
    void CopySignatureFrom(const CLayer& source);

    // The attributes 7-27. Most layers of a large document (every page's hotspots and printer extents)
    // never leave the defaults, so a layer holds its own only once one is set: about 200 bytes a layer.
    struct Attributes;
    const Attributes& Attr() const;
    Attributes& OwnAttr();

    std::vector<std::unique_ptr<CEntity>> m_entities;
    std::unique_ptr<CDigitalSignature, SignatureDeleter> m_signature;
    bool m_flag[7] = {true, true, true, false, false, true, true};  // attributes 0-6
    std::unique_ptr<Attributes> m_attr;                             // null: the defaults
};
