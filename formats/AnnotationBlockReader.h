#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/DocFormat.h"

class CLayer;
class CPageNode;

// The predecessor's annotation block files (".twa", file type 5; read only): a text part that lists
// each page's layers, then binary drawing records that fill them.
class CAnnotationBlockReader : public CDocFormat {
public:
    CAnnotationBlockReader() = default;

    void SetUp(int headerCode, const char* key) override;
    void Read(const char* path, CDocumentModel* model, int partSelector) override;
    void Write(const char* path, CDocumentModel* model) override;

    // The pages the layer lists number (1-based), in order.
    void SetPageList(const std::vector<CPageNode*>& pages) { m_pages = pages; }
    // Reads a file already in memory (after AttachBuffer or LoadWholeFile).
    void ReadLoaded();

    // The layer lines of page n; false when the file has no list for it.
    bool GetEntryList(int n, std::vector<std::string_view>& lines);
    static void ParseLayerLine(std::string_view line, long long& offset, long long& count, std::string& name);

    // Geometry helpers, in file units.
    double AngleOfSecondPoint();
    static void PolarOffset(double angle, double distance, double& dx, double& dy);

    // Layers skipped because the file gave no units per inch before a drawing record.
    int GetSkippedLayerCount() const { return m_skippedLayers; }

private:
    enum class Record { kEnd, kIgnored, kRead };
    Record ReadRecord(int& code);
    bool ReadField(void* destination, std::size_t length);
    bool ReadText(std::string& text);
    bool Dispatch(int code, CLayer* layer, CPageNode* page);  // false: the layer cannot go on
    void ReadLayer(CLayer* layer, CPageNode* page, long long offset, long long count);
    void IndexEntries();

    struct Point {
        std::int32_t x = 0, y = 0;
    };
    struct State {
        std::uint32_t unitsPerInch = 0;
        std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::uint32_t colour = 0;
        double lineWidth = 0.0;
        bool fill = false;
        std::uint32_t fillColour = 0;
        double textHeight = 0.0;
        int arrowStyle = 0;
        double radius = 0.0, startAngle = 0.0, sweepAngle = 0.0;
        int n = 0;
        std::string text;
        bool haveAnchor = false;
        std::int32_t anchorX = 0, anchorY = 0;
        std::vector<Point> points;
        bool closed = false;
    };

    std::string_view m_search;
    std::size_t m_base = 0;
    bool m_haveBase = false;
    std::size_t m_readPosition = 0;
    std::vector<CPageNode*> m_pages;
    std::unordered_map<long long, std::size_t> m_entries;  // page number to its key's end
    double m_scale = 1.0;
    int m_skippedLayers = 0;
    State m_state;
};
