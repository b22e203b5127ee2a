// The two-image split.
#include "engine/display/split.h"

#include <algorithm>
#include <cstdlib>

#include "engine/shell/services/saturate.h"

namespace {

// Cuts one axis of a candidate to its image: s source start, n source size (and draw size), d destination.
void CutAxis(int32_t& d, int32_t& s, int32_t& sn, int32_t& n, int32_t image) {
    // The sums run in 64 bits and are saturated only when stored back, so extreme coordinates
    // cannot wrap.
    int64_t D = d, S = s, SN = sn, N = n;
    // A source starting left of the image skips its missing pixels and moves the destination by as
    // many: d 20, s -5, size 100 becomes d 25, s 0, size 95.
    if (S < 0) {
        D -= S;
        SN += S;
        N = SN;
        S = 0;
    }
    // A start beyond the image makes the size negative, which callers read as empty.
    if (S + SN > image) SN = N = image - S;
    d = SYS_Sat32(D), s = SYS_Sat32(S), sn = SYS_Sat32(SN), n = SYS_Sat32(N);
}

} // namespace

void DRW_SplitTwoSourceRect(DrawParam* p, DrawParam* top, DrawParam* bottom, DrawParam* left,
                            DrawParam* right) {
    int32_t W1, H1, W2, H2;
    DRW_ImageSize(p->srcFormat, p->src, &W1, &H1);
    DRW_ImageSize(p->src2Format, p->src2, &W2, &H2);
    const int32_t P = std::min<int32_t>(p->progress, 256);

    DrawParam c1 = *p, c2 = *p;
    c2.src = p->src2;
    c2.srcPt[0] = p->src2Pt[0];
    c2.srcWidth = p->src2Width;
    c2.srcHeight = p->src2Height;
    c1.mode = c2.mode = p->mode2;
    c1.level = uint16_t(P);
    c2.level = uint16_t(256 - P);
    for (DrawParam* c : {&c1, &c2}) {
        // The draw size of p is ignored here; each image starts from its own source size,
        // unscaled.
        c->width = c->srcWidth;
        c->height = c->srcHeight;
    }
    CutAxis(c1.dstPt[0].x, c1.srcPt[0].x, c1.srcWidth, c1.width, W1);
    CutAxis(c1.dstPt[0].y, c1.srcPt[0].y, c1.srcHeight, c1.height, H1);
    CutAxis(c2.dstPt[0].x, c2.srcPt[0].x, c2.srcWidth, c2.width, W2);
    CutAxis(c2.dstPt[0].y, c2.srcPt[0].y, c2.srcHeight, c2.height, H2);
    const int64_t x1 = c1.dstPt[0].x, y1 = c1.dstPt[0].y, w1 = c1.width, h1 = c1.height;
    const int64_t x2 = c2.dstPt[0].x, y2 = c2.dstPt[0].y, w2 = c2.width, h2 = c2.height;

    // Top and bottom bands.
    *top = y2 < y1 ? c2 : c1;
    // These are the rows from the higher start to the lower one. With y1 0, y2 20 and both heights
    // 100, top is rows 0 to 19 of the first image.
    top->height = top->srcHeight = SYS_Sat32(std::llabs(y1 - y2));
    *bottom = y2 + h2 < y1 + h1 ? c1 : c2;
    {
        // Only the last n rows are kept, so both points skip the rows before them. In the same
        // example n is 20 and move 80, giving rows 100 to 119 of the second image.
        const int64_t n = std::llabs((y1 + h1) - (y2 + h2)), move = int64_t(bottom->height) - n;
        bottom->dstPt[0].y = SYS_Sat32(bottom->dstPt[0].y + move);
        bottom->srcPt[0].y = SYS_Sat32(bottom->srcPt[0].y + move);
        bottom->height = bottom->srcHeight = SYS_Sat32(n);
    }
    // Side bands over the rows between them.
    const int64_t bandY = int64_t(top->dstPt[0].y) + top->height;
    const int64_t bandH = int64_t(bottom->dstPt[0].y) - bandY;
    auto toBand = [&](DrawParam* d) {
        // The source moves by the distance to the band, so it must be computed before the
        // destination y is overwritten.
        d->srcPt[0].y = SYS_Sat32(d->srcPt[0].y + (bandY - d->dstPt[0].y));
        d->dstPt[0].y = SYS_Sat32(bandY);
        d->height = d->srcHeight = SYS_Sat32(bandH);
    };
    *left = x2 >= x1 ? c1 : c2;
    left->width = left->srcWidth = SYS_Sat32(std::llabs(x1 - x2));
    toBand(left);
    *right = x2 + w2 >= x1 + w1 ? c2 : c1;
    {
        const int64_t n = std::llabs((x1 + w1) - (x2 + w2)), move = int64_t(right->width) - n;
        right->dstPt[0].x = SYS_Sat32(right->dstPt[0].x + move);
        right->srcPt[0].x = SYS_Sat32(right->srcPt[0].x + move);
        right->width = right->srcWidth = SYS_Sat32(n);
    }
    toBand(right);

    // The overlap.
    const int64_t x = std::max(x1, x2), y = std::max(y1, y2);
    // Both images share destination point 0, so one offset serves both sources. It is measured
    // from the uncut point and has to be taken before p is overwritten below.
    const int64_t mx = x - p->dstPt[0].x, my = y - p->dstPt[0].y;
    p->srcPt[0].x = SYS_Sat32(p->srcPt[0].x + mx);
    p->src2Pt[0].x = SYS_Sat32(p->src2Pt[0].x + mx);
    p->srcPt[0].y = SYS_Sat32(p->srcPt[0].y + my);
    p->src2Pt[0].y = SYS_Sat32(p->src2Pt[0].y + my);
    p->dstPt[0] = {SYS_Sat32(x), SYS_Sat32(y)};
    p->width = p->srcWidth = p->src2Width = SYS_Sat32(std::min(x1 + w1, x2 + w2) - x);
    p->height = p->srcHeight = p->src2Height = SYS_Sat32(std::min(y1 + h1, y2 + h2) - y);
}
