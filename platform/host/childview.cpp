// Child views: areas of a window's frame that show pictures handed over from any thread.
#include "platform/host/host.h"
#include "platform/host/host_window.h"
#include "platform/host/pixel_rows.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::host {
namespace {

// The parent and the area are set before the view enters the registry and stay fixed after that,
// so any thread may read them without a lock. Only the picture and its count change, under the
// view's own mutex.
struct View {
    Wnd parent = kNoWnd;
    int x = 0, y = 0, w = 0, h = 0;
    std::mutex mutex; // guards picture and pictures
    QImage picture;   // RGB32 at the area's size; null before the first picture
    std::uint64_t pictures = 0;
};

// Views are held by shared pointer, so a thread that is still stretching or painting a picture
// keeps its view alive after another thread has removed it here.
struct Registry {
    std::mutex mutex; // guards views and next
    std::map<ChildView, std::shared_ptr<View>> views;
    ChildView next = 1;
};

Registry& R() {
    static Registry r;
    return r;
}

// The registry's lock is dropped on return, before a caller takes the view's own lock; the two are
// never held together, so they cannot deadlock.
std::shared_ptr<View> Lookup(ChildView id) {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.views.find(id);
    return it == r.views.end() ? nullptr : it->second;
}

// The windows to repaint, noted from any thread and taken by the window thread's next pump of the messages:
// nothing of Qt's is made or posted on the thread that hands a picture over.
struct Changed {
    std::mutex mutex; // guards parents
    std::vector<Wnd> parents;
};

Changed& C() {
    static Changed c;
    return c;
}

// A parent is noted once, however many pictures arrive between two pumps.
void RequestRepaint(Wnd parent) {
    Changed& c = C();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (std::find(c.parents.begin(), c.parents.end(), parent) == c.parents.end()) c.parents.push_back(parent);
}

} // namespace

ChildView CreateChildView(Wnd parent, int x, int y, int w, int h) {
    if (!detail::FindHostWindow(parent) || w <= 0 || h <= 0 || w > 16384 || h > 16384) return 0;
    auto v = std::make_shared<View>();
    v->parent = parent;
    v->x = x;
    v->y = y;
    v->w = w;
    v->h = h;
    Registry& r = R();
    ChildView id;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        id = r.next++;
        // 0 is the failure value of CreateChildView, so the counter steps over it when it wraps.
        if (r.next == 0) r.next = 1;
        r.views[id] = std::move(v);
    }
    // Asked for at once, since a view without a picture already shows as a black area.
    RequestRepaint(parent);
    return id;
}

void DestroyChildView(ChildView id) {
    Registry& r = R();
    Wnd parent = kNoWnd;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.views.find(id);
        if (it == r.views.end()) return;
        // The parent is copied before the erase, which may free the view.
        parent = it->second->parent;
        r.views.erase(it);
    }
    RequestRepaint(parent);
}

// Stretches by nearest pixel to the area's size. The stride is in bytes and covers at least three
// per pixel; refused input leaves the earlier picture in place.
bool SetChildViewPicture(ChildView id, const std::uint8_t* bgr, int width, int height, int stride) {
    std::shared_ptr<View> v = Lookup(id);
    if (!v || !bgr || width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < width * 3)
        return false;
    // The stretch runs on the caller's thread; only the finished picture is handed over under the lock.
    QImage img(v->w, v->h, QImage::Format_RGB32);
    // Byte offset of the source pixel for each target column: a width of 8 shown in 4 columns
    // gives 0, 6, 12 and 18.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(v->w));
    for (int i = 0; i < v->w; ++i)
        columns[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>(static_cast<long long>(i) * width / v->w) * 3;
    // The last row counts without its padding: 2 rows of 3 pixels at stride 12 make 12 + 9 = 21
    // bytes, and the gather is told how many remain from its row on.
    const std::int64_t bytes = std::int64_t(height - 1) * stride + std::int64_t(width) * 3;
    int last = -1;
    for (int j = 0; j < v->h; ++j) {
        const int sy = static_cast<int>(static_cast<long long>(j) * height / v->h);
        auto* dst = reinterpret_cast<std::uint32_t*>(img.scanLine(j));
        // When enlarging, a source row repeats: 2 rows shown in 4 give 0, 0, 1, 1, so rows 1 and 3
        // are copies of the row above. The start value -1 keeps row 0 from looking above itself.
        if (sy == last) {
            std::memcpy(dst, img.constScanLine(j - 1), static_cast<std::size_t>(v->w) * 4);
            continue;
        }
        last = sy;
        const std::int64_t at = std::int64_t(sy) * stride;
        if (v->w == width)
            detail::Bgr24ToXrgbRow(bgr + at, dst, width);
        else
            detail::GatherBgr24ToXrgbRow(bgr + at, columns.data(), dst, v->w, bytes - at);
    }
    {
        std::lock_guard<std::mutex> lock(v->mutex);
        // The swap leaves the old picture in img, which is freed after the lock is released.
        v->picture.swap(img);
        ++v->pictures;
    }
    RequestRepaint(v->parent);
    return true;
}

bool GetChildViewRect(ChildView id, int* x, int* y, int* w, int* h) {
    std::shared_ptr<View> v = Lookup(id);
    if (!v) return false;
    if (x) *x = v->x;
    if (y) *y = v->y;
    if (w) *w = v->w;
    if (h) *h = v->h;
    return true;
}

bool GrabChildView(ChildView id, std::vector<std::uint8_t>* bgr, int* w, int* h) {
    std::shared_ptr<View> v = Lookup(id);
    if (!v || !bgr) return false;
    std::lock_guard<std::mutex> lock(v->mutex);
    // Before the first picture the answer is black at the area's size, which matches what is
    // painted.
    if (v->picture.isNull()) {
        bgr->assign(static_cast<std::size_t>(v->w) * static_cast<std::size_t>(v->h) * 3, 0);
        if (w) *w = v->w;
        if (h) *h = v->h;
        return true;
    }
    detail::ImageToBgr(v->picture, bgr, w, h);
    return true;
}

std::uint64_t ChildViewPictureCount(ChildView id) {
    std::shared_ptr<View> v = Lookup(id);
    if (!v) return 0;
    std::lock_guard<std::mutex> lock(v->mutex);
    return v->pictures;
}

std::size_t LiveChildViewCount() {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.views.size();
}

void detail::RepaintChangedChildViews() {
    std::vector<Wnd> parents;
    {
        Changed& c = C();
        std::lock_guard<std::mutex> lock(c.mutex);
        // The list is taken in one swap, so the window lookups run without the lock, and a request
        // that comes meanwhile waits for the next pump.
        parents.swap(c.parents);
    }
    for (Wnd parent : parents)
        if (HostWindow* w = FindHostWindow(parent)) w->client->update();
}

bool detail::HasChildViews(const HostWindow* w) {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& [id, v] : r.views)
        if (v->parent == w->id) return true;
    return false;
}

void detail::PaintChildViews(const HostWindow* w, QPainter& p) {
    std::vector<std::shared_ptr<View>> mine;
    {
        Registry& r = R();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The map walks ids in ascending order, so where areas overlap the higher id is drawn on
        // top.
        for (auto& [id, v] : r.views)
            if (v->parent == w->id) mine.push_back(v);
    }
    if (mine.empty()) return;
    // Frame pixels -> client pixels through the picture rectangle (1:1 in a window).
    const QRect pic = PictureRect(w);
    const int fw = w->frame_w > 0 ? w->frame_w : pic.width();
    const int fh = w->frame_h > 0 ? w->frame_h : pic.height();
    for (const auto& v : mine) {
        auto map = [&](int fx, int fy) {
            return QPoint(pic.x() + static_cast<int>(static_cast<long long>(fx) * pic.width() / fw),
                          pic.y() + static_cast<int>(static_cast<long long>(fy) * pic.height() / fh));
        };
        // Both corners are mapped, so neighbours meet without a gap. With 800 frame pixels shown
        // in 1200, a view at 100 with width 50 covers 150 to 224 and the next starts at 225; QRect
        // includes its last pixel, hence the minus one.
        const QRect target(map(v->x, v->y), map(v->x + v->w, v->y + v->h) - QPoint(1, 1));
        std::lock_guard<std::mutex> lock(v->mutex);
        if (v->picture.isNull())
            p.fillRect(target, Qt::black);
        else
            p.drawImage(target, v->picture);
    }
}

} // namespace plat::host
