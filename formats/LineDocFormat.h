#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/DocFormat.h"

class CActionBlock;
class CPageNode;

// Settings that name what replaces a predecessor's banner when a document is read.
inline constexpr const char* LINE_FORMAT_SECTION = "Tarnwell Documents";
inline constexpr const char* LINE_FORMAT_BANNER_HOST = "Banner Host";
inline constexpr const char* LINE_FORMAT_BANNER_MAKER = "Banner Maker Text";
inline constexpr const char* LINE_FORMAT_DEFAULT_HOST = "www.zembrix.com";
inline constexpr const char* LINE_FORMAT_DEFAULT_MAKER = "(800) 872-";

// The predecessor's line-oriented documents (".twd"): file types 3 ("TWDOC", plain text) and 4
// ("TWENC", the same text scrambled from byte 5). A signature word, a header line, one line per page,
// then sections headed by keywords; the markup lives in the annotation block file (".twa") beside it.
class CLineDocFormat : public CDocFormat {
public:
    explicit CLineDocFormat(int headerCode);

    void SetUp(int headerCode, const char* key) override;
    void Read(const char* path, CDocumentModel* model, int partSelector) override;
    void Write(const char* path, CDocumentModel* model) override;

    // Reads a document already in memory (after AttachBuffer or LoadWholeFile), without its
    // annotation block file.
    void ReadLoaded(CDocumentModel* model);
    // Refuses a text that is cut short or is no text at all, saying where (CurrentDocReadFailure).
    void CheckWhole(std::string_view raw) const;
    // The whole file as Write would store it.
    std::string Format(CDocumentModel* model);

    const std::vector<CPageNode*>& GetPageList() const { return m_pages; }

    // Line mechanics, shared by the sections.
    bool ReadLine(std::string_view& line);
    static bool IsEndLine(std::string_view line);
    std::size_t FindKeyword(std::string_view keyword);

    // The action text of an action block, LF included (factor: image pixels per stored unit).
    std::string FormatAction(const CActionBlock& action, double factor) const;
    static void ParseAction(std::string_view text, CActionBlock& action);

    struct HotspotLine {
        int x = 0, y = 0, w = 0, h = 0;
        bool transparent = false, button = false, colourForm = false;
        int r = -1, g = -1, b = -1;
        std::string label;
        std::string action;
    };
    static bool ParseHotspotLine(std::string_view line, HotspotLine& out);

private:
    void ReadPageList(CDocumentModel* model);
    void ReadCalibration(CDocumentModel* model);
    void ReadEffectiveArea(CDocumentModel* model);
    void ReadHotspotBlock(CDocumentModel* model);
    void ReadPageOverlays(CDocumentModel* model);
    void ReadConfiguration(CDocumentModel* model);
    CPageNode* EntryPage(std::string_view line) const;

    void WritePageList(CDocumentModel* model, std::string& out);
    void WriteCalibration(std::string& out);
    void WritePageOverlays(std::string& out);
    void WriteHotspotBlock(CDocumentModel* model, std::string& out);
    void WriteConfiguration(CDocumentModel* model, std::string& out);

    int m_headerCode = 0;
    std::string m_text;
    std::size_t m_cursor = 0;    // npos once the text is exhausted
    std::size_t m_sections = 0;  // where the sections start: after the page list
    std::vector<CPageNode*> m_pages;
    CDocumentModel* m_model = nullptr;
};

// The companion annotation block file of a document path: its file name's extension replaced by
// ".twa" (a "." in a folder name is not an extension).
std::string AnnotationFilePath(const std::string& documentPath);
