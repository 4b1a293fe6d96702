#pragma once

#include <string>

#include "model/library/EntityBlock.h"

// Kind 3. The field order is the stored order of the "TEXT" chunk and of the digest.
class CTextBlock : public CEntityBlock {
public:
    CTextBlock() = default;
    CTextBlock(const CTextBlock&) = default;
    CTextBlock& operator=(const CTextBlock&) = default;  // every field, the run-time bytes too

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void DivideBy(double d) override;
    void RotateBy(double c, double s, double = 0, double = 0, double = 0, double = 0) override;
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) override;
    void MoveBy(double dx, double dy, double dz) override;
    void NegateX() override;
    void NegateY() override;
    int GetKind() const override { return kTextBlock; }

    // Stores the text with every CR LF and every lone CR turned into LF; does not lay it out.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    int GetLineCount() const;

    const CVector3& GetUpVector() const { return m_up; }
    // The layout sets both on every drawing: only a new value is a change.
    void SetUpVector(const CVector3& v) {
        if (m_up != v) m_up = v, Changed();
    }
    const CVector3& GetDirection() const { return m_direction; }
    void SetDirection(const CVector3& v) {
        if (m_direction != v) m_direction = v, Changed();
    }
    const CVector3& GetAnchor() const { return m_anchor; }
    void SetAnchor(const CVector3& v) { Set(m_anchor, v); }
    const CVector3* GetFrame() const { return m_frame; }
    CVector3* GetFrame() { return m_frame; }  // the layout's result, made again by every layout
    double GetFramePerimeter() const;

    double GetCharHeight() const { return m_charHeight; }
    void SetCharHeight(double h) { Set(m_charHeight, h); }
    double GetCharWidth() const { return m_charWidth; }
    void SetCharWidth(double w) { Set(m_charWidth, w); }
    double GetLineSpacing() const { return m_lineSpacing; }
    void SetLineSpacing(double s) { Set(m_lineSpacing, s); }
    int GetJustification() const { return m_justification; }
    void SetJustification(int j) { Set(m_justification, j); }
    int GetForegroundColor() const { return m_foregroundColor; }
    void SetForegroundColor(int c) { Set(m_foregroundColor, c); }
    int GetBackgroundColor() const { return m_backgroundColor; }
    void SetBackgroundColor(int c) { Set(m_backgroundColor, c); }
    int GetReserved1() const { return m_reserved1; }
    void SetReserved1(int v) { Set(m_reserved1, v); }
    int GetReserved2() const { return m_reserved2; }
    void SetReserved2(int v) { Set(m_reserved2, v); }
    int GetAngle() const { return m_angle; }  // tenths of a degree
    void SetAngle(int a) { Set(m_angle, a); }
    int GetReserved3() const { return m_reserved3; }
    void SetReserved3(int v) { Set(m_reserved3, v); }
    int GetWeight() const { return m_weight; }
    void SetWeight(int w) { Set(m_weight, w); }
    bool GetBoxFlag() const { return m_boxFlag; }  // the label text of a Labeled Hotspot
    void SetBoxFlag(bool f) { Set(m_boxFlag, f); }
    bool IsItalic() const { return m_italic; }
    void SetItalic(bool f) { Set(m_italic, f); }
    bool IsUnderline() const { return m_underline; }
    void SetUnderline(bool f) { Set(m_underline, f); }
    bool IsStrikeOut() const { return m_strikeOut; }
    void SetStrikeOut(bool f) { Set(m_strikeOut, f); }
    const std::string& GetFontName() const { return m_fontName; }
    void SetFontName(const std::string& name) { Set(m_fontName, name); }

    // Run-time only: set by the text layout, never stored or hashed.
    bool GetWorkFlag() const { return m_workFlag; }
    void SetWorkFlag(bool f) { m_workFlag = f; }
    unsigned char GetPitchAndFamily() const { return m_pitchAndFamily; }
    void SetPitchAndFamily(unsigned char v) { m_pitchAndFamily = v; }

private:
    CVector3 m_up{0, 1, 0};
    CVector3 m_direction{1, 0, 0};
    CVector3 m_anchor{0, 0, 0};
    CVector3 m_frame[5];
    double m_charHeight = 0.25;  // negative: image pixels
    double m_charWidth = 0.0;
    double m_lineSpacing = 1.0;
    int m_justification = 1;  // 1 left, 2 right, 3 centre
    int m_foregroundColor = 0;
    int m_backgroundColor = 0x40FFFFFF;  // bits 31 button, 30 transparent, 29 default, 26 bordered
    int m_reserved1 = 0;
    int m_reserved2 = 0;
    int m_angle = 0;
    int m_reserved3 = 0;
    int m_weight = 400;
    bool m_boxFlag = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    std::string m_fontName = "Arial";
    std::string m_text;
    bool m_workFlag = false;
    unsigned char m_pitchAndFamily = 0;
};
