// Burning: the page's markup drawn by the view's own entity drawing, in image pixels, into a picture of
// a band of the page image.
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "model/document/PageViewData.h"
#include "model/document/TW2Doc1.h"
#include "platform/ui/DC.h"
#include "view/EntityDraw.h"
#include "view/MarkupBands.h"
#include "view/TW2View1.h"
#include "view/ViewDrawHost.h"

// The current page's markup drawn on `dc` as it goes into the image.
bool CTW2View1::DrawBurntMarkup(bool allOnPage, CDC& dc) {
    CTW2Doc1* doc = GetDocument();
    CPageNode* page = doc ? doc->GetCurrentPage() : nullptr;
    if (!page) return false;
    const int wasImageOutput = std::exchange(m_bImageOutput, 1);
    PrepareDrawHost();
    CViewDrawHost& host = static_cast<CViewDrawHost&>(GetDrawHost());
    host.Snapshot();
    const bool wasBurning = std::exchange(host.burnIn, true);
    // Neither tags nor the selection's look go into the image.
    const bool wasTagging = std::exchange(host.tagDrawing, false);
    const bool wasSkipping = std::exchange(host.skipSelected, false);
    if (allOnPage) {
        ::DrawPageLayers(page, &dc, host);
    } else if (CPageViewData* data = AppData(page)) {
        // Drawn as they look, not with the selection's marks.
        const std::vector<CEntity*> selection = data->selection;
        for (CEntity* entity : selection) ::DrawEntity(entity, &dc, host, -1);
    }
    host.burnIn = wasBurning;
    host.tagDrawing = wasTagging;
    host.skipSelected = wasSkipping;
    m_bImageOutput = wasImageOutput;
    host.Snapshot();
    return true;
}

bool CTW2View1::DrawMarkupIntoImage(bool allOnPage, QImage& picture, int left, int top) {
    if (picture.isNull()) return false;
    QPainter painter(&picture);
    painter.translate(-left, -top);
    CDC dc(&painter);
    return DrawBurntMarkup(allOnPage, dc);
}

bool CTW2View1::DrawMarkupIntoBands(bool allOnPage, std::vector<QImage>& pictures, int height,
                                    const std::function<void(const QImage& band, int top)>& take) {
    if (pictures.empty() || height <= 0) return false;
    for (const QImage& picture : pictures)
        if (picture.isNull() || picture.size() != pictures.front().size()) return false;
    // The page's entities are walked once, here (the walk reads and may write the model); each band then
    // makes only the kept calls that reach its rows (see MarkupBands.h), into a picture of its band alone
    // as one band's drawing would.
    CMarkupRecorder recorder;
    if (!DrawBurntMarkup(allOnPage, recorder)) return false;
    const int rows = pictures.front().height();
    const int bands = (height + rows - 1) / rows;
    auto band = [&](QImage& picture, int index) {
        const int top = index * rows;
        // The last band may be shorter.
        QImage view(picture.bits(), picture.width(), std::min(rows, height - top), picture.bytesPerLine(),
                    picture.format());
        view.fill(Qt::transparent);
        recorder.Replay(view, CPoint(0, top), 1);
        take(view, top);
    };
    // Each picture belongs to one thread, which takes bands in turn until none is left. Qt's own pool,
    // as the view's bands use it (its threads let go of their fonts when they end).
    struct Turns {
        std::atomic<int> next{0};
        int running = 0;
        std::mutex mutex;
        std::condition_variable finished;
    };
    auto turns = std::make_shared<Turns>();
    const std::function<void(QImage&, int)> work = band;
    auto run = [bands](const std::shared_ptr<Turns>& t, const std::function<void(QImage&, int)>* job,
                       QImage* picture) {
        for (int index = t->next++; index < bands; index = t->next++) (*job)(*picture, index);
        std::lock_guard<std::mutex> lock(t->mutex);
        if (--t->running == 0) t->finished.notify_all();
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers =
        pool ? std::min({bands, int(pictures.size()), std::max(1, pool->maxThreadCount())}) - 1 : 0;
    turns->running = helpers + 1;
    for (int i = 0; i < helpers; ++i)
        pool->start(
            [turns, run, job = &work, picture = &pictures[size_t(i + 1)]] { run(turns, job, picture); });
    run(turns, &work, &pictures.front());
    std::unique_lock<std::mutex> lock(turns->mutex);
    turns->finished.wait(lock, [&] { return turns->running == 0; });
    return true;
}
