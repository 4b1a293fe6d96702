#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/DocFormat.h"

class CActionBlock;
class CArcBlock;
class CEntity;
class CLayer;
class CPageImage;
class CPageNode;
class CPointListBlock;
class CTextBlock;

// Settings that name the host of the document type declaration written by the directory assembly.
inline constexpr const char* ZEMML_SECTION = "ZEMML Documents";
inline constexpr const char* ZEMML_DTD_HOST_KEY = "DTD Host";
inline constexpr const char* ZEMML_DEFAULT_DTD_HOST = "www.zembrix.com";
inline constexpr const char* ZEMML_DTD_PATH = "/tech_support/ZEMML/zemml.dtd";

// What the last ZEMML write of this thread left out, one text per entity naming its page.
const std::vector<std::string>& LastZemmlWriteWarnings();

// The XML document format (".xml", root element "ZEMML"), file type 6. Reading walks the file with a small
// tokenizer of its own, one tag at a time; writing puts one line per element out with tab indentation.
// What one writes, the other reads back to the same model, so that writing again gives the same bytes.
class CZemmlFormat : public CDocFormat {
public:
    CZemmlFormat();
    ~CZemmlFormat() override;

    void SetUp(int headerCode, const char* key) override;
    void Read(const char* path, CDocumentModel* model, int partSelector) override;
    void Write(const char* path, CDocumentModel* model) override;

    // The same on a text in memory, and the whole file as Write stores it.
    void ReadContent(std::string content, CDocumentModel* model);
    std::string Format(CDocumentModel* model);

    // What the last write left out, one text per entity, naming its page.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

    // Value forms of the format.
    static std::string EscapeText(std::string_view text);
    static std::string DecodeEntities(std::string_view text);
    static std::string FormatDouble(double value);
    static std::string FormatColor(int word);
    static std::string FormatUnsigned(std::uint32_t value);

    // One tag as the tokenizer returns it; attribute values are raw (references not yet replaced).
    struct Tag {
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> attributes;
        bool empty = false;
        std::string_view Get(std::string_view attribute) const;
        bool Has(std::string_view attribute) const;
    };

private:
    // Reading.
    void LoadFile(const char* path);
    void NextElement(Tag& tag, const char* expected = nullptr);
    void ExpectElement(const char* name);
    void ReadDocument();
    void ReadPage(const Tag& tag);
    void ReadImage(const Tag& tag, CPageNode* page);
    void ReadLayer(const Tag& tag, CPageNode* page);
    void ReadHotspot(const Tag& tag, CPageNode* page, CLayer* layer);
    void ReadEntity(const Tag& tag, int type, CLayer* layer);
    void ReadEntityPolygon(const Tag& tag, CEntity* entity);
    void ReadHotspotPolygon(const Tag& tag, CEntity* entity);
    void ReadCoords(const Tag& tag, CPointListBlock& block);
    void ReadArc(const Tag& tag, CEntity* entity);
    void ReadText(const Tag& tag, CEntity* entity);
    void ReadRect(const Tag& tag, CEntity* entity);
    void ReadCircle(const Tag& tag, CEntity* entity);
    void ReadAction(const Tag& tag, CEntity* entity);
    void ReadJump(const Tag& tag, CActionBlock& action, int type);
    void ReadZoom(const Tag& tag, CActionBlock& action);
    void ReadProgramCommand(const Tag& tag, CActionBlock& action);
    void EndOf(const Tag& tag, const char* endName);
    void SetPageImage(CPageNode* page, const std::string& src);
    void FinishIds();

    // Writing.
    void WriteDocument(std::string& out);
    void WritePage(std::string& out, CPageNode* page, int depth);
    void WriteHotspot(std::string& out, const CEntity& entity);
    void WriteLayer(std::string& out, const CLayer& layer);
    void WriteEntity(std::string& out, const CEntity& entity);
    void WritePolygon(std::string& out, const CPointListBlock& block, bool hotspot, bool close);
    void WriteArrowPolygon(std::string& out, const CPointListBlock& block);
    void WriteCoords(std::string& out, const CPointListBlock& block, bool hotspot, bool close);
    void WriteArc(std::string& out, const CArcBlock& block);
    void WriteText(std::string& out, const CTextBlock& block, bool hotspot);
    void WriteAction(std::string& out, const CActionBlock& action);
    void Warn(const CEntity& entity, const char* why);
    void PrepareIds();

    // Says where and why a read failed, in line and column of the content (CurrentDocReadFailure).
    void NoteFailure(ZV_ERR code);

    std::string m_content;
    std::size_t m_position = 0;
    std::size_t m_elementAt = 0;  // where the element being read begins
    CDocumentModel* m_model = nullptr;
    std::vector<CPageNode*> m_pagesWithoutId;
    std::vector<CActionBlock*> m_actions;
    std::vector<CPageNode*> m_pageList;  // document order, for jumps by page number
    const CPageNode* m_writingPage = nullptr;
    std::vector<std::string> m_warnings;
};
