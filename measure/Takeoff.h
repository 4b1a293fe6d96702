#pragma once

// The takeoff quantities of a page as rows of the information window: every measured polyline, line, arc and
// counting symbol with its lengths, areas and quantities, the totals of each kind, and in the spreadsheet
// format sums that a spreadsheet recomputes. Every figure comes from the stored page coordinates; the texts
// are only what the grid shows.

#include <functional>
#include <string>
#include <vector>

#include "model/library/Vector3.h"

class CArcBlock;
class CEntity;
class CPageNode;
class CPointListBlock;
class CTextBlock;
class IInfoPane;

namespace measure {

// "Info Window" settings.
struct CTakeoffOptions {
    bool polylineInfo = true, polylineSides = true, polylinePerimeter = true, polylineArea = true;
    bool lineInfo = true, lineLength = true, lineRiseRun = true, lineBearing = true;
    bool arcInfo = true, arcCircumference = true, arcRadius = true, arcArea = true;
    bool symbolInfo = true, countItems = false, showLayer = true, showScale = false;
    bool contiguousInfo = false;
    int precision = 5;
    static CTakeoffOptions FromSettings();
};

// The view's display modes.
struct CTakeoffModes {
    bool coordinates = false;
    bool spreadsheet = false;
    bool survey = true;
};

// What the rows need of the page view.
class ITakeoffServices {
public:
    virtual ~ITakeoffServices() = default;
    virtual std::string FeetInches(double feet) const = 0;
    // A survey bearing or an azimuth, by the view's notation.
    virtual std::string Bearing(const CVector3& from, const CVector3& to) const = 0;
    virtual CVector3 AdjustPoint(const CVector3& p) const { return p; }
    // The arc as the page draws it.
    virtual void ArcToPolyline(const CEntity& arc, CPointListBlock& points) const = 0;
    // The description of the counting symbol that a symbol text (without its quantity) names.
    virtual bool CountingSymbolDescription(const std::string& /*text*/, std::string& /*description*/) const {
        return false;
    }
    // Joins the selected lines, polylines and arcs into one list; the number joined.
    virtual int JoinSelectedEntities(CPointListBlock& /*points*/) const { return 0; }
};

// A symbol text split into what the symbol section shows and counts.
struct CSymbolQuantity {
    std::string shown;  // the text the row shows
    std::string item;   // the name the totals group by
    int quantity = 1;
};
CSymbolQuantity ResolveSymbolText(const std::string& text, const ITakeoffServices& services);

// The ellipse perimeter (Ramanujan's second approximation; exact for a circle).
double EllipsePerimeter(double rx, double ry);

class CTakeoffWriter {
public:
    CTakeoffWriter(IInfoPane& grid, const CPageNode& page, CTakeoffOptions options, CTakeoffModes modes,
                   const ITakeoffServices& services);

    // Writes every section for the measured entities; the grid must have been cleared.
    void Write(const std::vector<CEntity*>& measured, const std::function<bool(const CEntity*)>& isSelected);

    // The rows; 1 when a row was written.
    int AddPolylineInfoRow(const std::string& label, const CPointListBlock& points, double objectScale,
                           bool selected);
    int AddLineInfoRow(const std::string& label, const CPointListBlock& points, double objectScale,
                       bool selected);
    int AddArcInfoRow(const std::string& label, const CEntity& arc, const CArcBlock& block,
                      double objectScale, bool selected);
    void AddCoordinateInfoRows(const std::string& label, const CPointListBlock& points, bool selected);
    int AddSymbolInfoRow(const std::string& label, const CEntity& symbol, const CTextBlock& text,
                         std::vector<std::string>& items, bool selected);
    void AddContiguousBoundaryInfo();

private:
    void Cell(const std::string& text, bool bold = false, bool scroll = false);
    void Label(const std::string& text, bool selected);
    void Row() { NextRow(1); }
    void NextRow(int n);
    std::string Q(double v) const;
    std::string Sum(int rows) const;
    // A totals cell: the value, or in the spreadsheet format the sum of the rows above.
    void Total(const std::string& value, int rows);
    void LengthTotal(double v, bool secondary, int rows);
    // A length in the primary or secondary unit; one in feet and inches is exported as decimal feet.
    void LengthCell(double v, bool feetInches, const char* format);
    void PrimaryCell(double v, const char* format = nullptr);
    void SecondaryCell(double v, const char* format = nullptr);
    // The heading of a length column: the unit's name after the prefix.
    void UnitHeader(const std::string& prefix, bool secondary);
    void RiseRunHeader(const std::string& name, bool secondary);
    double RatioOf(double objectScale) const;
    std::string EntityLabel(const CEntity& e) const;

    void WritePolylines(const std::vector<CEntity*>& measured,
                        const std::function<bool(const CEntity*)>& sel);
    void WriteLines(const std::vector<CEntity*>& measured, const std::function<bool(const CEntity*)>& sel);
    void WriteArcs(const std::vector<CEntity*>& measured, const std::function<bool(const CEntity*)>& sel);
    void WriteSymbols(const std::vector<CEntity*>& measured, const std::function<bool(const CEntity*)>& sel);

    IInfoPane& m_grid;
    const CPageNode& m_page;
    CTakeoffOptions m_options;
    CTakeoffModes m_modes;
    const ITakeoffServices& m_services;
    bool m_sl = false, m_sa = false;
    bool m_primaryFI = false, m_secondaryFI = false;
    std::string m_quantityFormat;

    int m_nSidesTotal = 0;
    double m_dLengthTotal = 0, m_dAreaTotal = 0, m_dRadiusTotal = 0;
};

}  // namespace measure
