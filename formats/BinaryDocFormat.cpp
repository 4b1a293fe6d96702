/*
 * Reads and writes the binary document format, a run of four-character tags with values, and the
 * smaller signature object files. ReadLoaded and Write go through the same order: fixed head,
 * document chunks, page records, signatures, end record. Two digests run along with the bytes,
 * m_docDigest over the document up to its signatures and m_pageDigest over each page up to its
 * last layer. m_digestFlag switches them, and DigestPause leaves out selected values, so both
 * directions must pause at the same places. FlushDigests precedes each Init and Final of these
 * two. When a signed document is written with digests on, SealPage renews the pages' hash records
 * and the first signature receives the document digest.
 */
#include "formats/BinaryDocFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_map>

#include "foundation/security/DigestRecord.h"
#include "foundation/security/FileDigests.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageNode.h"
#include "model/library/SignatureList.h"
#include "platform/base/TextEncoding.h"

namespace {

// The page kinds a document holds (3, an older folder mark, is read as 1 before this is asked).
bool IsKnownPageKind(int kind) {
    // A page kind added to the model has to be listed here as well, or ReadPage refuses the files
    // that hold it.
    switch (kind) {
        case kPageKind:
        case kFolderKind:
        case kExternalDocumentKind:
        case kPdfTiffPageKind:
        case kExternalDocumentFolderKind:
        case kPdfTiffFolderKind:
            return true;
        default:
            return false;
    }
}

// Each text is a tag exactly as it stands in the file, including the dots, dashes and underscores
// that fill it to four characters. Changing one makes existing files unreadable.
constexpr std::uint32_t TAG_InPg = MakeTag("InPg");
constexpr std::uint32_t TAG_PgZm = MakeTag("PgZm");
constexpr std::uint32_t TAG_RVer = MakeTag("RVer");
constexpr std::uint32_t TAG_DTtl = MakeTag("DTtl");
constexpr std::uint32_t TAG_HVr = MakeTag(".HVr");
constexpr std::uint32_t TAG_Banr = MakeTag("Banr");
constexpr std::uint32_t TAG_Time = MakeTag("Time");
constexpr std::uint32_t TAG_AuId = MakeTag("AuId");
constexpr std::uint32_t TAG_KvP = MakeTag(".KvP");
constexpr std::uint32_t TAG_npi = MakeTag(".npi");
constexpr std::uint32_t TAG_CI = MakeTag("._CI");
constexpr std::uint32_t TAG_COI = MakeTag(".COI");
constexpr std::uint32_t TAG_PPO = MakeTag(".PPO");
constexpr std::uint32_t TAG_Sd = MakeTag("._Sd");
constexpr std::uint32_t TAG_Si = MakeTag("._Si");
constexpr std::uint32_t TAG_nPag = MakeTag("nPag");
constexpr std::uint32_t TAG_PTtl = MakeTag("PTtl");
constexpr std::uint32_t TAG_BTCL = MakeTag("BTCL");
constexpr std::uint32_t TAG_PImg = MakeTag("PImg");
constexpr std::uint32_t TAG_ImSz = MakeTag("ImSz");
constexpr std::uint32_t TAG_Rota = MakeTag("Rota");
constexpr std::uint32_t TAG_bDPI = MakeTag("bDPI");
constexpr std::uint32_t TAG_bPgC = MakeTag("bPgC");
constexpr std::uint32_t TAG_bScl = MakeTag("bScl");
constexpr std::uint32_t TAG_PgFg = MakeTag("PgFg");
constexpr std::uint32_t TAG_PgBg = MakeTag("PgBg");
constexpr std::uint32_t TAG_Calb = MakeTag("Calb");
constexpr std::uint32_t TAG_csPL = MakeTag("csPL");
constexpr std::uint32_t TAG_csPA = MakeTag("csPA");
constexpr std::uint32_t TAG_csSL = MakeTag("csSL");
constexpr std::uint32_t TAG_csSA = MakeTag("csSA");
constexpr std::uint32_t TAG_dPC = MakeTag("dPC_");
constexpr std::uint32_t TAG_dSC = MakeTag("dSC_");
constexpr std::uint32_t TAG_dPSC = MakeTag("dPSC");
constexpr std::uint32_t TAG_bDS = MakeTag("bDS_");
constexpr std::uint32_t TAG_PgID = MakeTag("PgID");
constexpr std::uint32_t TAG_Shp = MakeTag(".Shp");
constexpr std::uint32_t TAG_Fld = MakeTag(".Fld");
constexpr std::uint32_t TAG_PID = MakeTag(".PID");
constexpr std::uint32_t TAG_Ind = MakeTag(".Ind");
constexpr std::uint32_t TAG_PPW = MakeTag("-PPW");
constexpr std::uint32_t TAG_GIS = MakeTag(".GIS");
constexpr std::uint32_t TAG_EA = MakeTag(".EA_");
constexpr std::uint32_t TAG_ALay = MakeTag("ALay");
constexpr std::uint32_t TAG_nLay = MakeTag("nLay");
constexpr std::uint32_t TAG_PHR = MakeTag(".PHR");
constexpr std::uint32_t TAG_End = MakeTag(".---");
constexpr std::uint32_t TAG_DDS = MakeTag(".DDS");

constexpr std::uint32_t NO_ID_FILL = 0xCDCDCDCD;  // an id field never set by an old writer
// The array also holds a terminating zero; only its first four characters are written and
// compared.
constexpr char HEADER_MARKER[] = "#%$#";

// The first character goes into the low byte, as the readers build their field names: "ID" is 0x49
// and 0x44 and gives 0x4449.
std::uint16_t Name2(const char (&s)[3]) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[0]) | static_cast<unsigned char>(s[1])
                                                                             << 8);
}

// The C library's ctime form in English whatever the locale: "Wed Jun 30 21:49:08 1993\n".
std::string CTimeText(std::time_t when) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&when, &t);
    char text[64];
    // The remainders keep both table indexes in range. The line break at the end belongs to the
    // stored text.
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d\n", kDays[t.tm_wday % 7],
                  kMonths[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

const unsigned char* EmptyMessageDigest() {
    // The digest is computed on the first call and kept, and the language makes that
    // initialisation happen once even with several threads.
    static const auto digest = [] {
        std::array<unsigned char, 20> d{};
        CSha1::Compute("", 0, d.data());
        return d;
    }();
    return digest.data();
}

}  // namespace

int CompareStoredDigest(CDigestRecord& record, const unsigned char* computed) {
    // A stored digest equal to that of an empty message says nothing about real content, so it
    // gets state 0 instead of counting as a mismatch. If the computed digest is that of an empty
    // message too, the normal comparison applies.
    if (std::memcmp(record.GetBytes(), EmptyMessageDigest(), CDigestRecord::kSize) == 0 &&
        std::memcmp(computed, EmptyMessageDigest(), CDigestRecord::kSize) != 0) {
        record.SetState(0);
        return 0;
    }
    return record.Compare(computed);
}

// Switches the digests off for values kept outside them, and back on.
class DigestPause {
public:
    // The earlier value is saved before the flag is cleared, so a pause begun while the digests
    // are already off leaves them off. Restoring in the destructor also covers a read or write
    // that throws halfway.
    explicit DigestPause(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = false; }
    ~DigestPause() { m_flag = m_saved; }
    DigestPause(const DigestPause&) = delete;
    DigestPause& operator=(const DigestPause&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

CBinaryDocFormat::CBinaryDocFormat(int headerCode, const char* key) {
    SetUp(headerCode, key);
    m_refreshImageDigest = true;
}

void CBinaryDocFormat::SetUp(int headerCode, const char* key) {
    std::string keyText = key ? key : "";
    // The method that works with a key refuses one that is too short before any keystream is set
    // up.
    if (headerCode == SCRAMBLE_2099 && keyText.size() < SCRAMBLE_KEY_MIN) throw ZV_ERR_NOT_SUPPORTED;
    if (!SetUpScramblerMethod(headerCode, keyText, m_keystream)) throw ZV_ERR_NOT_SUPPORTED;
    // Code and key are stored only after both checks have passed, because Write later puts them
    // into the file's head.
    m_headerCode = headerCode;
    m_key = keyText;
}

// ---- values

std::uint32_t CBinaryDocFormat::ReadU32() {
    std::uint8_t b[4];
    ReadBytes(b, 4);
    // The value is put together byte by byte, lowest first, so the result does not depend on the
    // machine's byte order: 36 00 00 00 in hexadecimal is 54.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

double CBinaryDocFormat::ReadDouble() {
    std::uint8_t b[8];
    ReadBytes(b, 8);
    std::uint64_t bits = 0;
    // The loop runs from the last byte to the first, since the lowest byte is stored first; 1.0
    // stands in the file as six zero bytes, F0 and 3F. The bits are then copied rather than cast,
    // which C++ allows for any type of this sort.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::uint8_t CBinaryDocFormat::ReadByte() {
    std::uint8_t b;
    ReadBytes(&b, 1);
    return b;
}

std::string CBinaryDocFormat::ReadTextBytes() {
    std::int32_t n = ReadI32();
    // A zero or negative length reads as empty text, and no further bytes are taken.
    if (n <= 0) return {};
    if (static_cast<std::uint32_t>(n) > BINARY_TEXT_MAX) throw ZV_ERR_CORRUPT;
    // This stands before the string is sized, so that a damaged length is met before memory is
    // taken for it.
    RequireBytes(static_cast<std::uint32_t>(n));
    std::string text(static_cast<std::size_t>(n), '\0');
    ReadBytes(text.data(), text.size());
    return text;
}

// Earlier programs stored their texts in Windows-1252; this one stores UTF-8. The digests have
// already taken the bytes as they are stored.
std::string CBinaryDocFormat::ReadText() {
    return Utf8FromStoredText(ReadTextBytes());
}

CVector3 CBinaryDocFormat::ReadPoint() {
    CVector3 p;
    p.x = ReadDouble();
    p.y = ReadDouble();
    p.z = ReadDouble();
    return p;
}

void CBinaryDocFormat::SkipChunkValue() {
    // This works only for values that start with their own byte count. Tags whose values have
    // none, such as "PgZm", must be handled by name.
    Skip(ReadU32());
}

void CBinaryDocFormat::SkipChunkValueOutside() {
    // The pause starts before the length is read, so both length and value stay out of the
    // digests. The tag itself has been read by then, with the digests as they were.
    DigestPause pause(m_digestFlag);
    Skip(ReadU32());
}

// Shows which record comes next without using it up, so the loop that owns that record can still
// read it. Callers check that four bytes are left first.
std::uint32_t CBinaryDocFormat::PeekTag() {
    std::uint8_t b[4];
    PeekBytes(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void CBinaryDocFormat::ReadRaw20(unsigned char* destination, std::uint32_t length) {
    // Digest records hold exactly 20 bytes; any other length is a broken file.
    if (length != CDigestRecord::kSize) throw ZV_ERR_CORRUPT;
    ReadBytes(destination, CDigestRecord::kSize);
}

void CBinaryDocFormat::WriteU32(std::uint32_t v) {
    std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    WriteBytes(b, 4);
}

void CBinaryDocFormat::WriteDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    WriteBytes(b, 8);
}

void CBinaryDocFormat::WriteByte(std::uint8_t v) {
    WriteBytes(&v, 1);
}

void CBinaryDocFormat::WriteText(const std::string& text) {
    if (text.size() > BINARY_TEXT_MAX) throw ZV_ERR_ARGUMENT;  // no reader would take it back
    // The length precedes the bytes and no terminator follows: "AB" is stored as 02 00 00 00 41
    // 42, and an empty text as four zero bytes.
    WriteU32(static_cast<std::uint32_t>(text.size()));
    if (!text.empty()) WriteBytes(text.data(), text.size());
}

void CBinaryDocFormat::WritePoint(const CVector3& p) {
    WriteDouble(p.x);
    WriteDouble(p.y);
    WriteDouble(p.z);
}

// Writes a value with its length in front, which lets a reader that does not know the tag step
// over it. Level 2 under ".Ind" takes twelve bytes: the tag, the length 4 and the value 2. The
// readers of such tags expect this length, so it cannot be swapped for a plain tag and number.
void CBinaryDocFormat::WriteOptU32(std::uint32_t tag, std::uint32_t v) {
    WriteTag(tag);
    WriteU32(4);
    WriteU32(v);
}

void CBinaryDocFormat::WriteOptDouble(std::uint32_t tag, double v) {
    WriteTag(tag);
    WriteU32(8);
    WriteDouble(v);
}

// ---- reading

void CBinaryDocFormat::Read(const char* path, CDocumentModel* model, int /*partSelector*/) {
    LoadWholeFile(path);
    ReadLoaded(model);
}

void CBinaryDocFormat::ReadLoaded(CDocumentModel* model) {
    if (!model) throw ZV_ERR_ARGUMENT;
    m_model = model;
    // The failure record is shared, so the details of an earlier read are cleared before this one
    // can add its own.
    CurrentDocReadFailure() = CDocReadFailure();
    std::uint32_t pages = 0;
    try {
        // The digests must be running before the first tag is read, because Write starts its
        // document digest ahead of that point too.
        m_digestFlag = true;
        FlushDigests();
        m_docDigest.Init();
        if (m_position != 0) throw ZV_ERR_INTERNAL;
        RequireBytes(10);
        // Six characters of signature and four of header code make ten. They are stepped over
        // rather than read, and Write pauses the digests for the same ten bytes.
        m_position = 10;  // signature and header code, never scrambled
        std::int32_t initialPage = -1;

        // The two values must come in this order, but optional chunks may stand before either of
        // them. Both are bare four-byte numbers without a length.
        for (std::uint32_t wanted : {TAG_InPg, TAG_PgZm}) {
            std::uint32_t tag = ReadTag();
            while (tag != wanted) {
                if (!IsOptionalTag(tag)) throw ZV_ERR_CORRUPT;
                if (IsOutsideDigestTag(tag))
                    SkipChunkValueOutside();
                else
                    SkipChunkValue();
                tag = ReadTag();
            }
            std::int32_t value = ReadI32();
            if (wanted == TAG_InPg)
                initialPage = value;
            else
                model->SetZoomState(value);
        }

        char marker[4] = {};
        // With fewer than four bytes left nothing is read here, and the chunk reader below meets
        // the end of the data.
        bool peeked = BytesLeft() >= 4;
        if (peeked) ReadPlain(marker, 4);
        if (peeked && std::memcmp(marker, HEADER_MARKER, 4) == 0) {
            char field[DOC_HEADER_FIELD_SIZE];
            ReadPlain(field, sizeof field);
            // The field is filled up with zero bytes, so the text ends at the first of them or,
            // when there is none, at the full field size.
            model->SetHeaderField(std::string(field, strnlen(field, sizeof field)));
        } else if (peeked) {
            // These four bytes were the first chunk's tag and not the marker; they have to be read
            // again by ReadTag as part of the chunks.
            SeekBack(4);
        }

        ReadDocumentChunks(model);
        // ReadDocumentChunks returns right after the "nPag" tag, so the next four bytes are the
        // page count.
        pages = ReadU32();
        for (std::uint32_t i = 0; i < pages; ++i) {
            // Counted from 1 for the failure messages; 0 means that no page is being read.
            m_pageBeingRead = static_cast<int>(i + 1);
            ReadPage(model);
        }
        m_pageBeingRead = 0;
        // A page record after the last counted one: the count is damaged, and the pages are there.
        if (BytesLeft() >= 4) {
            const std::uint32_t next = PeekTag();
            if (next == TAG_PTtl || next == TAG_BTCL) {
                CurrentDocReadFailure().place = "it says it holds " + std::to_string(pages) +
                                                " pages, but another page record follows (at byte " +
                                                std::to_string(m_position) + ")";
                throw ZV_ERR_CORRUPT;
            }
        }
        // Inserting the pages chose a first page of its own.
        model->SetInitialPage(initialPage);

        FlushDigests();
        // The digest is closed before the signatures are read: it is stored inside the first of
        // them, so it cannot cover them.
        m_docDigest.Final();
        m_digestFlag = false;
        // Files whose page records end without ".---" give the last page the document's end record.
        if (BytesLeft() > 0 || !m_olderPageEnds) ReadSignatures(model);
        // Only the first signature is compared, matching Write, which stores the document digest
        // there alone. The outcome stays in the signature's digest record; a mismatch does not
        // make the read fail.
        if (CDigitalSignature* first = model->GetSignature(0))
            CompareStoredDigest(first->GetDigestRecord(), m_docDigest.GetDigest());
    } catch (ZV_ERR code) {
        CDocReadFailure& failure = CurrentDocReadFailure();
        failure.code = code;
        failure.offset = m_lastTagAt;
        // The last tag is spelled out from its low byte up, which gives its characters in file
        // order, with a question mark for an unprintable one. A tag of 0 leaves the record name
        // empty.
        for (int shift = 0; shift < 32 && m_lastTag != 0; shift += 8) {
            const char c = static_cast<char>((m_lastTag >> shift) & 0xFF);
            failure.record += c >= 0x20 && c < 0x7F ? c : '?';
        }
        failure.page = m_pageBeingRead;
        failure.pages = static_cast<int>(std::min<std::uint32_t>(pages, 0x7FFFFFFF));
        // Callers see data that ends too soon as a damaged file, while the failure record keeps
        // the original code.
        throw code == ZV_ERR_EOF ? ZV_ERR_CORRUPT : code;
    }
}

void CBinaryDocFormat::ReadDocumentChunks(CDocumentModel* model) {
    for (;;) {
        // Chunks may come in any order, and "nPag" ends them. A file without that tag leads to an
        // unexpected tag or the end of the data, and both end the read.
        std::uint32_t tag = ReadTag();
        switch (tag) {
            case TAG_nPag:
                return;
            case TAG_RVer:
                model->SetVersion(ReadText());
                break;
            case TAG_DTtl:
                model->SetTitle(ReadText());
                break;
            case TAG_Banr:
                model->SetBanner(ReadText());
                break;
            case TAG_Time: {
                // Time stamp, author, project string and two further values are read with the
                // digests paused, so changing them does not change the document digest. Each pause
                // must have its counterpart in WriteDocumentChunks.
                DigestPause pause(m_digestFlag);
                model->SetTimeStamp(ReadText());
                break;
            }
            case TAG_AuId: {
                DigestPause pause(m_digestFlag);
                model->SetAuthorId(ReadText());
                break;
            }
            case TAG_CI: {
                DigestPause pause(m_digestFlag);
                model->SetProjectString(ReadText());
                break;
            }
            case TAG_Si: {
                DigestPause pause(m_digestFlag);
                model->SetSiText(ReadText());
                break;
            }
            case TAG_COI:
                model->SetProjectCode(ReadText());
                break;
            case TAG_PPO:
                model->SetPPOText(ReadText());
                break;
            case TAG_Sd: {
                DigestPause pause(m_digestFlag);
                std::uint32_t length = ReadU32();
                if (length == 4)
                    model->SetSdValue(ReadU32());
                else
                    Skip(length);
                break;
            }
            case TAG_HVr:
            case TAG_KvP:
            case TAG_npi: {
                std::uint32_t length = ReadU32();
                // A length other than 4 is stepped over instead of refused, and the model keeps
                // the value it had.
                if (length != 4) {
                    Skip(length);
                    break;
                }
                std::uint32_t v = ReadU32();
                if (tag == TAG_HVr)
                    model->SetHeaderRevision(static_cast<int>(v));
                else if (tag == TAG_KvP)
                    model->SetHasPreviews(v != 0);
                else
                    model->SetNextPageId(v);
                break;
            }
            default:
                // A tag that is not optional may have a value without a length. The start of the
                // next tag could then not be found, so reading stops here.
                if (!IsOptionalTag(tag)) throw ZV_ERR_CORRUPT;
                if (IsOutsideDigestTag(tag))
                    SkipChunkValueOutside();
                else
                    SkipChunkValue();
                break;
        }
    }
}

void CBinaryDocFormat::ReadImageItem(CPageNode* page, bool notFirst) {
    std::string file = ReadText();
    int colour = ReadI32();
    bool visible = ReadByte() != 0;
    // The page's first stored image fills the image item that the page already has; later ones, or
    // a first one on a page without such an item, are added.
    CPageImage* image = notFirst ? nullptr : page->GetPageImage();
    if (!image) {
        if (!page->AddImageItem(file, colour, visible, 0)) throw ZV_ERR_OUT_OF_MEMORY;
        return;
    }
    image->SetImageFileName(file);
    image->SetColor(colour);
    image->SetVisible(visible);
}

void CBinaryDocFormat::ReadPage(CDocumentModel* model) {
    std::unique_ptr<CPageNode> owned;
    try {
        owned = std::make_unique<CPageNode>(kPageKind, "");
    } catch (const std::bad_alloc&) {
        throw ZV_ERR_OUT_OF_MEMORY;
    }
    // The page stays owned by the local pointer until it is complete, so a failure in the middle
    // frees it and the model never holds a half-read page.
    CPageNode* page = owned.get();
    std::uint32_t storedIndent = 1;  // ".Ind", or the first level without one
    // Every page starts a fresh digest, but only while the digests are on as a whole.
    if (m_digestFlag) {
        FlushDigests();
        m_pageDigest.Init();
        m_pageDigestOn = true;
    }
    unsigned char pageDigest[CDigestRecord::kSize] = {};
    bool havePageDigest = false;
    bool sawImage = false;
    bool layersRead = false;
    std::int32_t activeLayer = 0;
    CLayer* active = nullptr;
    bool done = false;
    // Tags may come in nearly any order, with two ties: "ALay" has to precede "nLay", which uses
    // it, and the hash records have to follow the layers, because the page digest is complete only
    // then.
    while (!done) {
        std::uint32_t tag = ReadTag();
        switch (tag) {
            case TAG_PTtl:
                page->SetTitle(ReadText());
                break;
            case TAG_BTCL: {
                // This is a counted list, while "PImg" holds a single image. Both share sawImage,
                // so an image from the second source is added and does not overwrite the first.
                std::uint32_t n = ReadU32();
                for (std::uint32_t i = 0; i < n; ++i) {
                    ReadImageItem(page, sawImage);
                    sawImage = true;
                }
                break;
            }
            case TAG_PImg:
                ReadImageItem(page, sawImage);
                sawImage = true;
                break;
            case TAG_ImSz:
                page->SetImageSize(ReadI32());
                break;
            case TAG_Rota:
                page->SetRotation(ReadI32());
                break;
            case TAG_bDPI:
                page->SetEntitiesInPixels(ReadU32() != 0);
                break;
            case TAG_bPgC:
                page->SetUseOwnColors(ReadU32() != 0);
                break;
            case TAG_bScl:
                page->SetUsePageScale(ReadU32() != 0);
                break;
            case TAG_PgFg:
                page->SetForegroundColor(ReadI32());
                break;
            case TAG_PgBg:
                page->SetBackgroundColor(ReadI32());
                break;
            case TAG_Calb:
                page->SetScale(ReadDouble());
                break;
            case TAG_csPL:
                page->SetLinearUnitName(ReadText());
                break;
            case TAG_csPA:
                page->SetAreaUnitName(ReadText());
                break;
            case TAG_csSL:
                page->SetSecondaryLinearUnitName(ReadText());
                break;
            case TAG_csSA:
                page->SetSecondaryAreaUnitName(ReadText());
                break;
            case TAG_dPC:
                page->SetPrimaryConversion(ReadDouble());
                break;
            case TAG_dSC:
                page->SetSecondaryConversion(ReadDouble());
                break;
            case TAG_dPSC:
                page->SetPrimarySecondaryConversion(ReadDouble());
                break;
            case TAG_bDS:
                page->SetDsFlag(ReadU32() != 0);
                break;
            case TAG_PgID: {
                std::uint32_t id = ReadU32();
                page->SetId(id == NO_ID_FILL ? kNoPageId : id);
                break;
            }
            case TAG_Shp: {
                // The pause covers the length as well, as it does in WritePage.
                DigestPause pause(m_digestFlag);
                std::uint32_t length = ReadU32();
                if (length == 4)
                    page->SetShpFlag(ReadU32() != 0);
                else
                    Skip(length);
                break;
            }
            case TAG_Fld:
            case TAG_Ind: {
                std::uint32_t length = ReadU32();
                if (length != 4) {
                    Skip(length);
                    break;
                }
                const std::uint32_t v = ReadU32();
                // Kind 3 is an older folder mark; an indent of 0 is the first level.
                if (tag == TAG_Ind) {
                    // An indent of 0 is raised to 1. It is only remembered here and checked
                    // against the open folders once the whole page is read.
                    storedIndent = v < 1 ? 1 : v;
                    break;
                }
                page->SetKind(v == 3 ? kFolderKind : static_cast<int>(v));
                // The check runs on the converted kind, so an old 3 passes as a folder, while a
                // number too large for an int matches no known kind.
                if (!IsKnownPageKind(page->GetKind())) {
                    CurrentDocReadFailure().place = "page " + std::to_string(m_pageBeingRead) +
                                                    " is of the kind " + std::to_string(v) +
                                                    ", which no document holds";
                    throw ZV_ERR_CORRUPT;
                }
                break;
            }
            case TAG_PID: {
                unsigned char digest[CDigestRecord::kSize];
                ReadRaw20(digest, ReadU32());
                page->SetImageDigest(digest);
                break;
            }
            case TAG_PPW: {
                std::string password = ReadText();
                if (!password.empty()) page->AddPassword(password);
                break;
            }
            case TAG_GIS: {
                std::uint32_t length = ReadU32();
                // Four points of two doubles take 64 bytes and the rotation 8, 72 in all. A
                // shorter record is skipped whole; a longer one is used, and its extra bytes are
                // skipped below.
                if (length < 72) {
                    Skip(length);
                    break;
                }
                CExternalCoordinates& gis = page->GetExternalCoordinates();
                CVector3* points[] = {&gis.pagePointA, &gis.pagePointB, &gis.externalPointA,
                                      &gis.externalPointB};
                for (CVector3* p : points) {
                    p->x = ReadDouble();
                    p->y = ReadDouble();
                }
                gis.rotation = ReadDouble();
                Skip(length - 72);
                break;
            }
            case TAG_EA: {
                std::uint32_t length = ReadU32();
                // The length is checked before the vector is sized from it.
                RequireBytes(length);
                // Each point takes 16 bytes, two doubles, and the third coordinate is not stored.
                // A length of 50 gives three points and leaves two bytes for the skip below.
                std::vector<CVector3> area(length / 16);
                for (CVector3& p : area) {
                    p.x = ReadDouble();
                    p.y = ReadDouble();
                    p.z = 0;
                }
                Skip(length % 16);
                page->GetExternalCoordinates().areaPoints = std::move(area);
                break;
            }
            case TAG_ALay:
                activeLayer = ReadI32();
                break;
            case TAG_nLay: {
                // A second layer list is refused: the page digest is closed after the first one,
                // and the active layer's place is counted within one list.
                if (layersRead) throw ZV_ERR_CORRUPT;
                layersRead = true;
                std::uint32_t k = ReadU32();
                for (std::uint32_t i = 0; i < k; ++i) ReadLayer(page, static_cast<int>(i));
                // The digest ends with the last layer, so the hash records that follow are not
                // part of what they vouch for. SealPage closes it at the same point.
                if (m_pageDigestOn) {
                    FlushDigests();
                    m_pageDigest.Final();
                    m_pageDigest.CopyDigest(pageDigest);
                    havePageDigest = true;
                    m_pageDigestOn = false;
                }
                // The stored number counts layers only, from 1, and passes over images. With the
                // items image, layer A, image, layer B, a 2 means B. A 0 or a number beyond the
                // last layer selects nothing.
                if (activeLayer > 0) {
                    int seen = 0;
                    for (int i = 0; i < page->GetItemCount(); ++i) {
                        CLayer* layer = page->GetLayerAt(i);
                        if (layer && ++seen == activeLayer) {
                            active = layer;
                            break;
                        }
                    }
                }
                if (BytesLeft() < 4) {
                    done = true;
                } else {
                    // In older files the next page may follow the layers without an end tag. The
                    // flag then lets ReadLoaded accept a document with nothing left after its last
                    // page.
                    std::uint32_t next = PeekTag();
                    if (next == TAG_PTtl || next == TAG_BTCL) {
                        done = true;
                        m_olderPageEnds = true;
                    }
                }
                break;
            }
            case TAG_End:
                Skip(ReadU32());
                done = true;
                break;
            case TAG_PHR:
                // Before "nLay" has been read havePageDigest is false, and the record is then
                // stored without being compared.
                ReadPageHashRecords(page, pageDigest, havePageDigest);
                break;
            default:
                if (!IsOptionalTag(tag)) throw ZV_ERR_CORRUPT;
                if (IsOutsideDigestTag(tag))
                    SkipChunkValueOutside();
                else
                    SkipChunkValue();
                break;
        }
    }
    // Each page's digest stands on its own: a page without hash records is unknown, and the
    // pages after it are still checked.
    m_pageDigestOn = false;
    std::uint32_t id = page->PeekId();
    // The model's next free id is kept above every id read, so a new page cannot be given one in
    // use: an id of 12 with 5 as the next free one moves that to 13.
    if (id != kNoPageId && id >= model->GetNextPageId()) model->SetNextPageId(id + 1);
    // An indent deeper than one level below the open folders has no place in the tree: the levels
    // between would be lost without a word.
    const int openDepth = model->GetOpenFolderIndent();
    // With the open folder at level 1 an indent of 2 is accepted, and 3 is refused because level 2
    // would be missing.
    if (storedIndent > static_cast<std::uint32_t>(openDepth) + 1) {
        CDocReadFailure& failure = CurrentDocReadFailure();
        failure.place =
            "page " + std::to_string(m_pageBeingRead) + " has the indent " + std::to_string(storedIndent) +
            ", more than one level below the folder it follows (level " + std::to_string(openDepth) + ")";
        throw ZV_ERR_CORRUPT;
    }
    // The indent has to be set first, since AddPageAtIndent places the page by it. Ownership then
    // passes to the model.
    page->SetIndent(static_cast<int>(storedIndent));
    CPageNode* added = model->AddPageAtIndent(std::move(owned));
    if (!added) throw ZV_ERR_INTERNAL;
    // No drawing set nests folders this deep; a file that does is broken, and the tree's
    // recursive walks must not run out of stack on it.
    if (added->GetIndent() > BINARY_MAX_DEPTH) throw ZV_ERR_CORRUPT;
    // Inserting the page chose its default layer; the stored one is set afterwards.
    if (active) page->SetActiveLayer(active);
}

void CBinaryDocFormat::ReadPageHashRecords(CPageNode* page, const unsigned char* pageDigest,
                                           bool havePageDigest) {
    // The total is signed and wider than the stored number, so an inner length larger than the
    // rest takes it below zero and ends the loop instead of wrapping round. A record as written
    // counts 54 - 26 - 26 - 2 = 0.
    std::int64_t total = ReadU32();
    while (total > 0) {
        char name[2];
        ReadBytes(name, 2);
        total -= 2;
        // The closing "--" has neither length nor value, so only its two bytes are counted off.
        if (name[0] == '-' && name[1] == '-') continue;
        std::uint32_t n = ReadU32();
        total -= 4 + static_cast<std::int64_t>(n);
        bool image = name[0] == 'I' && name[1] == 'H';
        bool data = name[0] == 'D' && name[1] == 'H';
        if (!image && !data) {
            Skip(n);
            continue;
        }
        // A second record of the same name is refused, so it cannot replace a digest that was
        // already read.
        if ((image ? page->GetHashRecordIH() : page->GetHashRecordDH()) != nullptr) throw ZV_ERR_CORRUPT;
        unsigned char bytes[CDigestRecord::kSize];
        ReadRaw20(bytes, n);
        CDigestRecord* record = image ? page->CreateHashRecordIH() : page->CreateHashRecordDH();
        if (!record) throw ZV_ERR_OUT_OF_MEMORY;
        record->SetBytes(bytes);
        // State 0 holds until something has been compared. Below, only the page's data digest is
        // compared; the image digest keeps state 0 on reading.
        record->SetState(0);
        if (data && havePageDigest) CompareStoredDigest(*record, pageDigest);
    }
}

void CBinaryDocFormat::ReadSignatures(CDocumentModel* model) {
    std::uint32_t tag = ReadTag();
    while (tag == TAG_DDS) {
        ReadU32();  // the record's byte count; the fields end with "--"
        CSignatureFields fields;
        // A signature from a file starts out locked. Its own "LK" field may replace that, so an
        // omitted field leaves it locked.
        fields.Lock = SIG_LOCKED;
        CDigitalSignature* signature = model->CreateSignature(fields);
        if (!signature) throw ZV_ERR_OUT_OF_MEMORY;
        ReadSignatureFields(*signature);
        // The tag is still that of a signature when the loop is left here, so the check below
        // reports the missing end record.
        if (BytesLeft() < 4) break;
        tag = ReadTag();
    }
    // The document ends with its end record: without it the file was cut after its last page.
    if (tag != TAG_End || BytesLeft() < 4) throw ZV_ERR_EOF;
    // The length of the end record, which Write stores as 0, is taken but not used.
    ReadU32();
}

void CBinaryDocFormat::ReadSignatureFields(CDigitalSignature& signature) {
    for (;;) {
        std::uint8_t name[2];
        // Fields go by name and not by position, and "--" ends them. Except for that one, each has
        // a length after its name, so an unknown field can be skipped.
        ReadBytes(name, 2);
        std::uint16_t n2 = static_cast<std::uint16_t>(name[0] | name[1] << 8);
        if (n2 == Name2("--")) return;
        int textField = n2 == Name2("ID")   ? SIG_FIELD_ID
                        : n2 == Name2("SN") ? SIG_FIELD_SIGNATORY
                        : n2 == Name2("OI") ? SIG_FIELD_OTHER_INFO
                        : n2 == Name2("NT") ? SIG_FIELD_NOTES
                        : n2 == Name2("PW") ? SIG_FIELD_PASSWORD
                                            : -1;
        if (textField >= 0) {
            std::string text = ReadText();
            signature.SetField(textField, text.c_str());  // up to its first zero byte
        } else if (n2 == Name2("SI")) {
            // The picture is taken as raw bytes, because the conversion that ReadText applies
            // would damage it.
            std::string image = ReadTextBytes();
            signature.SetImage(reinterpret_cast<const std::uint8_t*>(image.data()),
                               static_cast<std::uint32_t>(image.size()));
        } else if (n2 == Name2("HD")) {
            unsigned char digest[CDigestRecord::kSize];
            ReadRaw20(digest, ReadU32());
            signature.GetDigestRecord().SetBytes(digest);
        } else if (n2 == Name2("TS") || n2 == Name2("LK")) {
            std::uint32_t length = ReadU32();
            if (length != 4) {
                Skip(length);
                continue;
            }
            std::int32_t v = ReadI32();
            if (n2 == Name2("TS"))
                signature.SetTimeStamp(v);
            else
                signature.SetLock(v);
        } else {
            SkipChunkValue();
        }
    }
}

// ---- writing

// The image files a sealing save digests, started on workers before the first page is written, so that
// digesting them overlaps writing the records. Each page finds its file's digest by its own entry; pages
// of one multi-page file share one digest of it.
class CImageDigestPlan {
public:
    void Add(const CPageNode* page, const std::string& path) {
        // The index offered is the place the path takes if it is new; otherwise the earlier one is
        // returned. Pages 1 and 2 in one file and page 3 in another give two paths and the indexes
        // 0, 0 and 1.
        auto [at, added] = m_fileIndex.emplace(path, m_paths.size());
        if (added) m_paths.push_back(path);
        m_pageFile.emplace(page, at->second);
    }
    // The path list is moved away here, so every page must have been added before this call.
    void Start() { m_digests = std::make_unique<CFileDigests>(std::move(m_paths)); }
    // Null when the page's file was not planned (the caller digests it itself).
    const CFileDigests::Result* Find(const CPageNode* page) {
        auto it = m_pageFile.find(page);
        // Wait makes the caller stand by until that file's digest is ready, so a page may ask for
        // it at any time after Start.
        return it == m_pageFile.end() || !m_digests ? nullptr : &m_digests->Wait(it->second);
    }

private:
    std::vector<std::string> m_paths;
    std::unordered_map<std::string, std::size_t> m_fileIndex;
    std::unordered_map<const CPageNode*, std::size_t> m_pageFile;
    std::unique_ptr<CFileDigests> m_digests;
};

namespace {
// Plans the image digests that SealPage will take, page by page in the order the pages are written.
void PlanImageDigests(const CPageNode* page, bool refreshAll, CImageDigestPlan& plan) {
    const CDigestRecord* ih = page->GetHashRecordIH();
    // The test mirrors the one in SealPage and should change with it. A page left out here is
    // still digested, but only when its turn to be written comes.
    const bool refresh = refreshAll || !ih || ih->IsEmpty();
    if (refresh && !page->GetImageFile(true).empty()) {
        const std::string path = page->GetItemImagePath(0, true, 0);
        if (!path.empty()) plan.Add(page, path);
    }
    for (const auto& child : page->GetChildPages()) PlanImageDigests(child.get(), refreshAll, plan);
}

// Clears the member on every way out of Write, because the plan it points to is a local variable
// there.
struct PlanScope {
    CImageDigestPlan*& slot;
    ~PlanScope() { slot = nullptr; }
};
}  // namespace

void CBinaryDocFormat::Write(const char* path, CDocumentModel* model) {
    if (!model || !model->GetRoot()) throw ZV_ERR_ARGUMENT;
    m_model = model;
    CImageDigestPlan plan;
    const PlanScope planScope{m_imageDigests};
    // Files are planned only when SealPage will use their digests, that is with digests on and at
    // least one signature present.
    if (m_digestFlag && model->GetSignatures() && model->GetSignatures()->GetCount() > 0) {
        for (const auto& child : model->GetRoot()->GetChildPages())
            PlanImageDigests(child.get(), m_refreshImageDigest, plan);
        m_imageDigests = &plan;
    }
    BeginOutput(path);
    // The workers start only after the output has been opened, so a path that cannot be written
    // costs no digesting.
    if (m_imageDigests) plan.Start();
    try {
        // The flag is switched off for the signatures further down and put back from this copy
        // before the output is committed.
        bool digests = m_digestFlag;
        if (digests) {
            FlushDigests();
            m_docDigest.Init();
        }
        {
            DigestPause pause(m_digestFlag);
            WritePlain("ZX2000", 6);
            char code[8];
            // The code always takes four characters: "NULL" for 0, otherwise digits filled up with
            // zeros, so 7 becomes "0007". The remainder holds it to four digits.
            if (m_headerCode == 0)
                std::memcpy(code, "NULL", 4);
            else
                std::snprintf(code, sizeof code, "%04d", m_headerCode % 10000);
            WritePlain(code, 4);
        }
        WriteTag(TAG_InPg);
        WriteI32(model->GetInitialPage());
        WriteTag(TAG_PgZm);
        WriteI32(model->GetZoomState());
        // A keyed document keeps its key where the reader looks for it; without it the document
        // could never be opened again.
        if (m_reserveHeaderField || m_headerCode == SCRAMBLE_2099) {
            // The field starts out all zero, so the reader finds the end of a key shorter than the
            // field.
            char field[DOC_HEADER_FIELD_SIZE] = {};
            if (m_headerCode == SCRAMBLE_2099)
                std::memcpy(field, m_key.data(), std::min(m_key.size(), sizeof field));
            WritePlain(HEADER_MARKER, 4);
            WritePlain(field, sizeof field);
        }
        WriteDocumentChunks(model);
        CPageNode* root = model->GetRoot();
        // The root is not written; its children are the first level, which is depth 1.
        for (const auto& child : root->GetChildPages()) WritePage(child.get(), 1);

        CSignatureList* signatures = model->GetSignatures();
        bool signedDocument = signatures && signatures->GetCount() > 0;
        if (m_digestFlag && signedDocument) {
            FlushDigests();
            m_docDigest.Final();
            CDigitalSignature* first = signatures->GetAt(0);
            if (!first) throw ZV_ERR_INTERNAL;
            // The digest is final by now and covers everything up to the last page. It goes into
            // the first signature, the one ReadLoaded compares.
            first->GetDigestRecord().SetBytes(m_docDigest.GetDigest());
            first->GetDigestRecord().SetState(1);
            first->StampTime();
        }
        // Signatures and the end record stay outside the digest, as they do on reading.
        m_digestFlag = false;
        if (signedDocument) WriteSignatures(*signatures);
        WriteTag(TAG_End);
        WriteU32(0);
        m_digestFlag = digests;
        CommitOutput();
    } catch (...) {
        AbandonOutput();
        // The unfinished output is given up first, and the same error then goes on to the caller.
        throw;
    }
}

void CBinaryDocFormat::WriteDocumentChunks(CDocumentModel* model) {
    if (!model->GetVersion().empty()) {
        WriteTag(TAG_RVer);
        WriteText(model->GetVersion());
    }
    WriteTag(TAG_DTtl);
    WriteText(model->GetTitle());
    WriteOptU32(TAG_HVr, static_cast<std::uint32_t>(model->GetHeaderRevision()));
    WriteTag(TAG_Banr);
    WriteText(model->GetBanner());
    // The model receives the new time as well, so after saving it shows what the file holds.
    model->SetTimeStamp(CTimeText(std::time(nullptr)));
    WriteTag(TAG_Time);
    {
        // The tag is written before the pause and the text within it, so the digest covers the tag
        // alone, just as when reading.
        DigestPause pause(m_digestFlag);
        WriteText(model->GetTimeStamp());
    }
    WriteTag(TAG_AuId);
    {
        DigestPause pause(m_digestFlag);
        WriteText(model->GetAuthorId());
    }
    WriteOptU32(TAG_KvP, model->GetHasPreviews() ? 1 : 0);
    WriteOptU32(TAG_npi, model->GetNextPageId());
    WriteTag(TAG_CI);
    {
        DigestPause pause(m_digestFlag);
        WriteText(model->GetProjectString());
    }
    WriteTag(TAG_COI);
    WriteText(model->GetProjectCode());
    WriteTag(TAG_PPO);
    WriteText(model->GetPPOText());
    WriteTag(TAG_Sd);
    {
        DigestPause pause(m_digestFlag);
        // Here the length is inside the pause too, because the reader pauses before it reads the
        // length.
        WriteU32(4);
        WriteU32(model->GetSdValue());
    }
    WriteTag(TAG_Si);
    {
        DigestPause pause(m_digestFlag);
        WriteText(model->GetSiText());
    }
    // This has to be the last chunk: the reader leaves its chunk loop at this tag and takes the
    // following number as the count of page records.
    WriteTag(TAG_nPag);
    WriteU32(static_cast<std::uint32_t>(model->GetPageCount()));
}

void CBinaryDocFormat::WriteImageItem(const CPageImage* item) {
    // File, colour and visibility follow each other without a length, in the order ReadImageItem
    // takes them.
    WriteText(item->GetImageFileName());
    WriteI32(item->GetColor());
    WriteByte(item->IsVisible() ? 1 : 0);
}

void CBinaryDocFormat::WritePage(CPageNode* page, int depth) {
    if (m_digestFlag) {
        FlushDigests();
        m_pageDigest.Init();
        m_pageDigestOn = true;
    }
    if (!page->GetTitle().empty()) {
        // A title, when there is one, opens the record; otherwise the image list does, and that is
        // always written. ReadLoaded and ReadPage recognise the start of a page by these two tags,
        // so nothing may be written ahead of them.
        WriteTag(TAG_PTtl);
        WriteText(page->GetTitle());
    }
    std::vector<const CPageImage*> images;
    // The list is gathered first because its count precedes the items. Transient images are left
    // out of both.
    for (const auto& item : page->GetItems())
        if (item->GetKind() == kPageImageItem && !item->IsTransient())
            images.push_back(static_cast<const CPageImage*>(item.get()));
    WriteTag(TAG_BTCL);
    WriteU32(static_cast<std::uint32_t>(images.size()));
    for (const CPageImage* image : images) WriteImageItem(image);
    WriteTag(TAG_ImSz);
    WriteI32(page->GetImageSize());
    if (page->GetRotation() != 0) {
        WriteTag(TAG_Rota);
        WriteI32(page->GetRotation());
    }
    // A flag is written only when it is set, so a missing tag reads back as a new page's own
    // value. The same holds for the colours, scales and unit names below: each value left out has
    // to be what a new page starts with.
    auto writeFlag = [&](std::uint32_t tag, bool on) {
        if (!on) return;
        WriteTag(tag);
        WriteU32(1);
    };
    writeFlag(TAG_bDPI, page->GetEntitiesInPixels());
    writeFlag(TAG_bPgC, page->GetUseOwnColors());
    writeFlag(TAG_bScl, page->GetUsePageScale());
    if (page->GetForegroundColor() != 0) {
        WriteTag(TAG_PgFg);
        WriteI32(page->GetForegroundColor());
    }
    if (page->GetBackgroundColor() != 0xFFFFFF) {
        WriteTag(TAG_PgBg);
        WriteI32(page->GetBackgroundColor());
    }
    auto writeDouble = [&](std::uint32_t tag, double v) {
        if (v == 1.0) return;
        WriteTag(tag);
        WriteDouble(v);
    };
    writeDouble(TAG_Calb, page->GetScale());
    auto writeUnit = [&](std::uint32_t tag, const std::string& v, const char* dflt) {
        if (v == dflt) return;
        WriteTag(tag);
        WriteText(v);
    };
    writeUnit(TAG_csPL, page->GetLinearUnitName(), "Inches");
    writeUnit(TAG_csPA, page->GetAreaUnitName(), "Sq. Inches");
    writeUnit(TAG_csSL, page->GetSecondaryLinearUnitName(), "Inches");
    writeUnit(TAG_csSA, page->GetSecondaryAreaUnitName(), "Sq. Inches");
    writeDouble(TAG_dPC, page->GetPrimaryConversion());
    writeDouble(TAG_dSC, page->GetSecondaryConversion());
    writeDouble(TAG_dPSC, page->GetPrimarySecondaryConversion());
    writeFlag(TAG_bDS, page->GetDsFlag());
    WriteTag(TAG_PgID);
    WriteU32(page->PeekId());
    WriteTag(TAG_Shp);
    {
        DigestPause pause(m_digestFlag);
        WriteU32(4);
        WriteU32(page->GetShpFlag() ? 1 : 0);
    }
    // Kind 0 is left out, since ReadPage creates its pages with a kind of its own; others are
    // stored with a length.
    if (page->GetKind() != 0) WriteOptU32(TAG_Fld, static_cast<std::uint32_t>(page->GetKind()));
    if (!page->IsImageDigestEmpty()) {
        WriteTag(TAG_PID);
        WriteU32(20);
        WriteBytes(page->GetImageDigest(), 20);
    }
    // Level 1 is what the reader assumes without this tag. Deeper pages need it, because the
    // records lie one after another and only the indent restores the tree.
    if (depth > 1) WriteOptU32(TAG_Ind, static_cast<std::uint32_t>(depth));
    for (int i = 0; i < page->GetPasswordCount(); ++i) {
        std::string password = page->GetPassword(i);
        if (password.empty()) continue;
        WriteTag(TAG_PPW);
        WriteText(password);
    }
    const CExternalCoordinates& gis = page->GetExternalCoordinates();
    if (gis.IsSet()) {
        WriteTag(TAG_GIS);
        // Four points of two doubles and the rotation: 4 * 16 + 8 = 72 bytes.
        WriteU32(72);
        for (const CVector3* p :
             {&gis.pagePointA, &gis.pagePointB, &gis.externalPointA, &gis.externalPointB}) {
            WriteDouble(p->x);
            WriteDouble(p->y);
        }
        WriteDouble(gis.rotation);
    }
    // An outline of three points or fewer is not written. Four points take 64 bytes, since only x
    // and y are stored.
    if (gis.areaPoints.size() > 3) {
        WriteTag(TAG_EA);
        WriteU32(static_cast<std::uint32_t>(16 * gis.areaPoints.size()));
        for (const CVector3& p : gis.areaPoints) {
            WriteDouble(p.x);
            WriteDouble(p.y);
        }
    }
    // The active layer is stored as its place among the page's layers (from 1), which is how
    // every reader counts it, also on pages with further image items.
    if (CLayer* active = page->GetStoredActiveLayer()) {
        int ordinal = 0;
        for (int i = 0; i < page->GetItemCount(); ++i) {
            CLayer* layer = page->GetLayerAt(i);
            if (!layer) continue;
            ++ordinal;
            if (layer == active) {
                WriteTag(TAG_ALay);
                WriteI32(ordinal);
                break;
            }
        }
    }

    // The count precedes the records, so this loop must choose the same items as the writing loop
    // below. Every layer counts, and so does the item at index 1 when it is an image: image,
    // image, layer gives 2. A layer at index 1 counts once.
    int records = 0;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        const CPageItem* item = page->GetItem(i);
        if (item->GetKind() == kLayerItem || i == 1) ++records;
    }
    WriteTag(TAG_nLay);
    WriteU32(static_cast<std::uint32_t>(records));
    int record = 0;
    for (int i = 0; i < page->GetItemCount(); ++i) {
        CPageItem* item = page->GetItem(i);
        if (item->GetKind() == kLayerItem) {
            WriteLayer(static_cast<CLayer*>(item), record++, i);
        } else if (i == 1) {
            WriteForegroundLayer(static_cast<const CPageImage*>(item));
            ++record;
        }
    }
    // Sealing comes after the last layer, where the page digest ends, and before the hash records
    // that store its result.
    SealPage(page);

    if (CDigestRecord* dh = page->GetHashRecordDH()) {
        CDigestRecord* ih = page->GetHashRecordIH();
        static const unsigned char kZero[CDigestRecord::kSize] = {};
        WriteTag(TAG_PHR);
        // Each of the two digests takes 2 + 4 + 20 = 26 bytes, and the closing "--" makes 54.
        // Without an image record zeros fill its place, so the size stays the same.
        WriteU32(54);
        WriteBytes("IH", 2);
        WriteU32(20);
        WriteBytes(ih ? ih->GetBytes() : kZero, 20);
        WriteBytes("DH", 2);
        WriteU32(20);
        WriteBytes(dh->GetBytes(), 20);
        WriteBytes("--", 2);
    }
    WriteTag(TAG_End);
    WriteU32(0);
    // Children follow their parent's finished record, one level deeper, which is the order in
    // which the reader hangs them into the tree.
    for (const auto& child : page->GetChildPages()) WritePage(child.get(), depth + 1);
}

void CBinaryDocFormat::SealPage(CPageNode* page) {
    unsigned char pageDigest[CDigestRecord::kSize] = {};
    // The running digest is closed even for an unsigned document, so it does not go on into this
    // page's remaining bytes.
    if (m_pageDigestOn) {
        FlushDigests();
        m_pageDigest.Final();
        m_pageDigest.CopyDigest(pageDigest);
        m_pageDigestOn = false;
    }
    CSignatureList* signatures = m_model->GetSignatures();
    // Without signatures no hash records are created or changed; those a page already has are
    // written as they are.
    if (!signatures || signatures->GetCount() == 0) return;
    bool refresh = m_refreshImageDigest;
    CDigestRecord* ih = page->GetHashRecordIH();
    if (!ih) {
        ih = page->CreateHashRecordIH();
        // A record just created holds no digest yet, so it is filled whatever the general setting
        // says.
        refresh = true;
    }
    CDigestRecord* dh = page->GetHashRecordDH();
    if (!dh) dh = page->CreateHashRecordDH();
    if (!ih || !dh) throw ZV_ERR_OUT_OF_MEMORY;
    if (ih->IsEmpty()) refresh = true;
    // With digests off there is no page digest to store, so existing values are left alone.
    if (!m_digestFlag) return;
    if (refresh) {
        if (page->GetImageFile(true).empty()) {
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            // A page without an image file has nothing to digest, so its record gets a marker made
            // from the current time and the page's index.
            ih->SetHashMarker(local, m_model->GetPageIndex(page));
            ih->SetState(1);
        } else {
            // An image that cannot be read gives no digest: recording the digest of nothing as
            // valid would vouch for a file nobody checked.
            unsigned char digest[CDigestRecord::kSize];
            if (DigestPageImage(page, digest)) {
                ih->SetBytes(digest);
                ih->SetState(1);
            } else {
                ih->SetState(0);
            }
        }
    }
    dh->SetBytes(pageDigest);
    dh->SetState(1);
}

bool CBinaryDocFormat::DigestPageImage(const CPageNode* page, unsigned char* digest) {
    // A planned result is used even when its file could not be read; it then reports failure
    // without trying the file again and leaves the caller's buffer untouched.
    if (const CFileDigests::Result* planned = m_imageDigests ? m_imageDigests->Find(page) : nullptr) {
        if (planned->read) std::memcpy(digest, planned->digest, CDigestRecord::kSize);
        return planned->read;
    }
    CSha1 sha;
    const std::string path = page->GetItemImagePath(0, true, 0);
    if (path.empty() || sha.HashFile(path) != 1) return false;
    sha.Final();
    sha.CopyDigest(digest);
    return true;
}

void CBinaryDocFormat::WriteSignatures(const CSignatureList& signatures) {
    for (int i = 0; i < signatures.GetCount(); ++i) {
        WriteTag(TAG_DDS);
        WriteSignatureRecord(*signatures.GetAt(i));
    }
}

void CBinaryDocFormat::WriteSignatureRecord(const CDigitalSignature& signature) {
    // The fixed part adds up as five text fields at 6 bytes for name and length, 30; the digest,
    // 26; time and lock, 10 each; and the closing "--", 2. Empty texts and a picture of 100 bytes
    // give 78 + 106 = 184. A field added below must be added here too.
    std::uint64_t count = 78;
    for (int f = SIG_FIELD_ID; f <= SIG_FIELD_PASSWORD; ++f)
        count += static_cast<std::uint64_t>(signature.GetField(f).size());
    if (signature.GetImageLength() > 0) count += 6 + static_cast<std::uint64_t>(signature.GetImageLength());
    // The sum is kept in 64 bits, so a total too large for the four-byte length is noticed instead
    // of wrapping.
    if (count > 0xFFFFFFFFu) throw ZV_ERR_ARGUMENT;
    WriteU32(static_cast<std::uint32_t>(count));
    auto text = [&](const char* name, int field) {
        WriteBytes(name, 2);
        WriteText(signature.GetField(field));
    };
    text("ID", SIG_FIELD_ID);
    text("SN", SIG_FIELD_SIGNATORY);
    text("OI", SIG_FIELD_OTHER_INFO);
    text("NT", SIG_FIELD_NOTES);
    if (signature.GetImageLength() > 0) {
        WriteBytes("SI", 2);
        WriteU32(signature.GetImageLength());
        WriteBytes(signature.GetImage(), signature.GetImageLength());
    }
    WriteBytes("HD", 2);
    WriteU32(20);
    WriteBytes(signature.GetDigestRecord().GetBytes(), 20);
    WriteBytes("TS", 2);
    WriteU32(4);
    WriteI32(signature.GetTimeStamp());
    WriteBytes("LK", 2);
    WriteU32(4);
    WriteI32(signature.GetLock());
    text("PW", SIG_FIELD_PASSWORD);
    WriteBytes("--", 2);
}

// ---- signature object files

void CBinaryDocFormat::ReadSignatureObject(const char* path, const char* key, CString& name,
                                           CString& description, std::vector<std::uint8_t>& image) {
    if (!path || !*path || !key || !*key) throw ZV_ERR_ARGUMENT;
    LoadWholeFile(path);
    ReadSignatureObjectLoaded(name, description, image);
}

void CBinaryDocFormat::ReadSignatureObjectLoaded(CString& name, CString& description,
                                                 std::vector<std::uint8_t>& image) {
    char word[5];
    ReadPlain(word, 5);
    if (std::memcmp(word, "ZXDSO", 5) != 0) throw ZV_ERR_CORRUPT;
    // These are the eight identity bytes that WriteSignatureObject puts after the word; they are
    // not used here.
    Skip(8);
    // Results are gathered in locals and handed over at the very end, so a broken file leaves the
    // caller's values as they were.
    CString text;
    std::vector<std::uint8_t> picture;
    // A file without an "SN" field leaves the caller's name in place.
    CString signatory = name;
    std::uint8_t field[2];
    ReadBytes(field, 2);
    // The end shows by there being nothing left after a field name, so the closing "--" must be
    // the last two bytes of the file.
    while (BytesLeft() > 0) {
        std::uint16_t n2 = static_cast<std::uint16_t>(field[0] | field[1] << 8);
        if (n2 == Name2("SN")) {
            signatory = ReadText();
        } else if (n2 == Name2("CN") || n2 == Name2("AD") || n2 == Name2("OI")) {
            std::string line = ReadText();
            if (!line.empty()) {
                // Lines are joined by a break between them and none at the end: a company "A" and
                // an address "B" give "Company Name: A", a break, then "Address: B". Empty fields
                // add nothing.
                if (!text.IsEmpty()) text += "\r\n";
                if (n2 == Name2("CN")) text += "Company Name: ";
                if (n2 == Name2("AD")) text += "Address: ";
                text += line.c_str();
            }
        } else if (n2 == Name2("SI")) {
            std::uint32_t n = ReadU32();
            RequireBytes(n);
            picture.resize(n);
            if (n) ReadBytes(picture.data(), n);
        } else {
            SkipChunkValue();
        }
        ReadBytes(field, 2);
    }
    name = signatory;
    description = text;
    image = std::move(picture);
}

void CBinaryDocFormat::WriteSignatureObject(const char* path, const SignatureObject& object) {
    BeginOutput(path);
    try {
        WritePlain("ZXDSO", 5);
        char identity[8] = {};
        // The identity always takes eight bytes: a shorter one is filled up with zeros and a
        // longer one is cut, because the reader skips exactly eight.
        std::memcpy(identity, object.identity.data(), std::min<std::size_t>(object.identity.size(), 8));
        WriteBytes(identity, 8);
        auto text = [&](const char* name, const CString& value) {
            WriteBytes(name, 2);
            WriteText(value.str());
        };
        text("SN", object.name);
        // Company and address are left out when empty, while the name is always written, even
        // without text.
        if (!object.company.IsEmpty()) text("CN", object.company);
        if (!object.address.IsEmpty()) text("AD", object.address);
        for (const CString& line : object.information) text("OI", line);
        if (!object.image.empty()) {
            WriteBytes("SI", 2);
            WriteU32(static_cast<std::uint32_t>(object.image.size()));
            WriteBytes(object.image.data(), object.image.size());
        }
        // Nothing may be written after this mark, since the reader takes the end of the data right
        // behind it as the end of the fields.
        WriteBytes("--", 2);
        CommitOutput();
    } catch (...) {
        AbandonOutput();
        throw;
    }
}
