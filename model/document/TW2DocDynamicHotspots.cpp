// Dynamic hotspots: circles laid over the pages from a query file, each naming a data record of
// "par_info.txt". Both files come from outside: sizes, lengths and labels are bounded, and the record index
// is searched correctly whatever order the file keeps.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "formats/TextHelpers.h"
#include "imaging/render/Blocks.h"
#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "model/library/DocumentModel.h"
#include "model/library/Layer.h"
#include "model/library/PageIterator.h"
#include "model/library/PageNode.h"
#include "model/util/PointGeometry.h"

namespace fs = std::filesystem;

namespace {

// Loads hotspot records once per query and places them on a page when that page first needs them.
// LoadDynamicHotspots fills m_dynamicHotspots and clears the results kept with the pages;
// ComputeDynamicHotspots then selects the records inside a page's outline, converts them to device
// coordinates and keeps the list until the next reset. The text behind a record takes another
// path: ReadInfoRecord indexes "par_info.txt" on first use, finds the position of a number and
// reads that one record. ListQueryFiles supplies the query files that can be loaded.
std::string Native(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

fs::path FolderOfDocument(const CTW2Doc1& doc) {
    return fs::path(Native(doc.GetDocumentBasePath().str())).parent_path();
}

}  // namespace

// The records and the results on the pages have to go together, because a result names its record
// by its index in m_dynamicHotspots. The index of "par_info.txt" is left alone.
void CTW2Doc1::ResetDynamicHotspots() {
    m_dynamicHotspots.clear();
    for (CPageIterator it(m_pModel.get()); CPageNode* page = it.Current(); it.Next())
        if (CPageViewData* data = AppData(page)) {
            data->dynamicHotspots.clear();
            data->dynamicHotspotsComputed = 0;
        }
}

// Returns -1 when the file cannot be opened or is too large; both are decided before the reset, so
// the hotspots loaded earlier survive a failed attempt.
int CTW2Doc1::LoadDynamicHotspots(const CString& path) {
    IDocumentHost* host = GetDocumentHost();
    std::ifstream in(Native(path.str()), std::ios::binary);
    if (!in) return -1;
    std::error_code ec;
    const auto size = fs::file_size(Native(path.str()), ec);
    if (ec || size > dynamic_hotspots::kMaxQueryBytes) {
        ShowStatusMessage("%s", "The query file is too large to be loaded.");
        return -1;
    }
    ResetDynamicHotspots();
    // Whole division drops an incomplete record at the end. This is a count for the message only
    // and can differ from the number reported after parsing.
    const int expected = static_cast<int>(size / dynamic_hotspots::kRecordSize);
    ShowStatusMessage("Loading %d Dynamic Hotspots", expected);
    if (host) host->SetStatusProgress(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cut to what was really read, so a file that shrank after its size was taken is not parsed
    // beyond its data.
    bytes.resize(static_cast<size_t>(in.gcount()));
    int complete = 0;
    m_dynamicHotspots = dynamic_hotspots::ParseQuery(bytes.data(), bytes.size(), &complete, nullptr);
    if (host) host->SetStatusProgress(-1);
    // One complete record is not counted as a hotspot: 10 complete records report 9, and none or
    // one reports 0.
    const int loaded = complete > 0 ? complete - 1 : 0;
    ShowStatusMessage("%d Dynamic Hotspots Loaded", loaded);
    return loaded;
}

// A page without a hotspots layer counts as showing them, and m_bShowAllLayers overrides a hidden
// layer.
bool CTW2Doc1::AreDynamicHotspotsShown(CPageNode* page) const {
    if (m_dynamicHotspots.empty() || !page) return false;
    const CLayer* hotspots = page->GetHotspotsLayer();
    return m_bShowAllLayers || !hotspots || hotspots->IsVisible();
}

// The reference points into the page's own data and its contents change with ResetDynamicHotspots,
// so callers should not hold it across a new load. A page without view data gets a shared empty
// list.
const std::vector<CDynamicHotspot>& CTW2Doc1::ComputeDynamicHotspots(CPageNode* page, bool report) {
    static const std::vector<CDynamicHotspot> none;
    CPageViewData* data = AppData(page);
    if (!data) return none;
    if (data->dynamicHotspotsComputed) return data->dynamicHotspots;
    // Set before the work, so a page with too small an outline or a failed registration is
    // remembered as empty and not tried again until the next reset.
    data->dynamicHotspotsComputed = 1;
    data->dynamicHotspots.clear();
    const std::vector<CVector3>& outline = page->GetMapOutline();
    if (outline.size() <= 3) return data->dynamicHotspots;
    if (report) ShowStatusMessage("%s", "Loading Dynamic Hostspots for this page.");
    // The page's conversion is registered here, once: after that PageToDevice only reads the page, so
    // the records can be worked out on the pool's threads, in chunks taken in turn (a thread the machine
    // holds back takes fewer), each chunk into a list of its own, the lists joined in the records' order.
    if (!data->EnsureExternalRegistration()) return data->dynamicHotspots;
    // An outline of n points is tested as n - 1 edges: five points make four. Outlines of three
    // points or fewer were turned away above.
    const int edges = static_cast<int>(outline.size()) - 1;
    const std::vector<CDynamicHotspotRecord>& records = m_dynamicHotspots;
    const int64_t total = static_cast<int64_t>(records.size());
    constexpr int64_t kChunk = 2048;
    // Rounded up so the last, shorter chunk has a list too: 5000 records give (5000 + 2047) / 2048
    // = 3 chunks, starting at 0, 2048 and 4096. No records give no lists.
    std::vector<std::vector<CDynamicHotspot>> found(static_cast<size_t>((total + kChunk - 1) / kChunk));
    RunInChunks(BlockThreads(total, 2 * kChunk), total, kChunk, [&](int, int64_t from, int64_t to) {
        std::vector<CDynamicHotspot> mine;
        for (int64_t k = from; k < to; ++k) {
            const CDynamicHotspotRecord& h = records[static_cast<size_t>(k)];
            if (!IsPointInPolygon(outline.data(), edges, CVector3(h.x, h.y, 0))) continue;
            int x = 0, y = 0, rx = 0, ry = 0;
            // The radius is measured in device units by converting a second point half the size to
            // the right. If the centre lands at x = 200 and that point at 225, the radius is 25;
            // the absolute value covers a conversion that mirrors x. A record is skipped if either
            // point cannot be converted.
            if (!data->PageToDevice(h.x, h.y, x, y) || !data->PageToDevice(h.x + h.size / 2, h.y, rx, ry))
                continue;
            mine.push_back(CDynamicHotspot{static_cast<int>(k), x, y, std::abs(rx - x)});
        }
        // Chunks start at multiples of kChunk, so from / kChunk is a different slot for each of
        // them and the threads need no lock. The joining below starts after the chunks are done.
        found[static_cast<size_t>(from / kChunk)] = std::move(mine);
    });
    size_t count = 0;
    for (const auto& list : found) count += list.size();
    data->dynamicHotspots.reserve(count);
    for (const auto& list : found)
        data->dynamicHotspots.insert(data->dynamicHotspots.end(), list.begin(), list.end());
    return data->dynamicHotspots;
}

int CTW2Doc1::LoadDataRecordIndex(const CString& path) {
    // Set before the file is opened, so a missing "par_info.txt" is not searched for again on each
    // lookup; a direct call still loads it anew.
    m_bInfoRecordsLoaded = true;
    m_infoRecords = {};
    std::ifstream in(Native(path.str()), std::ios::binary);
    if (!in) return 0;
    std::error_code ec;
    const long long size = static_cast<long long>(fs::file_size(Native(path.str()), ec));
    if (ec) return 0;
    auto read = [&in](long long at, size_t count, uint8_t* into) -> size_t {
        // A read that reaches the end of the file sets the stream's fail state, and later seeks
        // would do nothing without this clear. The caller learns of a short read from the returned
        // count.
        in.clear();
        in.seekg(at);
        in.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount());
    };
    m_infoRecords = dynamic_hotspots::IndexRecords(read, size);
    if (m_infoRecords.length > 0) ShowStatusMessage("Loading %d Data Records", m_infoRecords.count);
    return m_infoRecords.count;
}

// Gives the record's position in the file, not its number; ReadInfoRecord takes a negative result
// as not found.
int CTW2Doc1::FindDataRecord(int number) {
    return m_infoRecords.Find(number);
}

bool CTW2Doc1::ReadInfoRecord(int number, CString& text) {
    const fs::path file = FolderOfDocument(*this) / "par_info.txt";
    if (!m_bInfoRecordsLoaded) LoadDataRecordIndex(file.string().c_str());
    const int p = FindDataRecord(number);
    if (p < 0 || m_infoRecords.length < 1) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string bytes(static_cast<size_t>(m_infoRecords.length), '\0');
    // Records have one fixed length, so the position gives the offset: with start 100 and length
    // 80, position 3 lies at 340. The product is formed in 64 bits to keep large files from
    // overflowing an int.
    in.seekg(m_infoRecords.start + static_cast<long long>(p) * m_infoRecords.length);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    // The text ends at the first zero byte, so padding after it is dropped. When the method
    // returns false, the caller's text is unchanged.
    text = CString(bytes.c_str());
    return true;
}

std::vector<std::pair<CString, CString>> CTW2Doc1::ListQueryFiles() const {
    std::vector<std::pair<CString, CString>> queries;
    const fs::path folder = FolderOfDocument(*this);
    const fs::path document = Native(GetDocumentBasePath().str());
    // The profile has the document's name with another extension: "plan.zem" looks for "plan.TWC"
    // beside it.
    const std::string profile = (folder / (document.stem().string() + ".TWC")).string();
    std::error_code ec;
    if (fs::is_regular_file(profile, ec)) {
        for (int i = 1;; ++i) {
            const std::string section = "Query " + std::to_string(i);
            const CString set = ReadIniString(section.c_str(), "Selection Set", "NOT FOUND", profile.c_str());
            // Sections are numbered from 1 without gaps; the first missing or empty one ends the
            // list, so with "Query 1" and "Query 3" just the first is seen.
            if (set == "NOT FOUND" || set.IsEmpty()) break;
            // Only the file name counts: the query lies in the document's folder.
            const std::string name = fs::path(Native(set.str())).filename().string();
            const CString shown =
                ReadIniString(section.c_str(), "Selection Set Description", name.c_str(), profile.c_str());
            // The set's own extension is replaced: "data\valves.qry" becomes "valves.bin" in the
            // document's folder. Whether that file exists is not tested here.
            queries.emplace_back(shown,
                                 CString((folder / (fs::path(name).stem().string() + ".bin")).string()));
        }
    }
    // The folder is searched only when the profile named no query.
    if (!queries.empty()) return queries;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".bin" && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory order is unspecified, so the files are sorted by name without regard to case to
    // give a stable list.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        std::string x = a.filename().string(), y = b.filename().string();
        for (std::string* t : {&x, &y})
            std::transform(t->begin(), t->end(), t->begin(), [](unsigned char c) { return std::tolower(c); });
        return x < y;
    });
    for (const fs::path& f : files) {
        uint8_t header[dynamic_hotspots::kRecordSize] = {};
        std::ifstream in(f, std::ios::binary);
        in.read(reinterpret_cast<char*>(header), sizeof header);
        // The label is taken from the first record, starting at byte 32. A file that gives fewer
        // than 112 bytes is listed under its file name instead.
        const CString shown = in.gcount() >= 112 ? CString(dynamic_hotspots::LabelOf(header + 32).c_str())
                                                 : CString(f.filename().string().c_str());
        queries.emplace_back(shown, CString(f.string().c_str()));
    }
    return queries;
}
