#include "printing/PdfPrintDevice.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "printing/PdfFaxImages.h"

struct CPdfPrintDevice::Marker {
    // A copy, because EndDoc reads the strips long after DrawStoredFax has returned to the caller.
    CStoredFaxImage image;
    const CStoredFaxImage* source = nullptr;
    std::vector<QImage> strips;  // one stand-in per strip
};

namespace {
// Heights no page image strip of a real page is given; the stand-ins of a job count up from here.
constexpr int kFirstMarkerHeight = 30011;

QString ReasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

CPdfPrintDevice::CPdfPrintDevice(const CPrintPaper& paper, const QString& file)
    : m_paper(paper), m_file(file) {}

// A job still open is aborted, so its temporary file goes too. The body stands here because Marker
// and the Qt classes are only forward declared in the header.
CPdfPrintDevice::~CPdfPrintDevice() {
    if (m_pWriter) AbortDoc();
}

// Letter in landscape is turned from 8.5 x 11 to 11 x 8.5 inches.
QSizeF CPdfPrintDevice::PaperInches() const {
    QSizeF s = m_paper.size.size(QPageSize::Inch);
    if (m_paper.orientation == QPageLayout::Landscape) s.transpose();
    return s;
}

QRectF CPdfPrintDevice::PrintableRect() const {
    const QSizeF paper = PaperInches();
    return QRectF(0, 0, (paper.width() - 2 * m_paper.marginX) * m_paper.dpi,
                  (paper.height() - 2 * m_paper.marginY) * m_paper.dpi);
}

// The number goes before the last suffix: "site.plan.pdf" becomes "site.plan_2.pdf". The answer
// holds just for the moment of the test, which is why Deliver asks again when the name has been
// taken.
QString CPdfPrintDevice::NextFreeName() const {
    if (!QFileInfo::exists(m_file)) return m_file;
    const QFileInfo info(m_file);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(info.completeBaseName() + "_" + QString::number(n) + suffix);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// A job still open is dropped first. The painter is not made here but in the first StartPage, so a
// job that cannot be painted fails there.
bool CPdfPrintDevice::StartDoc(const QString& name, int copies) {
    if (m_pWriter) AbortDoc();
    m_error.clear();
    m_jobName = name;
    m_copies = copies < 1 ? 1 : copies;
    const QFileInfo target(m_file);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        m_error = "The print job \"" + name + "\" cannot start: " + folder + " is not a folder.";
        return false;
    }
    // Written beside its target and renamed at the end, so a job that stops leaves no half file.
    QTemporaryFile temporary(folder + "/." + target.completeBaseName() + "-XXXXXX.part");
    // Otherwise the file would be deleted when this local object goes out of scope; from here on
    // Drop or EndDoc removes it.
    temporary.setAutoRemove(false);
    if (!temporary.open()) {
        m_error = "The print job \"" + name + "\" cannot start: " + temporary.errorString();
        return false;
    }
    m_temporary = temporary.fileName();
    temporary.close();
    m_pWriter = std::make_unique<QPdfWriter>(m_temporary);
    m_pWriter->setTitle(name);
    m_pWriter->setCreator(QStringLiteral("Zembrix"));
    m_pWriter->setResolution(m_paper.dpi);
    // Qt is given points: 0.25 inch becomes 18. These margins have to agree with PrintableRect,
    // which takes the same ones off the paper.
    const QMarginsF margins(m_paper.marginX * 72, m_paper.marginY * 72, m_paper.marginX * 72,
                            m_paper.marginY * 72);
    m_pWriter->setPageLayout(QPageLayout(m_paper.size, m_paper.orientation, margins, QPageLayout::Point));
    m_nSheets = 0;
    m_bInSheet = false;
    m_markers.clear();
    return true;
}

bool CPdfPrintDevice::StartPage() {
    if (!m_pWriter || m_bInSheet) return false;
    // The writer opens with its first page in place, so newPage is called from the second sheet
    // on.
    if (m_nSheets == 0) {
        m_pPainter = std::make_unique<QPainter>();
        if (!m_pPainter->begin(m_pWriter.get())) {
            m_error = "The PDF file " + m_temporary + " cannot be written.";
            m_pPainter.reset();
            return false;
        }
    } else if (!m_pWriter->newPage()) {
        m_error = "A further sheet cannot be added to " + m_temporary + ".";
        return false;
    }
    ++m_nSheets;
    m_bInSheet = true;
    // The painter lives on from sheet to sheet; the matching restore in EndPage keeps one sheet's
    // transform and clip off the next.
    m_pPainter->save();
    return true;
}

bool CPdfPrintDevice::DrawStoredFax(const CStoredFaxImage& image, const QRectF& target) {
    if (!m_pPainter || !m_bInSheet || image.IsEmpty()) return false;
    Marker* marker = nullptr;
    for (const auto& m : m_markers)
        if (m->source == &image) marker = m.get();
    if (!marker) {
        auto made = std::make_unique<Marker>();
        made->image = image;
        made->source = &image;
        int height = kFirstMarkerHeight;
        // Heights must be unique within the job, since EndDoc finds strips by them. A first image
        // of three strips takes 30011 to 30013, the second image starts at 30014.
        for (const auto& m : m_markers) height += int(m->strips.size());
        for (size_t i = 0; i < image.strips.size(); ++i) {
            QImage stand(kFaxMarkerWidth, height + int(i), QImage::Format_Grayscale8);
            stand.fill(128);
            made->strips.push_back(stand);
        }
        marker = made.get();
        m_markers.push_back(std::move(made));
    }
    // Each strip fills its rows of the target.
    double top = target.top();
    // With 2200 rows in a target 1100 high, perRow is 0.5 and a strip of 64 rows takes 32. The
    // strips fill the target exactly when their rows add up to the image's height.
    const double perRow = target.height() / image.height;
    for (size_t i = 0; i < image.strips.size(); ++i) {
        const double rows = image.strips[i].rows * perRow;
        m_pPainter->drawImage(QRectF(target.left(), top, target.width(), rows), marker->strips[i]);
        top += rows;
    }
    return true;
}

bool CPdfPrintDevice::EndPage() {
    if (!m_pPainter || !m_bInSheet) return false;
    m_pPainter->restore();
    m_bInSheet = false;
    return true;
}

// The painter must end before the writer it paints on is destroyed. The error text is left alone,
// so LastError still tells why a failed job was dropped.
void CPdfPrintDevice::Drop() {
    if (m_pPainter && m_bInSheet) m_pPainter->restore();
    if (m_pPainter) m_pPainter->end();
    m_pPainter.reset();
    m_pWriter.reset();
    if (!m_temporary.isEmpty()) QFile::remove(m_temporary);
    m_temporary.clear();
    m_markers.clear();
    m_bInSheet = false;
}

void CPdfPrintDevice::AbortDoc() {
    Drop();
}

bool CPdfPrintDevice::EndDoc() {
    if (!m_pWriter) return false;
    if (m_bInSheet) EndPage();
    if (m_nSheets == 0) {
        // A job without a sheet still gives a valid file of one blank sheet.
        StartPage();
        EndPage();
    }
    // Ending the painter writes the rest of the PDF; the file is read back only after that.
    const bool painted = m_pPainter && m_pPainter->end();
    m_pPainter.reset();
    m_pWriter.reset();
    if (!painted) {
        m_error = "The PDF file of \"" + m_jobName + "\" could not be written.";
        Drop();
        return false;
    }
    if (!m_markers.empty()) {
        std::string pdf;
        {
            std::ifstream in(m_temporary.toStdString(), std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            pdf = all.str();
        }
        std::map<int, CFaxStripRef> refs;
        for (const auto& m : m_markers)
            for (size_t i = 0; i < m->strips.size(); ++i) refs[m->strips[i].height()] = {&m->image, int(i)};
        std::string why;
        if (!ReplaceFaxMarkers(pdf, refs, why)) {
            m_error =
                "The PDF file of \"" + m_jobName + "\" could not be written: " + QString::fromStdString(why);
            Drop();
            return false;
        }
        std::ofstream out(m_temporary.toStdString(), std::ios::binary | std::ios::trunc);
        out.write(pdf.data(), std::streamsize(pdf.size()));
        // Flushed before the test, so that a write error still held back in the buffer, such as a
        // full disk, is noticed.
        out.flush();
        if (!out) {
            m_error = "The PDF file of \"" + m_jobName + "\" could not be written: " + ReasonOf(errno);
            Drop();
            return false;
        }
    }
    m_markers.clear();
    const QString finished = m_temporary;
    m_temporary.clear();
    const bool ok = Deliver(finished, m_jobName, m_copies);
    // Our own Deliver has unlinked the file on success; after lp, or after a failure, it is still
    // there.
    if (QFileInfo::exists(finished)) QFile::remove(finished);
    return ok;
}

// Linking works within one file system, which holds because StartDoc puts the temporary file into
// the target's folder. The copies are not used here: TakesCopies is false for this device.
bool CPdfPrintDevice::Deliver(const QString& file, const QString& jobName, int) {
    // link() refuses an existing name, so a file that appeared meanwhile is never overwritten.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = NextFreeName();
        if (::link(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) == 0) {
            ::unlink(QFile::encodeName(file).constData());
            m_written.push_back(target);
            return true;
        }
        // EEXIST means the name was taken between the test and the link, so the next free one is
        // tried, up to 100 times; other errors end the job at once.
        if (errno != EEXIST) {
            m_error =
                "The PDF file of \"" + jobName + "\" cannot be saved as " + target + ": " + ReasonOf(errno);
            return false;
        }
    }
    m_error = "No free file name is left beside " + m_file + ".";
    return false;
}

CLpPrintDevice::CLpPrintDevice(const CPrintPaper& paper, const QString& printer, const QString& temporaryFile)
    : CPdfPrintDevice(paper, temporaryFile), m_printer(printer) {}

namespace {
// Blocks the caller until lp ends: up to 10 seconds for the start and 60 for the finish. Success
// means lp exited with code 0.
bool RunLp(const QStringList& arguments, QString& error) {
    QProcess lp;
    lp.setProgram(QStringLiteral("lp"));
    lp.setArguments(arguments);
    lp.start();
    if (!lp.waitForStarted(10000)) {
        error =
            "The printer cannot be reached: the lp command could not be started (" + lp.errorString() + ").";
        return false;
    }
    // lp sees the end of its input at once and cannot sit waiting for more.
    lp.closeWriteChannel();
    if (!lp.waitForFinished(60000)) {
        lp.kill();
        error = "The printer did not answer: lp did not finish.";
        return false;
    }
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        error = "The printer refused the job: " +
                (said.isEmpty() ? "lp ended with code " + QString::number(lp.exitCode()) : said);
        return false;
    }
    return true;
}
}  // namespace

bool CLpPrintDevice::PrintFile(const QString& printer, const QString& file, QString& error) {
    QStringList arguments;
    // Without a name no "-d" is passed and lp picks its default printer.
    if (!printer.isEmpty()) arguments << "-d" << printer;
    // "--" ends the options: a file name that begins with "-" stays a file.
    arguments << "--" << file;
    return RunLp(arguments, error);
}

// The copies go to lp as "-n", so the PDF needs each sheet once. The file stays in place; EndDoc
// removes it after this returns.
bool CLpPrintDevice::Deliver(const QString& file, const QString& jobName, int copies) {
    QStringList arguments;
    if (!m_printer.isEmpty()) arguments << "-d" << m_printer;
    arguments << "-n" << QString::number(copies) << "-t" << jobName << "--" << file;
    QString error;
    if (!RunLp(arguments, error)) {
        SetError(error);
        return false;
    }
    return true;
}
