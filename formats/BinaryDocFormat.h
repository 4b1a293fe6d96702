#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/DocFormat.h"
#include "model/library/Vector3.h"
#include "platform/base/String.h"

class CDigestRecord;
class CImageDigestPlan;
class CDigitalSignature;
class CEntity;
class CEntityBlock;
class CLayer;
class CPageImage;
class CPageNode;
class CSignatureList;

// A chunk tag: four characters in file order, compared as a little-endian u32.
constexpr std::uint32_t MakeTag(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// Tags that begin with "." carry a length; a "_" after it keeps the chunk out of the digests.
constexpr bool IsOptionalTag(std::uint32_t tag) {
    return (tag & 0xFF) == '.';
}
constexpr bool IsOutsideDigestTag(std::uint32_t tag) {
    return IsOptionalTag(tag) && ((tag >> 8) & 0xFF) == '_';
}

inline constexpr std::uint32_t BINARY_TEXT_MAX = DOC_MAX_TEXT;
inline constexpr int BINARY_MAX_DEPTH = DOC_MAX_DEPTH;  // folder levels a reader accepts

// The tagged binary document (".zemFR", ".zemTK", ".zemMU", ".zemFA", ".zemEV"; file types 1
// and 2): a short header, document chunks, one record per page and the signature section,
// scrambled from offset 10 by the method of the header code.
class CBinaryDocFormat : public CDocFormat {
public:
    CBinaryDocFormat(int headerCode, const char* key);

    void SetUp(int headerCode, const char* key) override;
    void Read(const char* path, CDocumentModel* model, int partSelector) override;
    void Write(const char* path, CDocumentModel* model) override;

    // Reads a document already in memory (after AttachBuffer or LoadWholeFile).
    void ReadLoaded(CDocumentModel* model);

    // Signature object files (".dso"): "ZXDSO", then scrambled with 2099 under the key text.
    void ReadSignatureObject(const char* path, const char* key, CString& name, CString& description,
                             std::vector<std::uint8_t>& image);
    void ReadSignatureObjectLoaded(CString& name, CString& description, std::vector<std::uint8_t>& image);
    struct SignatureObject {
        std::string identity;  // 8 bytes, passed over by readers
        CString name;
        CString company;
        CString address;
        std::vector<CString> information;  // one "OI" field each
        std::vector<std::uint8_t> image;
    };
    void WriteSignatureObject(const char* path, const SignatureObject& object);

    // The pieces of a document, in file order.
    void ReadPage(CDocumentModel* model);
    void WritePage(CPageNode* page, int depth);
    void ReadImageItem(CPageNode* page, bool notFirst);
    void WriteImageItem(const CPageImage* item);
    void ReadLayer(CPageNode* page, int position);
    void WriteLayer(CLayer* layer, int position, int itemPosition);
    void WriteForegroundLayer(const CPageImage* item);
    void ReadEntity(CLayer* layer);
    void WriteEntity(const CEntity* entity, int position);
    void ReadBlock(CEntity* entity);
    void WriteBlock(const CEntityBlock* block);
    void WriteSignatures(const CSignatureList& signatures);
    void WriteSignatureRecord(const CDigitalSignature& signature);
    void ReadSignatures(CDocumentModel* model);
    void ReadSignatureFields(CDigitalSignature& signature);

private:
    // Values through the keystream and the digests.
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    double ReadDouble();
    std::uint8_t ReadByte();
    std::string ReadText();       // as UTF-8, whichever encoding it was stored in
    std::string ReadTextBytes();  // the stored bytes as they are
    std::uint32_t ReadTag() {
        m_lastTagAt = Position();
        return m_lastTag = ReadU32();
    }
    CVector3 ReadPoint();
    void SkipChunkValue();         // a u32 length and that many bytes
    void SkipChunkValueOutside();  // the same, outside the digests
    std::uint32_t PeekTag();

    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteDouble(double v);
    void WriteByte(std::uint8_t v);
    void WriteText(const std::string& text);
    void WriteTag(std::uint32_t tag) { WriteU32(tag); }
    void WritePoint(const CVector3& p);
    void WriteOptU32(std::uint32_t tag, std::uint32_t v);
    void WriteOptDouble(std::uint32_t tag, double v);

    void ReadDocumentChunks(CDocumentModel* model);
    void WriteDocumentChunks(CDocumentModel* model);
    void ReadLayerAttribute(CLayer* layer, std::uint32_t tag, bool& handled);
    void WriteLayerAttributes(const CLayer* layer);
    void ReadPageHashRecords(CPageNode* page, const unsigned char* pageDigest, bool havePageDigest);
    void SealPage(CPageNode* page);
    bool DigestPageImage(const CPageNode* page, unsigned char* digest);
    void ReadRaw20(unsigned char* destination, std::uint32_t length);

    int m_headerCode = 0;
    std::string m_key;
    CDocumentModel* m_model = nullptr;
    // Where reading has got to, for saying where a damaged document breaks off.
    std::uint32_t m_lastTag = 0;
    std::size_t m_lastTagAt = 0;
    int m_pageBeingRead = 0;
    bool m_olderPageEnds = false;  // a page record ended at the next one's first chunk
    // The page image digests of the document being written, taken ahead on workers (null otherwise).
    CImageDigestPlan* m_imageDigests = nullptr;
};

// The stored digest of an unscrambled document written by earlier programs covered nothing; such
// a record compares as unknown, not as valid. Otherwise CDigestRecord::Compare.
int CompareStoredDigest(CDigestRecord& record, const unsigned char* computed);
