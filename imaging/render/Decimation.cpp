#include "imaging/render/Decimation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/storage/Feb.h"
#include "imaging/storage/ImageStorage.h"

namespace {

constexpr int kWholeLineRead = 32000;  // bytes per read of a whole line
constexpr int kSpanRead = 500;         // bytes per read while looking for a span

bool IsOneToOne(const CRUNCHREQ& r) {
    return r.octave == 0 && r.multiplier == 1 && r.shift == 0;
}

// Number of values of a run list up to and including the first at or beyond limit.
int ListLength(const uint16_t* list, int limit) {
    int n = 0;
    while (n < CRUNCH_MAX_VALUES && list[n] < limit) ++n;
    return n < CRUNCH_MAX_VALUES ? n + 1 : n;
}

}  // namespace

CCrunch::CCrunch(CImageStorage* storage) : m_pStorage(storage) {}

int CCrunch::GetLineRuns(LINE_IMAGE* image, int line, uint16_t* dest, int x0, int x1) {
    if (!image || !image->lines || !image->line_table || line < 0 || line >= image->line_count) return 0;
    CFeb* feb = m_pStorage->Feb();
    int32_t start = image->line_table[line];
    int32_t bytes = image->line_table[line + 1] - start;
    if (bytes < 2) return 0;
    int values = bytes / 2;
    if (feb->seek_FEB(image->lines, start) != start) return 0;

    if (x0 == 0 && x1 == image->width) {
        // A whole line that would not fit the work buffer is refused rather than overrun.
        if (values > CRUNCH_MAX_VALUES) return 0;
        auto* out = reinterpret_cast<uint8_t*>(dest);
        int remaining = values * 2;
        while (remaining > 0) {
            int piece = std::min(remaining, kWholeLineRead);
            if (feb->read_FEB(image->lines, out, piece) != piece) return 0;
            out += piece;
            remaining -= piece;
        }
        // A damaged line that stops short of the span's end is closed there, so merging always ends.
        if (dest[values - 1] < x1 && values < CRUNCH_MAX_VALUES) dest[values++] = static_cast<uint16_t>(x1);
        return values;
    }

    uint16_t chunk[kSpanRead / 2];
    int stored = 0, skipped = 0;
    bool storing = false;
    int remaining = values * 2;
    while (remaining > 0) {
        int piece = std::min(remaining, kSpanRead);
        int got = feb->read_FEB(image->lines, chunk, piece);
        if (got < 2) return 0;
        remaining -= got;
        for (int i = 0; i < got / 2; ++i) {
            uint16_t v = chunk[i];
            if (!storing) {
                if (v <= x0) {
                    ++skipped;
                    continue;
                }
                storing = true;
                if (skipped % 2 == 1) dest[stored++] = 0;  // x0 lies inside a black run
            }
            if (stored >= CRUNCH_MAX_VALUES) return 0;
            dest[stored++] = v;
            if (v >= x1) return stored;
        }
    }
    if (stored == 0 || stored >= CRUNCH_MAX_VALUES) return 0;
    dest[stored++] = static_cast<uint16_t>(x1);
    return stored;
}

int CCrunch::MergeRuns(int limit, const uint16_t* a, const uint16_t* b, uint16_t* c) {
    // Walk both lists as sorted runs [start, end) and join those that touch or overlap.
    int na = ListLength(a, limit), nb = ListLength(b, limit);
    int ia = 0, ib = 0, k = 0;
    auto nextRun = [limit](const uint16_t* list, int n, int& i, int& s, int& e) {
        while (i < n) {
            s = list[i];
            e = i + 1 < n ? list[i + 1] : limit;
            i += 2;
            if (s >= limit) {
                i = n;
                return false;
            }
            e = std::min(e, limit);
            if (e > s) return true;
        }
        return false;
    };
    int sa = 0, ea = 0, sb = 0, eb = 0;
    bool haveA = nextRun(a, na, ia, sa, ea), haveB = nextRun(b, nb, ib, sb, eb);
    bool open = false;
    int curS = 0, curE = 0;
    while (haveA || haveB) {
        int s, e;
        if (haveA && (!haveB || sa <= sb)) {
            s = sa;
            e = ea;
            haveA = nextRun(a, na, ia, sa, ea);
        } else {
            s = sb;
            e = eb;
            haveB = nextRun(b, nb, ib, sb, eb);
        }
        if (open && s <= curE) {
            curE = std::max(curE, e);
            continue;
        }
        if (open) {
            c[k++] = static_cast<uint16_t>(curS);
            c[k++] = static_cast<uint16_t>(curE);
        }
        open = true;
        curS = s;
        curE = e;
    }
    if (open) {
        c[k++] = static_cast<uint16_t>(curS);
        c[k++] = static_cast<uint16_t>(curE);
    }
    if (k == 0 || c[k - 1] < limit) c[k++] = static_cast<uint16_t>(limit);
    return k;
}

int CCrunch::CrunchLines(CRUNCHREQ* req, LINE_IMAGE* image, int count, uint16_t* dest) {
    if (!req || !image || req->line < 0 || req->line >= image->line_count) return 0;
    auto* a = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(0));
    auto* b = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(1));
    auto* c = reinterpret_cast<uint16_t*>(m_pStorage->WorkBuffer(2));
    if (!a || !b || !c) return 0;

    int n = GetLineRuns(image, req->line, a, req->x0, req->x1);
    req->line++;
    if (n == 0) return 0;
    for (int i = 1; i < count; ++i) {
        if (req->line >= image->line_count) break;
        int m = GetLineRuns(image, req->line, b, req->x0, req->x1);
        req->line++;
        if (m == 0) return 0;
        n = MergeRuns(req->x1, a, b, c);
        std::swap(a, c);
    }

    if (IsOneToOne(*req)) {
        std::memcpy(dest, a, static_cast<size_t>(n) * 2);
        if (dest[0] == 0) dest[0] = static_cast<uint16_t>(req->dx0);
        return n;
    }

    const int shift = req->octave + req->shift;
    int i = 0, k = 0, last = 0;
    if (a[0] == 0) {
        dest[k++] = static_cast<uint16_t>(req->dx0);
        last = req->dx0;
        i = 1;
    }
    while (last < req->dx1) {
        if (i >= n) {
            // The list ran out before the display span's end: close it there.
            if (k == 0 || dest[k - 1] < req->dx1) dest[k++] = static_cast<uint16_t>(req->dx1);
            break;
        }
        // Starts round down and ends round up, so every display pixel a black source pixel falls on is
        // black (a truncated end would drop the last display pixel of runs like 49-53 at 1/4).
        int64_t scaled = static_cast<int64_t>(a[i]) * req->multiplier;
        if (i % 2 == 1) scaled += (int64_t(1) << shift) - 1;
        int v = static_cast<int>(scaled >> shift);
        ++i;
        if (v > last) {
            dest[k++] = static_cast<uint16_t>(v);
        } else if (i % 2 == 0) {
            // The end of a black run that shrank to nothing keeps one display pixel.
            ++v;
            dest[k++] = static_cast<uint16_t>(v);
        } else if (k > 0) {
            --k;  // a run that starts where the previous one ended joins it
        } else {
            dest[k++] = static_cast<uint16_t>(v);
        }
        last = v;
        if (k >= CRUNCH_MAX_VALUES) return 0;
    }
    return k;
}

int MakeReducedImage(CImageStorage* storage, CCrunch* crunch, IMAGE_POINTER* image) {
    if (!storage || !crunch) return -1;
    storage->CheckMemory();
    if (!image || (image->quarter && image->sixteenth)) return -1;

    LINE_IMAGE* source = image->quarter ? image->quarter : static_cast<LINE_IMAGE*>(image);
    LINE_IMAGE** place = image->quarter ? &image->sixteenth : &image->quarter;
    if (!source->lines || !source->line_table || source->width <= 0 || source->line_count <= 0) return -1;

    LINE_IMAGE* copy = storage->MakeLineImage();
    if (!copy) return -1;
    copy->width = (source->width + 3) / 4;
    copy->line_count = (source->line_count + 3) / 4;
    copy->bits_per_pixel = 1;
    copy->lines_done = 0;
    *place = copy;
    auto fail = [&]() {
        storage->FreeLineImage(copy);
        *place = nullptr;
        return -1;
    };
    copy->line_table = storage->AllocateLineTable(copy);
    if (!copy->line_table) return fail();
    copy->line_table[0] = 0;

    CRUNCHREQ req{0, 0, source->width, 0, copy->width, 1, 2, 0};
    std::vector<uint16_t> runs;
    try {
        runs.resize(CRUNCH_MAX_VALUES);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    CFeb* feb = storage->Feb();
    for (int j = 0; j < copy->line_count; ++j) {
        req.line = 4 * j;
        int count = std::min(4, source->line_count - 4 * j);
        int n = crunch->CrunchLines(&req, source, count, runs.data());
        if (n == 0) return fail();
        const auto* bytes = reinterpret_cast<const uint8_t*>(runs.data());
        int remaining = n * 2;
        while (remaining > 0) {
            int piece = std::min(remaining, kWholeLineRead);
            if (feb->insert_FEB(copy->lines, bytes, piece) != 0) return fail();
            bytes += piece;
            remaining -= piece;
        }
        copy->line_table[j + 1] = feb->seek_FEB(copy->lines, -2);
        copy->lines_done = j + 1;
    }
    storage->CheckMemory();
    return 0;
}
