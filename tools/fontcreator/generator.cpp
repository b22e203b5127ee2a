#include "tools/fontcreator/generator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/codepage/codepage.h"
#include "platform/system/debug.h"
#include "platform/system/files.h"

namespace glyphorn {

namespace {
std::string CutEntry(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
        const uint8_t b = static_cast<uint8_t>(line[i]);
        const size_t len = (b >= 0x81 && b <= 0xFE && i + 1 < line.size()) ? 2 : 1;
        if (i + len > kMaxEntryBytes) break;
        i += len;
    }
    return std::string(line.substr(0, i));
}

} // namespace

std::vector<std::string> SplitList(std::string_view bytes) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        out.push_back(CutEntry(bytes.substr(start, i - start)));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) out.push_back(CutEntry(bytes.substr(start)));
    return out;
}

bool ReadList(const std::string& path, std::vector<std::string>* entries, std::string* error) {
    // Regular files only (a FIFO or device in the list's place is refused rather than waited on); one
    // byte more than the limit is asked for, so a larger file shows.
    std::string data(kMaxListBytes + 1, '\0');
    const int64_t got = plat::ReadFileAt(path, 0, data.data(), data.size());
    if (got < 0) {
        *error = path + ": " + std::strerror(plat::LastErrorCode());
        return false;
    }
    if (static_cast<uint64_t>(got) > kMaxListBytes) {
        *error = path + ": 列表文件过大";
        return false;
    }
    data.resize(static_cast<size_t>(got));
    *entries = SplitList(data);
    if (entries->size() > kMaxListLines) {
        entries->clear();
        *error = path + ": 列表文件行数过多";
        return false;
    }
    return true;
}

void DrawPreviewText(TAAFontEx& renderer, std::string_view text, int passes, int x, int y) {
    Canvas* cv = renderer.GetCanvas();
    if (!cv) return;
    cv->FillRect(cv->ClipRect());
    cv->brush.style = BrushStyle::Clear;
    for (int i = 0; i < passes; ++i) renderer.TextOut(x, y, text);
    cv->brush.style = BrushStyle::Solid;
}

void PackRow(const Bitmap24& bmp, int y, int bytes, int pixels, uint8_t* out) {
    const uint8_t* row = bmp.Row(y);
    auto nib = [&](int x) -> int { return x < pixels && x < bmp.Width() ? 15 - row[x * 3 + 2] / 16 : 0; };
    for (int x = 0; x < bytes; ++x) out[x] = static_cast<uint8_t>(nib(2 * x) | nib(2 * x + 1) << 4);
}

bool DrawCell(TAAFontEx& renderer, std::string_view text, int passes, int x, int y, Bitmap24& cell,
              Bitmap24& sheet) {
    const int w = cell.Width(), h = cell.Height();
    renderer.SetCanvas(&cell.GetCanvas());
    // Where the drawing lies: the text and its shadow fill the box that TextExtent measures at (x, y).
    const Size box = text.empty() ? Size{} : renderer.TextExtent(text);
    const int64_t left = std::min<int64_t>(0, x), top = std::min<int64_t>(0, y);
    const int64_t right = std::max<int64_t>(w, int64_t(x) + std::max(0, box.cx));
    const int64_t bottom = std::max<int64_t>(h, int64_t(y) + std::max(0, box.cy));
    const bool inside = left == 0 && top == 0 && right == w && bottom == h;
    // A drawing too large to lay out whole is drawn into the cell alone; its box leaves the cell, so it
    // counts as cut.
    constexpr int64_t kMaxSheetPixels = int64_t{1} << 22;
    if (inside || (right - left) * (bottom - top) > kMaxSheetPixels) {
        DrawPreviewText(renderer, text, passes, x, y);
        return !inside;
    }
    // Drawn on a sheet that holds the whole drawing, the cell's area at (ox, oy): every pixel of the
    // cell comes out as on a canvas of the cell's size, and what lies around it is what the cell cuts.
    const int ox = static_cast<int>(-left), oy = static_cast<int>(-top);
    sheet.SetSize(static_cast<int>(right - left), static_cast<int>(bottom - top));
    sheet.GetCanvas().brush = cell.GetCanvas().brush;
    sheet.GetCanvas().font = cell.GetCanvas().font;
    renderer.SetCanvas(&sheet.GetCanvas());
    DrawPreviewText(renderer, text, passes, x + ox, y + oy);
    bool cut = false;
    for (int sy = 0; sy < sheet.Height(); ++sy) {
        const uint8_t* row = sheet.Row(sy);
        const bool inRows = sy >= oy && sy < oy + h;
        if (inRows) std::copy_n(row + ox * 3, static_cast<size_t>(w) * 3, cell.Row(sy - oy));
        for (int sx = 0; sx < sheet.Width() && !cut; ++sx)
            if ((!inRows || sx < ox || sx >= ox + w) && row[sx * 3 + 2] < 240) cut = true;
    }
    return cut;
}

Placement FittingPlacement(TAAFontEx& renderer, int item, const std::vector<std::string>& full,
                           const std::vector<std::string>& half) {
    const FontFileItem& f = kFontFiles[std::clamp(item, 0, 3)];
    const int o = f.outline, cell = f.glyph_size, halfCell = f.half_width - 2 * o;
    Placement p{cell, o, o};
    Canvas* cv = renderer.GetCanvas();
    if (!cv) return p;
    struct Entry {
        const std::string* text;
        int width; // of its cell
        bool full;
    };
    std::vector<Entry> entries;
    entries.reserve(full.size() + half.size());
    for (const std::string& e : half)
        if (!e.empty()) entries.push_back({&e, halfCell, false});
    for (const std::string& e : full)
        if (!e.empty()) entries.push_back({&e, cell, true});
    const int saved = cv->font.height;
    auto measure = [&](const Entry& e, int height) {
        cv->font.height = height;
        return renderer.TextExtent(*e.text);
    };
    auto fits = [&](Size s, const Entry& e) { return s.cx <= e.width && s.cy <= cell; };
    // From the glyph size down: a pass over the entries stops at the first that does not fit, whose own
    // measure gives the next height to try (boxes grow about in proportion to the height); the entries
    // that failed once are tried first after that. A height is taken once a whole pass fits, and the
    // heights between it and the lowest that failed are tried upwards, since the proportion guesses low.
    std::vector<size_t> hard;
    int height = cell, failed = cell + 1, found = 0;
    Size maxFull{}, maxHalf{};
    auto pass = [&](int h, Size* mf, Size* mh) -> size_t {
        for (size_t i : hard)
            if (!fits(measure(entries[i], h), entries[i])) return i;
        *mf = *mh = Size{};
        for (size_t i = 0; i < entries.size(); ++i) {
            const Size s = measure(entries[i], h);
            if (!fits(s, entries[i])) {
                hard.push_back(i);
                return i;
            }
            Size& m = entries[i].full ? *mf : *mh;
            m.cx = std::max(m.cx, s.cx);
            m.cy = std::max(m.cy, s.cy);
        }
        return entries.size();
    };
    while (height >= 1 && height < failed) {
        Size mf, mh;
        const size_t bad = pass(height, &mf, &mh);
        if (bad == entries.size()) {
            found = height;
            maxFull = mf;
            maxHalf = mh;
            ++height;
            continue;
        }
        failed = height;
        if (found) break;
        const Size s = measure(entries[bad], height);
        int next = height - 1;
        if (s.cx > entries[bad].width)
            next = std::min(next, static_cast<int>(int64_t{height} * entries[bad].width / s.cx));
        if (s.cy > cell) next = std::min(next, static_cast<int>(int64_t{height} * cell / s.cy));
        height = next;
    }
    cv->font.height = saved;
    if (found == 0) return Placement{1, o, o}; // nothing fits; the smallest height cuts least
    p.height = found;
    int dx = kMaxOffset, dy = kMaxOffset;
    if (maxFull.cy > 0) {
        dx = std::min(dx, (cell - maxFull.cx) / 2);
        dy = std::min(dy, (cell - maxFull.cy) / 2);
    }
    if (maxHalf.cy > 0) {
        dx = std::min(dx, (halfCell - maxHalf.cx) / 2);
        dy = std::min(dy, (cell - maxHalf.cy) / 2);
    }
    if (maxFull.cy == 0 && maxHalf.cy == 0) dx = dy = 0;
    p.dx = std::clamp(dx, 0, kMaxOffset - o) + o;
    p.dy = std::clamp(dy, 0, kMaxOffset - o) + o;
    return p;
}

std::string CutReport(const GenerateResult& r) {
    if (r.cut <= 0) return {};
    std::string text = std::to_string(r.cut) + "个字形在格子边缘被截去：";
    for (const std::string& name : r.cut_names)
        text += "“" + plat::cp::ToUtf8(plat::cp::CodePage::k936, name) + "”";
    if (static_cast<size_t>(r.cut) > r.cut_names.size()) text += "…";
    return text;
}

GenerateResult GenerateFontFile(int item, const std::string& folder, TAAFontEx& renderer, int passes, int dx,
                                int dy, const GenerateHooks& hooks) {
    GenerateResult res;
    if (item < 0 || item > 3) {
        res.message = "请选择一个生成的字库";
        return res;
    }
    const FontFileItem& f = kFontFiles[item];
    const std::filesystem::path dir(folder);
    std::vector<std::string> full, half;
    if (!ReadList((dir / kFullList).string(), &full, &res.message)) return res;
    if (!ReadList((dir / kHalfList).string(), &half, &res.message)) return res;
    if (full.empty() && half.empty()) {
        // No glyph to write: a font file without any would only look like success.
        res.message = (dir / kFullList).string() + ", " + (dir / kHalfList).string() + ": 列表文件是空的";
        return res;
    }

    const int c = f.cell, h = f.half_width, a = c / 2;
    const size_t header = f.outline > 0 ? 4 : 0;
    std::vector<uint8_t> out(header + full.size() * c * c / 2 + half.size() * c * h / 2);
    if (hooks.status) hooks.status("正在生成字库");
    for (size_t i = 0; i < header; ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(f.outline) >> (8 * i));

    Canvas* const saved = renderer.GetCanvas();
    Bitmap24 work(c, c), sheet;
    work.GetCanvas().brush = Brush{kWhite, BrushStyle::Solid};
    if (saved) work.GetCanvas().font = saved->font;
    renderer.OwnRandom().Seed(kGenerationSeed);
    renderer.SetMaskReuse(true);
    size_t pos = header;
    auto draw = [&](const std::string& entry) {
        if (DrawCell(renderer, entry, passes, dx, dy, work, sheet)) {
            if (res.cut_names.size() < kCutNamesKept) res.cut_names.push_back(entry);
            ++res.cut;
        }
    };
    auto cancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    bool stopped = false;
    try {
        const size_t n = full.size();
        for (size_t j = 0; j < n && !(stopped = cancelled()); ++j) {
            if (hooks.pump) hooks.pump();
            draw(full[j]);
            for (int y = 0; y < c; ++y, pos += a) PackRow(work, y, a, c, out.data() + pos);
            if (hooks.progress) hooks.progress(static_cast<int>(j * 100 / n));
        }
        work.SetSize(h, c);
        for (size_t j = 0; j < half.size() && !stopped && !(stopped = cancelled()); ++j) {
            if (hooks.pump) hooks.pump();
            draw(half[j]);
            for (int y = 0; y < c; ++y, pos += h / 2) PackRow(work, y, h / 2, h, out.data() + pos);
        }
    } catch (...) {
        renderer.SetMaskReuse(false);
        renderer.SetCanvas(saved);
        throw;
    }
    renderer.SetMaskReuse(false);
    renderer.SetCanvas(saved);
    if (stopped) {
        res.message = "已取消";
        return res;
    }
    if (res.cut > 0 && hooks.write_cut && !hooks.write_cut(res)) {
        res.declined = true;
        res.message = "未写入";
        if (hooks.status) hooks.status("未写入，" + CutReport(res));
        return res;
    }

    // Whole or nothing: a temporary file of a fresh name, created exclusively and never through a link,
    // then renamed over the old file (over the file a link the user placed names).
    const std::string target = (dir / f.file).string();
    if (!plat::WriteWholeFile(target, out.data(), out.size(), plat::PathMode::kTrusted,
                              plat::LinkRule::kWriteThrough)) {
        res.message = target + ": " + std::strerror(plat::LastErrorCode());
        return res;
    }
    res.ok = true;
    const std::string report = CutReport(res);
    if (!report.empty()) plat::DebugOutput("Glyphorn: " + target + ": " + report + "\n");
    if (hooks.status) hooks.status(report.empty() ? std::string("完成") : "完成，" + report);
    return res;
}

} // namespace glyphorn
