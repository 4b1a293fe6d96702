// Burning markup into page image files, and taking a burn back. Before the first burn of a file its
// original is kept in the program's folder (never beside the user's file) with a record of the file the
// burn left; Undo Burn restores only such a backup, and only while the file is still the one burnt.
#include <sys/stat.h>

#include <QImage>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "imaging/input/ImageCache.h"
#include "imaging/input/ImageIO.h"
#include "model/document/DocEngine.h"
#include "model/document/DocumentHost.h"
#include "model/document/ImageOperationDlgs.h"
#include "model/document/PageImageFiles.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "platform/base/PlatformDirs.h"
#include "platform/kits/PageRewrite.h"
#include "platform/kits/PreviewKit.h"
#include "platform/ui/UiService.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTileRows = 1024;
constexpr int kBurnThreads = 6;
constexpr const char* kRecordName = ".burnt";

// The file as the burn left it: its path, size and modification time.
std::string FileRecord(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    std::ostringstream out;
    out << path << '\n' << info.st_size << '\n' << info.st_mtim.tv_sec << '.' << info.st_mtim.tv_nsec << '\n';
    return out.str();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool WriteText(const fs::path& path, const std::string& text) {
    const fs::path temp = path.string() + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    return !ec;
}

// The absolute image file of a page, without its page suffix.
std::string PageImageFile(CTW2Doc1& doc, CPageNode* page, int* pageNumber = nullptr) {
    if (!page) return {};
    const std::string reference = page->GetImageFile(false);
    if (reference.empty()) return {};
    std::string file;
    int n = 1;
    SplitPageReference(Slashes(doc.ResolveImageFile(CString(reference.c_str()), "", true).str()), file, n);
    if (pageNumber) *pageNumber = n;
    return file.empty() ? file : AbsolutePath(file);
}

// Markup drawn into a band of the picture: a drawn pixel becomes black (one bit) or takes its colour.
void ApplyBand(CKitPageImage& image, const QImage& band, int top) {
    const int width = band.width(), rows = band.height();
    for (int y = 0; y < rows; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        const int iy = top + y;
        for (int x = 0; x < width; ++x) {
            // Most of a band is left transparent (premultiplied zero): passed over eight pixels at a time,
            // read as four 64-bit words.
            while (x + 8 <= width) {
                std::uint64_t w[4];
                std::memcpy(w, line + x, sizeof w);
                if ((w[0] | w[1] | w[2] | w[3]) != 0) break;
                x += 8;
            }
            while (x + 1 < width && line[x] == 0) ++x;
            if (x >= width) break;
            const QRgb p = line[x];
            const int alpha = qAlpha(p);
            if (alpha < 128) continue;
            // Premultiplied: back to the colour itself.
            const int r = qRed(p) * 255 / alpha, g = qGreen(p) * 255 / alpha, b = qBlue(p) * 255 / alpha;
            const int grey = (r * 30 + g * 59 + b * 11) / 100;
            if (image.bilevel) {
                std::uint8_t& byte = image.bits.Row(iy)[x >> 3];
                const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
                if (grey < 224)
                    byte |= bit;
                else if (grey >= 250)
                    byte &= static_cast<std::uint8_t>(~bit);
                continue;
            }
            CKitBitmap& bitmap = image.bitmap;
            std::uint8_t* row = bitmap.Row(iy);
            if (bitmap.GetBitsPerPixel() == 24) {
                row[3 * x] = static_cast<std::uint8_t>(b);
                row[3 * x + 1] = static_cast<std::uint8_t>(g);
                row[3 * x + 2] = static_cast<std::uint8_t>(r);
            } else if (bitmap.GetBitsPerPixel() == 8) {
                const auto& palette = bitmap.Palette();
                int best = 0, bestDistance = 1 << 30;
                for (int i = 0; i < int(palette.size()); ++i) {
                    const std::uint32_t c = palette[size_t(i)];
                    const int d = std::abs(int(c >> 16 & 255) - r) + std::abs(int(c >> 8 & 255) - g) +
                                  std::abs(int(c & 255) - b);
                    if (d < bestDistance) best = i, bestDistance = d;
                }
                row[x] = static_cast<std::uint8_t>(best);
            } else if (bitmap.GetBitsPerPixel() == 1) {
                const auto bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
                if (grey < 224) row[x >> 3] |= bit;
            }
        }
    }
}

void ReleaseRewrittenImage(CTW2Doc1& doc, CPageNode* page, const std::string& file) {
    if (CPageImageViewData* image = page ? GetPageImageAppData(page->GetPageImage()) : nullptr)
        image->AttachImage(nullptr, false);
    if (CImageIO* io = doc.GetEngine() ? doc.GetEngine()->GetImageIO() : nullptr) {
        io->DeleteImagePointerByName(file.c_str());
        if (page)
            io->DeleteImagePointerByName(
                doc.ResolveImageFile(CString(page->GetImageFile(false).c_str()), "", true).c_str());
    }
    if (page && page == doc.GetCurrentPage()) doc.ShowPageInView(page);
}

}  // namespace

CString CTW2Doc1::MakeBurnBackupName(const CString& path) {
    const std::string absolute = AbsolutePath(Slashes(path.str()));
    const fs::path folder =
        fs::path(CPlatformDirs::ProgramFolder().str()) / "burn-backups" / PathDigest(absolute);
    return CString((folder / fs::path(absolute).filename()).string().c_str());
}

CString CTW2Doc1::GetBurnBackupPath() const {
    auto* self = const_cast<CTW2Doc1*>(this);
    const std::string file = PageImageFile(*self, m_pCurrentPage);
    if (file.empty()) return CString();
    const std::string backup = MakeBurnBackupName(CString(file.c_str())).str();
    std::error_code ec;
    if (!fs::is_regular_file(backup, ec)) return CString();
    // Only while the file is the one this program burnt: a file changed since keeps its changes.
    const std::string record = ReadText(fs::path(backup).parent_path() / kRecordName);
    if (record.empty() || record != FileRecord(file)) return CString();
    return CString(backup.c_str());
}

bool CTW2Doc1::CanUndoBurn() const {
    return !GetBurnBackupPath().IsEmpty();
}

bool CTW2Doc1::BurnIntoPageImage(CPageNode* page, bool allOnPage) {
    if (!page) return false;
    ShowPageInView(page);
    const std::string reference = page->GetImageFile(false);
    int pageNumber = 1;
    const std::string file = PageImageFile(*this, page, &pageNumber);
    if (file.empty()) return false;
    const CString label(reference.c_str());
    if (page->IsZembrixPdfPage() || IsAdobePdfPage(page) || HasPdfExtension(file)) {
        ReportImageSaveFailure(KIT_ERR_NOT_WRITABLE_FORMAT, label, true, false);
        return false;
    }
    if (int rc = KitCheckRewritable(file); rc != KIT_SUCCESS) {
        if (rc == KIT_ERR_NOT_WRITABLE_FORMAT) ReportImageSaveFailure(rc, label, true, false);
        return false;
    }

    // The original is kept before the first burn; a later burn keeps the backup of the original.
    const std::string backup = MakeBurnBackupName(CString(file.c_str())).str();
    const fs::path folder = fs::path(backup).parent_path();
    std::error_code ec;
    const bool ownBackup =
        fs::is_regular_file(backup, ec) && ReadText(folder / kRecordName) == FileRecord(file);
    if (!ownBackup) {
        fs::create_directories(folder, ec);
        if (KitCopyFileAtomically(file, backup) != KIT_SUCCESS) {
            CUiService::Instance().MessageBox(CString(("The original of " + reference +
                                                       " cannot be kept in the program's folder; nothing "
                                                       "was burnt.")
                                                          .c_str()),
                                              MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
    }

    bool drawn = true;
    const int rc = KitRewritePage(file, pageNumber, [&](CKitPageImage& image) {
        if (!m_pView) return drawn = false, KIT_ERR_BAD_PARAMETER;
        const int width = image.GetWidth(), height = image.GetHeight();
        // A band's picture for each thread that draws (a fresh one each band costs its page faults), a
        // few at most: each is 4 bytes a pixel of 1024 rows (59 MB on an E-size page at 400 dpi).
        const int bands = (height + kTileRows - 1) / kTileRows;
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = std::clamp(pool ? pool->maxThreadCount() : 1, 1, std::min(bands, kBurnThreads));
        std::vector<QImage> pictures;
        for (int i = 0; i < threads; ++i) {
            pictures.emplace_back(width, std::min(kTileRows, height), QImage::Format_ARGB32_Premultiplied);
            if (pictures.back().isNull()) return KIT_ERR_NO_MEMORY;
        }
        // Each band is written into its own rows of the image only.
        if (!m_pView->DrawMarkupIntoBands(allOnPage, pictures, height,
                                          [&](const QImage& band, int top) { ApplyBand(image, band, top); }))
            return drawn = false, KIT_ERR_BAD_PARAMETER;
        return KIT_SUCCESS;
    });
    if (rc != KIT_SUCCESS) {
        if (!ownBackup) fs::remove(backup, ec);
        if (drawn) ReportImageSaveFailure(rc, label, true, false);
        return false;
    }
    WriteText(folder / kRecordName, FileRecord(file));
    ReleaseRewrittenImage(*this, page, file);
    return true;
}

void CTW2Doc1::OnBurnAnnotations() {
    CBurnAnnotationsDlg dialog;
    if (CUiService::Instance().RunModal(dialog) != IDOK) return;
    const bool all = dialog.m_nAnnotations == 1;
    std::vector<CPageNode*> pages;
    if (dialog.m_nPages == 1) {
        for (CPageIterator it(m_pModel.get()); CPageNode* p = it.Current(); it.Next()) pages.push_back(p);
    } else if (dialog.m_nPages == 2) {
        pages = GetTreeSelectedPages();
    } else if (m_pCurrentPage) {
        pages.push_back(m_pCurrentPage);
    }
    CPageNode* current = m_pCurrentPage;
    for (CPageNode* page : pages)
        if (page->GetParent()) BurnIntoPageImage(page, all);
    if (current) ShowPageInView(current);
}

void CTW2Doc1::OnUndoBurnAnnotations() {
    const std::string backup = GetBurnBackupPath().str();
    if (backup.empty()) return;
    const std::string file = PageImageFile(*this, m_pCurrentPage);
    const int rc = KitCopyFileAtomically(backup, file);
    if (rc != KIT_SUCCESS) {
        ReportImageSaveFailure(rc, CString(m_pCurrentPage->GetImageFile(false).c_str()), true, false);
        return;
    }
    std::error_code ec;
    fs::remove_all(fs::path(backup).parent_path(), ec);
    ReleaseRewrittenImage(*this, m_pCurrentPage, file);
}
