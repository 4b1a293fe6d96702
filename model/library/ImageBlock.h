#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/library/EntityBlock.h"

// Kind 6: the image file of an overlay or seal. No transform changes it.
class CImageBlock : public CEntityBlock {
public:
    CImageBlock() = default;
    CImageBlock(const CImageBlock& other);  // the loaded picture is not copied

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    int GetKind() const override { return kImageBlock; }

    const std::string& GetFileName() const { return m_imageFile; }
    const std::string& GetImageFile() const { return m_imageFile; }
    void SetImageFile(const std::string& file) { Set(m_imageFile, file); }
    int GetColor() const { return m_color; }
    void SetColor(int c) { Set(m_color, c); }
    // Run-time handle of the loaded picture; owned by the view's image code.
    std::intptr_t GetPicture() const { return m_picture; }
    void SetPicture(std::intptr_t p) { m_picture = p; }

    // The image file resolved against the document's folder ("" without a name).
    std::string ResolveImagePath() const;

private:
    std::string m_imageFile;
    int m_color = 0;
    std::intptr_t m_picture = 0;
};

// Kind 7: a file carried inside the document.
class CAttachmentBlock : public CEntityBlock {
public:
    CAttachmentBlock() = default;
    CAttachmentBlock(const CAttachmentBlock&) = default;
    CAttachmentBlock& operator=(const CAttachmentBlock&) = default;

    std::unique_ptr<CEntityBlock> Clone() const override { return CloneBlock(*this); }
    void DivideBy(double d) override;
    void RotateBy(double c, double s, double = 0, double = 0, double = 0, double = 0) override;
    void ScaleBy(double sx, double sy, double sz, double cx, double cy, double cz) override;
    void MoveBy(double dx, double dy, double dz) override;
    void NegateX() override;
    void NegateY() override;
    int GetKind() const override { return kAttachmentBlock; }

    // Replaces the data by a copy of the bytes; none when bytes is null or length is not positive.
    void SetData(const void* bytes, int length);
    const unsigned char* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    int GetDataSize() const { return static_cast<int>(m_data.size()); }

    const CVector3& GetPosition() const { return m_position; }
    void SetPosition(const CVector3& p) { Set(m_position, p); }
    bool GetAttachFlag() const { return m_attachFlag; }
    void SetAttachFlag(bool f) { Set(m_attachFlag, f); }
    const std::string& GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& name) { Set(m_fileName, name); }

private:
    CVector3 m_position{1, 0, 0};
    bool m_attachFlag = true;
    std::string m_fileName;
    std::vector<unsigned char> m_data;
};
