// Neighbourhood and random filters: oil paint, median despeckle, pixelize,
// spread, noise, blend and the directional edge smoother.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"

namespace {

inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Pieces of whole rows for the sliding-window filters. A piece first sets
// up its column histograms over the window's rows, each about a sixteenth
// of a row of sliding work: pieces of twice the window keep that near 3%.
// Within that, four a thread, taken as threads come free: a thread that
// starts late or gets a slow core holds up only its last piece, not a
// whole thread's share of the picture.
int RowGrain(size_t work, int h, int half) {
  const int threads = FilterThreadCount(work);
  const int quarter = (h + 4 * threads - 1) / (4 * threads);
  const int twoWindows = 2 * (2 * half + 1);
  const int share = (h + threads - 1) / threads;
  return Min(Max(quarter, twoWindows), share);
}

// ---- oil paint ----

// Windows up to this side slide their histograms along the row.
constexpr int OIL_DIRECT_MAX = 11;
constexpr int OIL_BINS = 64;
constexpr int OIL_BLOCK = 16;

// The bins holding the highest count of a 64-bin histogram, one bit each.
inline uint64_t OilFullBins(const unsigned char* count) {
#ifdef __SSE2__
  __m128i q[4], most = _mm_setzero_si128();
  for (int k = 0; k < 4; k++)
    most = _mm_max_epu8(most, q[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(count) + k));
  most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
  most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
  most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
  most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
  most = _mm_set1_epi8(static_cast<char>(_mm_cvtsi128_si32(most) & 0xff));
  uint64_t bits = 0;
  for (int k = 0; k < 4; k++)
    bits |=
        static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(q[k], most))))
        << (16 * k);
  return bits;
#else
  unsigned char most = 0;
  for (int b = 0; b < OIL_BINS; b++) most = count[b] > most ? count[b] : most;
  uint64_t bits = 0;
  for (int b = 0; b < OIL_BINS; b++) bits |= static_cast<uint64_t>(count[b] == most) << b;
  return bits;
#endif
}

// Small windows. The rule keeps the value at which some bin first reaches
// the final highest count M: for each full bin (count M) that happens at
// its last pixel in scan order, so the choice is the last pixel of the full
// bin whose last pixel comes first. Walking the window backwards each full
// bin is first met at its last pixel, and the last full bin met is the one
// chosen. The invariant kept while sliding: count[c][b] is the number of
// pixels of channel c in bin b inside the clipped window of (x, y); it
// moves right by adding the column that enters and removing the one that
// leaves, so each step costs two columns instead of the whole window.
void OilSliding(const unsigned char* src, unsigned char* dst, int w, int h, int half, int y0,
                int y1) {
  for (int y = y0; y < y1; y++) {
    if ((y & 15) == 0) FilterBusy();
    int top = Max(0, y - half), bottom = Min(h - 1, y + half);
    alignas(16) unsigned char count[3][OIL_BINS] = {};
    auto column = [&](int x, int sign) {
      const unsigned char* p = src + (static_cast<size_t>(top) * w + x) * 3;
      for (int r = top; r <= bottom; r++, p += static_cast<size_t>(w) * 3) {
        count[0][p[0] >> 2] += static_cast<unsigned char>(sign);
        count[1][p[1] >> 2] += static_cast<unsigned char>(sign);
        count[2][p[2] >> 2] += static_cast<unsigned char>(sign);
      }
    };
    for (int x = 0; x <= half && x < w; x++) column(x, 1);
    unsigned char* out = dst + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; x++) {
      int left = Max(0, x - half), right = Min(w - 1, x + half);
      for (int c = 0; c < 3; c++) {
        uint64_t full = OilFullBins(count[c]);
        int chosen = 0;
        for (int r = bottom; r >= top && full; r--) {
          const unsigned char* p = src + (static_cast<size_t>(r) * w + right) * 3 + c;
          for (int q = right; q >= left; q--, p -= 3) {
            uint64_t bit = 1ULL << (*p >> 2);
            if (!(full & bit)) continue;
            full &= ~bit;
            if (!full) {
              chosen = *p;
              break;
            }
          }
        }
        out[3 * static_cast<size_t>(x) + c] = static_cast<unsigned char>(chosen);
      }
      if (x + half + 1 < w) column(x + half + 1, 1);
      if (x - half >= 0) column(x - half, -1);
    }
  }
}

// Column histograms of one channel over the rows of a sliding window, with
// the latest row holding each bin per column and per block of columns.
struct OilColumnState {
  const unsigned char* src;
  int w, blocks, c = 0;
  std::vector<uint16_t> colHist;
  std::vector<int> lastRow, blockMax;
  OilColumnState(const unsigned char* s, int width)
      : src(s), w(width), blocks((width + OIL_BLOCK - 1) / OIL_BLOCK),
        colHist(static_cast<size_t>(width) * OIL_BINS),
        lastRow(static_cast<size_t>(OIL_BINS) * width),
        blockMax(static_cast<size_t>(OIL_BINS) * blocks) {}
  void Reset(int channel) {
    c = channel;
    std::fill(colHist.begin(), colHist.end(), 0);
    std::fill(lastRow.begin(), lastRow.end(), -1);
    std::fill(blockMax.begin(), blockMax.end(), -1);
  }
  // Row r enters (sign 1) or leaves (-1) the window. Rows enter in order,
  // so the latest row of a bin is the one that entered last.
  void AddRow(int r, int sign) {
    const unsigned char* p = src + static_cast<size_t>(r) * w * 3 + c;
    for (int x = 0; x < w; x++, p += 3) {
      int bin = *p >> 2;
      colHist[static_cast<size_t>(x) * OIL_BINS + bin] += static_cast<uint16_t>(sign);
      if (sign > 0) {
        lastRow[static_cast<size_t>(bin) * w + x] = r;
        blockMax[static_cast<size_t>(bin) * blocks + x / OIL_BLOCK] = r;
      }
    }
  }
  // Column x enters or leaves the window's histogram win.
  void AddColumn(uint32_t* win, int x, int sign) const {
    const uint16_t* ch = &colHist[static_cast<size_t>(x) * OIL_BINS];
    if (sign > 0)
      for (int b = 0; b < OIL_BINS; b++) win[b] += ch[b];
    else
      for (int b = 0; b < OIL_BINS; b++) win[b] -= ch[b];
  }
  // Key (row x w + column) of the last pixel of bin b over columns a..e in
  // scan order: the latest row, rightmost on equal rows.
  long long Latest(int b, int a, int e, int* rowOut, int* colOut) const {
    const int* lr = &lastRow[static_cast<size_t>(b) * w];
    const int* bm = &blockMax[static_cast<size_t>(b) * blocks];
    int row = -1, col = -1, blk = -1;
    int ba = a / OIL_BLOCK, be = e / OIL_BLOCK;
    if (ba == be) {
      for (int q = e; q >= a; q--)
        if (lr[q] > row) row = lr[q], col = q;
    } else {
      for (int q = e; q >= be * OIL_BLOCK; q--)
        if (lr[q] > row) row = lr[q], col = q;
      for (int k = be - 1; k > ba; k--)
        if (bm[k] > row) row = bm[k], blk = k, col = -1;
      for (int q = ba * OIL_BLOCK + OIL_BLOCK - 1; q >= a; q--)
        if (lr[q] > row) row = lr[q], col = q, blk = -1;
      if (col < 0)
        for (int q = blk * OIL_BLOCK + OIL_BLOCK - 1;; q--)
          if (lr[q] == row) {
            col = q;
            break;
          }
    }
    *rowOut = row;
    *colOut = col;
    return static_cast<long long>(row) * w + col;
  }
  // The sample chosen for the window win over columns a..e: the last pixel
  // of the full bin whose last pixel comes first.
  unsigned char Chosen(const uint32_t* win, int a, int e) const {
    uint32_t most = 0;
    for (int b = 0; b < OIL_BINS; b++) most = win[b] > most ? win[b] : most;
    long long bestKey = -1;
    int bestX = 0, bestY = 0;
    for (int b = 0; b < OIL_BINS; b++) {
      if (win[b] != most) continue;
      int row, col;
      long long key = Latest(b, a, e, &row, &col);
      if (bestKey < 0 || key < bestKey) bestKey = key, bestX = col, bestY = row;
    }
    return src[(static_cast<size_t>(bestY) * w + bestX) * 3 + c];
  }
};

// Large windows. The chosen value belongs to the fullest bin; among equally
// full bins to the one whose last pixel in scan order comes first, and it
// is the value of that last pixel. Column histograms give the counts; for
// each column and bin the latest row holding the bin (with a per-16-column
// maximum) gives the last pixel.
void OilColumns(const unsigned char* src, unsigned char* dst, int w, int h, int half, int y0,
                int y1) {
  OilColumnState st(src, w);
  for (int c = 0; c < 3; c++) {
    st.Reset(c);
    int bottom = Min(h - 1, y0 + half);
    for (int r = Max(0, y0 - half); r <= bottom; r++) st.AddRow(r, 1);
    for (int y = y0; y < y1; y++) {
      if ((y & 15) == 0) FilterBusy();
      if (y > y0) {
        if (y + half < h) st.AddRow(y + half, 1);
        if (y - half - 1 >= 0) st.AddRow(y - half - 1, -1);
      }
      uint32_t win[OIL_BINS] = {0};
      for (int x = 0; x <= half && x < w; x++) st.AddColumn(win, x, 1);
      unsigned char* out = dst + static_cast<size_t>(y) * w * 3 + c;
      for (int x = 0; x < w; x++) {
        out[3 * static_cast<size_t>(x)] = st.Chosen(win, Max(0, x - half), Min(w - 1, x + half));
        if (x + half + 1 < w) st.AddColumn(win, x + half + 1, 1);
        if (x - half >= 0) st.AddColumn(win, x - half, -1);
      }
    }
  }
}

// ---- median ----

constexpr int MEDIAN_DIRECT_MAX = 7;

// One sample by the rule: the middle of the sorted window clipped to the
// picture, or the mean of the two middle values of an even count.
unsigned char MedianAt(const unsigned char* src, int w, int h, int half, int x, int y, int c,
                       unsigned char* v) {
  int top = Max(0, y - half), bottom = Min(h - 1, y + half);
  int left = Max(0, x - half), right = Min(w - 1, x + half);
  int m = 0;
  for (int r = top; r <= bottom; r++) {
    const unsigned char* p = src + (static_cast<size_t>(r) * w + left) * 3 + c;
    for (int q = left; q <= right; q++, p += 3) v[m++] = *p;
  }
  std::nth_element(v, v + m / 2, v + m);
  int out = v[m / 2];
  if (m % 2 == 0) out = (out + *std::max_element(v, v + m / 2)) / 2;
  return static_cast<unsigned char>(out);
}

void MedianDirect(const unsigned char* src, unsigned char* dst, int w, int h, int half, int y0,
                  int y1) {
  int side = 2 * half + 1;
  std::vector<unsigned char> v(static_cast<size_t>(side) * side);
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++)
        dst[(static_cast<size_t>(y) * w + x) * 3 + c] =
            MedianAt(src, w, h, half, x, y, c, v.data());
}

inline unsigned char Lo(unsigned char a, unsigned char b) { return a < b ? a : b; }
inline unsigned char Hi(unsigned char a, unsigned char b) { return a > b ? a : b; }
inline unsigned char Mid3(unsigned char a, unsigned char b, unsigned char c) {
  return Hi(Lo(a, b), Lo(Hi(a, b), c));
}

// Full 3 x 3 windows of one row of samples (RGB interleaved, neighbours 3
// apart; a, b, c are the rows above, at and below, from the sample left of
// the first). Each column of three is sorted once; the median of nine is
// then the median of the largest low, the middle middle and the smallest
// high of its three columns. All min and max, so it vectorises.
__attribute__((target_clones("avx2", "default"))) void Median3Row(
    const unsigned char* __restrict a, const unsigned char* __restrict b,
    const unsigned char* __restrict c, unsigned char* __restrict lo, unsigned char* __restrict mid,
    unsigned char* __restrict hi, unsigned char* __restrict out, size_t n) {
  for (size_t i = 0; i < n + 6; i++) {
    unsigned char p = a[i], q = b[i], r = c[i];
    unsigned char l = Lo(p, q), u = Hi(p, q);
    lo[i] = Lo(l, r);
    hi[i] = Hi(u, r);
    mid[i] = Hi(l, Lo(u, r));
  }
  for (size_t i = 0; i < n; i++) {
    unsigned char l = Hi(Hi(lo[i], lo[i + 3]), lo[i + 6]);
    unsigned char u = Lo(Lo(hi[i], hi[i + 3]), hi[i + 6]);
    out[i] = Mid3(l, Mid3(mid[i], mid[i + 3], mid[i + 6]), u);
  }
}

// Comparators (min to the first place) that leave the middle of n values
// in place n / 2: Batcher's odd-even merge sort on the next power of two,
// with the places past n read as larger than anything (so comparators that
// touch them do nothing) and every comparator pruned that the middle does
// not depend on.
std::vector<std::pair<int, int>> MedianNetwork(int n) {
  int size = 1;
  while (size < n) size <<= 1;
  std::vector<std::pair<int, int>> all;
  for (int p = 1; p < size; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < size; j += 2 * k)
        for (int i = 0; i < k && i + j + k < size; i++)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
            all.push_back({i + j, i + j + k});
  std::vector<bool> needed(n, false);
  needed[n / 2] = true;
  std::vector<std::pair<int, int>> kept;
  for (size_t e = all.size(); e-- > 0;) {
    auto [lo, hi] = all[e];
    if (!needed[lo] && !needed[hi]) continue;
    needed[lo] = needed[hi] = true;
    kept.push_back(all[e]);
  }
  return std::vector<std::pair<int, int>>(kept.rbegin(), kept.rend());
}

constexpr int MEDIAN_LANES = 64;

// Up to 64 samples of full windows of side 2 * half + 1 through the
// network, all samples side by side so every comparator is a vector min and
// max. rows[r] points at row r of the window at the first sample's left
// edge.
__attribute__((target_clones("avx2", "default"))) void MedianNetworkChunk(
    const unsigned char* const* rows, int side, const std::pair<int, int>* net, size_t comparators,
    unsigned char* __restrict v, unsigned char* __restrict out, size_t n) {
  for (int r = 0; r < side; r++)
    for (int q = 0; q < side; q++) {
      const unsigned char* p = rows[r] + 3 * q;
      unsigned char* d = v + static_cast<size_t>(r * side + q) * MEDIAN_LANES;
      // Whole copies: a byte loop here cost more than the network.
      if (n == MEDIAN_LANES) {
        memcpy(d, p, MEDIAN_LANES);
      } else {
        memcpy(d, p, n);
        memset(d + n, 0, MEDIAN_LANES - n);
      }
    }
  for (size_t e = 0; e < comparators; e++) {
    unsigned char* x = v + static_cast<size_t>(net[e].first) * MEDIAN_LANES;
    unsigned char* y = v + static_cast<size_t>(net[e].second) * MEDIAN_LANES;
    for (size_t i = 0; i < MEDIAN_LANES; i++) {
      unsigned char l = Lo(x[i], y[i]), u = Hi(x[i], y[i]);
      x[i] = l;
      y[i] = u;
    }
  }
  const unsigned char* m = v + static_cast<size_t>(side * side / 2) * MEDIAN_LANES;
  for (size_t i = 0; i < n; i++) out[i] = m[i];
}

// Small windows: the full windows through min and max (a sorting network),
// the samples near the edges, whose windows are clipped, by the rule.
void MedianSmall(const unsigned char* src, unsigned char* dst, int w, int h, int half) {
  int side = 2 * half + 1;
  size_t stride = static_cast<size_t>(w) * 3;
  static const std::vector<std::pair<int, int>> nets[] = {MedianNetwork(25), MedianNetwork(49)};
  const std::vector<std::pair<int, int>>& net = nets[half == 2 ? 0 : 1];
  // A 3 x 3 window is a few comparisons a sample; larger ones sort.
  const size_t perPixel = half == 1 ? 1 : 2 * static_cast<size_t>(side) * side;
  FilterParallel(h, 8, FilterWork(static_cast<size_t>(w) * h, perPixel), [&](int y0, int y1) {
    std::vector<unsigned char> v(static_cast<size_t>(side) * side);
    std::vector<unsigned char> work(half == 1 ? 3 * stride
                                              : static_cast<size_t>(side) * side * MEDIAN_LANES);
    std::vector<const unsigned char*> rows(side);
    for (int y = y0; y < y1; y++) {
      if ((y & 15) == 0) FilterBusy();
      unsigned char* out = dst + static_cast<size_t>(y) * stride;
      bool inside = y >= half && y + half < h && w > 2 * half;
      for (int x = 0; x < w; x++) {
        if (inside && x == half) x = w - half;
        for (int c = 0; c < 3; c++)
          out[3 * static_cast<size_t>(x) + c] = MedianAt(src, w, h, half, x, y, c, v.data());
      }
      if (!inside) continue;
      // Samples of the full windows: columns half .. w - half - 1.
      size_t first = 3 * static_cast<size_t>(half), count = stride - 6 * static_cast<size_t>(half);
      const unsigned char* top =
          src + static_cast<size_t>(y - half) * stride + first - 3 * static_cast<size_t>(half);
      if (half == 1) {
        Median3Row(top, top + stride, top + 2 * stride, work.data(), work.data() + stride,
                   work.data() + 2 * stride, out + first, count);
        continue;
      }
      for (size_t s = 0; s < count; s += MEDIAN_LANES) {
        size_t n = count - s < MEDIAN_LANES ? count - s : MEDIAN_LANES;
        for (int r = 0; r < side; r++) rows[r] = top + static_cast<size_t>(r) * stride + s;
        MedianNetworkChunk(rows.data(), side, net.data(), net.size(), work.data(), out + first + s,
                           n);
      }
    }
  });
}

// Large windows, by two-level histograms: per column a fine (256 bins) and
// a coarse (16 bins of 16 values) histogram, each column brought down a row
// just before it enters the window. The window keeps only the coarse
// histogram up to date; the fine bins of a coarse bin are summed when a rank
// falls in it, from where they were last summed (sliding column by column)
// or afresh if that is further away than the window is wide.
struct MedianWindow {
  alignas(32) uint32_t coarse[16];
  alignas(32) uint32_t fine[16][16];
  int at[16];  // column whose window fine[s] holds, -1 for none
};

inline void MedianAdd16(uint32_t* __restrict f, const uint16_t* __restrict p) {
  for (int b = 0; b < 16; b++) f[b] += p[b];
}
inline void MedianSub16(uint32_t* __restrict f, const uint16_t* __restrict p) {
  for (int b = 0; b < 16; b++) f[b] -= p[b];
}

constexpr int MEDIAN_AHEAD = 8;

// The column histograms of one channel for the strip's columns [cl, cr).
struct MedianColumns {
  uint16_t* fine;
  uint16_t* coarse;
  int cl;
  uint16_t* fineOf(int x) const { return fine + static_cast<size_t>(x - cl) * 256; }
  uint16_t* coarseOf(int x) const { return coarse + static_cast<size_t>(x - cl) * 16; }
};

// The steps below are inlined into each clone of MedianStrip, so that each
// gets the clone's instructions.
#define MEDIAN_STEP __attribute__((always_inline)) inline

// Column histograms of channel c over the window rows of row y0.
MEDIAN_STEP void MedianColumnsStart(const MedianColumns& col, const unsigned char* src,
                                    size_t stride, int c, int h, int half, int y0, int cr) {
  size_t cols = static_cast<size_t>(cr - col.cl);
  std::fill(col.fine, col.fine + cols * 256, 0);
  std::fill(col.coarse, col.coarse + cols * 16, 0);
  int bottom = Min(h - 1, y0 + half);
  for (int r = Max(0, y0 - half); r <= bottom; r++) {
    const unsigned char* p = src + static_cast<size_t>(r) * stride + c;
    for (int x = col.cl; x < cr; x++) {
      unsigned v = p[3 * static_cast<size_t>(x)];
      col.fineOf(x)[v]++;
      col.coarseOf(x)[v >> 4]++;
    }
  }
}

// Column x brought down a row: the sample of `enter` comes in, the one of
// `leave` goes (either may be absent).
MEDIAN_STEP void MedianColumnDown(const MedianColumns& col, const unsigned char* enter,
                                  const unsigned char* leave, int x) {
  if (enter) {
    unsigned v = enter[3 * static_cast<size_t>(x)];
    col.fineOf(x)[v]++;
    col.coarseOf(x)[v >> 4]++;
  }
  if (leave) {
    unsigned v = leave[3 * static_cast<size_t>(x)];
    col.fineOf(x)[v]--;
    col.coarseOf(x)[v >> 4]--;
  }
}

// The k-th smallest (from 0) of the window at column x.
MEDIAN_STEP int MedianRank(MedianWindow& win, const MedianColumns& col, int w, int half, int x,
                           uint32_t k) {
  int s = 0;
  while (win.coarse[s] <= k) k -= win.coarse[s++];
  uint32_t* f = win.fine[s];
  int from = win.at[s], left = Max(0, x - half), right = Min(w - 1, x + half);
  if (from < 0 || 2 * (x - from) > right - left + 1) {
    std::fill(f, f + 16, 0);
    for (int q = left; q <= right; q++) MedianAdd16(f, col.fineOf(q) + s * 16);
  } else {
    for (int t = from + 1; t <= x; t++) {
      if (t + half < w) MedianAdd16(f, col.fineOf(t + half) + s * 16);
      if (t - half - 1 >= 0) MedianSub16(f, col.fineOf(t - half - 1) + s * 16);
    }
  }
  win.at[s] = x;
  int b = 0;
  while (f[b] <= k) k -= f[b++];
  return s * 16 + b;
}

// Row y of channel c, columns [x0, x1); the columns come down to row y
// on the way.
MEDIAN_STEP void MedianStripRow(const unsigned char* src, unsigned char* dst, int w, int h,
                                int half, int c, int y, int y0, int x0, int x1, int cr,
                                const MedianColumns& col, MedianWindow& win) {
  size_t stride = static_cast<size_t>(w) * 3;
  const unsigned char* enter =
      y > y0 && y + half < h ? src + static_cast<size_t>(y + half) * stride + c : nullptr;
  const unsigned char* leave =
      y > y0 && y - half - 1 >= 0 ? src + static_cast<size_t>(y - half - 1) * stride + c : nullptr;
  uint32_t rows = static_cast<uint32_t>(Min(h - 1, y + half) - Max(0, y - half) + 1);
  std::fill(win.coarse, win.coarse + 16, 0);
  std::fill(win.at, win.at + 16, -1);
  // Columns come down some steps before they enter: reading a histogram
  // just written one bin at a time would stall on the store.
  for (int x = col.cl; x <= x0 + half + MEDIAN_AHEAD && x < cr; x++)
    MedianColumnDown(col, enter, leave, x);
  for (int x = col.cl; x <= x0 + half && x < cr; x++) MedianAdd16(win.coarse, col.coarseOf(x));
  unsigned char* out = dst + static_cast<size_t>(y) * stride + c;
  for (int x = x0; x < x1; x++) {
    if (x > x0) {
      if (x + half + MEDIAN_AHEAD < cr) MedianColumnDown(col, enter, leave, x + half + MEDIAN_AHEAD);
      if (x + half < w) MedianAdd16(win.coarse, col.coarseOf(x + half));
      if (x - half - 1 >= 0) MedianSub16(win.coarse, col.coarseOf(x - half - 1));
    }
    uint32_t m = rows * static_cast<uint32_t>(Min(w - 1, x + half) - Max(0, x - half) + 1);
    int v = MedianRank(win, col, w, half, x, m / 2);
    if (m % 2 == 0) v = (v + MedianRank(win, col, w, half, x, m / 2 - 1)) / 2;
    out[3 * static_cast<size_t>(x)] = static_cast<unsigned char>(v);
  }
}

#undef MEDIAN_STEP

// Output columns [x0, x1) of rows [y0, y1); the column histograms of that
// strip should stay in the core's own cache.
__attribute__((target_clones("avx2", "default"))) void MedianStrip(const unsigned char* src,
                                                                   unsigned char* dst, int w, int h,
                                                                   int half, int y0, int y1, int x0,
                                                                   int x1, uint16_t* colFine,
                                                                   uint16_t* colCoarse) {
  // Histograms of columns [cl, cr) only.
  int cl = Max(0, x0 - half), cr = Min(w, x1 + half);
  const MedianColumns col{colFine, colCoarse, cl};
  MedianWindow win;
  size_t stride = static_cast<size_t>(w) * 3;
  for (int c = 0; c < 3; c++) {
    MedianColumnsStart(col, src, stride, c, h, half, y0, cr);
    for (int y = y0; y < y1; y++) {
      if ((y & 15) == 0) FilterBusy();
      MedianStripRow(src, dst, w, h, half, c, y, y0, x0, x1, cr, col, win);
    }
  }
}

// Strips about this many columns wide, histograms and all.
constexpr int MEDIAN_STRIP = 480;

void MedianColumns(const unsigned char* src, unsigned char* dst, int w, int h, int half, int y0,
                   int y1) {
  int strip = Max(MEDIAN_STRIP - 2 * half, 2 * half + 1);
  int widest = Min(w, strip + 2 * half);
  std::vector<uint16_t> colFine(static_cast<size_t>(widest) * 256),
      colCoarse(static_cast<size_t>(widest) * 16);
  for (int x0 = 0; x0 < w; x0 += strip)
    MedianStrip(src, dst, w, h, half, y0, y1, x0, Min(w, x0 + strip), colFine.data(),
                colCoarse.data());
}

}  // namespace

RasterImage* ImagePaintByNumbers(RasterImage* in) {
  printf("paint-by-numbers, BKA oil  \n");
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  if (w <= 0 || h <= 0) return out;
  // A half-size beyond the picture reaches no further pixels.
  int half = Max(0, Min(oilMaskSize / 2, Max(w, h)));
  FilterRgbSource src(in);
  // Either way a pixel's window costs a hundred and more units.
  const size_t work = FilterWork(static_cast<size_t>(w) * h, 128);
  if (2 * half + 1 <= OIL_DIRECT_MAX) {
    FilterParallel(h, 8, work, [&](int y0, int y1) {
      OilSliding(src.data(), out->pixels, w, h, half, y0, y1);
    });
  } else {
    FilterParallel(h, RowGrain(work, h, half), work, [&](int y0, int y1) {
      OilColumns(src.data(), out->pixels, w, h, half, y0, y1);
    });
  }
  return out;
}

RasterImage* ImageMedianDespeckle(RasterImage* in) {
  printf("de-speckle\n");
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  if (w <= 0 || h <= 0) return out;
  int n = despeckleMaskSize;
  if (n > w) n = w;
  if (n > h) n = h;
  int half = Max(0, n / 2);
  FilterRgbSource src(in);
  const size_t pixels = static_cast<size_t>(w) * h;
  if (half == 0) {
    FilterParallel(h, 8, FilterWork(pixels, 1), [&](int y0, int y1) {
      MedianDirect(src.data(), out->pixels, w, h, half, y0, y1);
    });
  } else if (2 * half + 1 <= MEDIAN_DIRECT_MAX) {
    MedianSmall(src.data(), out->pixels, w, h, half);
  } else {
    const size_t work = FilterWork(pixels, 64);
    FilterParallel(h, RowGrain(work, h, half), work, [&](int y0, int y1) {
      MedianColumns(src.data(), out->pixels, w, h, half, y0, y1);
    });
  }
  return out;
}

RasterImage* ImagePixelBlocks(RasterImage* in) {
  printf("pixelize\n");
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  if (w <= 0 || h <= 0) return out;
  int bw = Max(1, Min(pixelizeWidth, w)), bh = Max(1, Min(pixelizeHeight, h));
  FilterRgbSource src(in);
  size_t stride = static_cast<size_t>(w) * 3;
  int bands = h / bh, across = w / bw;
  long long area = static_cast<long long>(bw) * bh;
  const size_t pixels = static_cast<size_t>(w) * h;
  FilterParallel(h, 16, pixels / 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; y++)
      memcpy(out->pixels + static_cast<size_t>(y) * stride, src.row(y), stride);
  });
  FilterParallel(bands, 1, FilterWork(pixels, 2), [&](int b0, int b1) {
    std::vector<long long> sum(static_cast<size_t>(across) * 3);
    for (int band = b0; band < b1; band++) {
      std::fill(sum.begin(), sum.end(), 0);
      int top = band * bh;
      for (int y = top; y < top + bh; y++) {
        const unsigned char* p = src.row(y);
        for (int k = 0; k < across; k++)
          for (int x = k * bw; x < (k + 1) * bw; x++)
            for (int c = 0; c < 3; c++)
              sum[3 * static_cast<size_t>(k) + c] += p[3 * static_cast<size_t>(x) + c];
      }
      for (int k = 0; k < across * 3; k++) sum[k] /= area;
      for (int y = top; y < top + bh; y++) {
        unsigned char* o = out->pixels + static_cast<size_t>(y) * stride;
        for (int k = 0; k < across; k++)
          for (int x = k * bw; x < (k + 1) * bw; x++)
            for (int c = 0; c < 3; c++)
              o[3 * static_cast<size_t>(x) + c] =
                  static_cast<unsigned char>(sum[3 * static_cast<size_t>(k) + c]);
      }
    }
  });
  return out;
}

namespace {

// The partner of pixel (x, y): the two draws of one exchange, within the
// rows ylo..yhi that Rows gives for y.
struct SpreadWindow {
  long long d;
  int w, h;
  void Rows(long long y, long long* ylo, long long* yhi) const {
    *ylo = y - d < 0 ? 0 : y - d;
    *yhi = y + d < h ? y + d : h - 1;
  }
  void Partner(FilterRand48& rng, long long x, long long ylo, long long yhi, long long* px2,
               long long* py2) const {
    long long xlo = x - d < 0 ? 0 : x - d, xhi = x + d < w ? x + d : w - 1;
    *px2 = xlo + static_cast<long long>(static_cast<double>(xhi - xlo) * rng.Drand());
    *py2 = ylo + static_cast<long long>(static_cast<double>(yhi - ylo) * rng.Drand());
  }
};

// Both pixels are read before either is written: a byte at a time, each
// store would wait on the load of the byte before it.
inline void SwapPixels(unsigned char* a, unsigned char* b, int bpp) {
  if (bpp == 3) {
    unsigned char ta[3], tb[3];
    memcpy(ta, a, 3);
    memcpy(tb, b, 3);
    memcpy(a, tb, 3);
    memcpy(b, ta, 3);
    return;
  }
  for (int k = 0; k < bpp; k++) std::swap(a[k], b[k]);
}

}  // namespace

RasterImage* ImageSpreadPixels(RasterImage* in) {
  printf("spreading pixels\n");
  const int w = in->width, h = in->height;
  const SpreadWindow win{spreadDistance, w, h};
  const int bpp = in->mapSize == 0 ? 3 : in->bytesPerPixel;
  unsigned char* px = in->pixels;
  auto at = [px, w, bpp](long long x, long long y) {
    return px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * bpp;
  };
  // One sequence of draws in pixel order, and the exchanges depend on each
  // other: they stay on one thread. The draws do not, and cost a third of
  // the time: with several threads they are made a band of rows ahead, as
  // offsets that fit a byte.
  FilterRand48 rng;
  rng.Load();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t drawWork = FilterWork(n, 2);
  if (win.d < 0 || win.d > 127 || FilterThreadCount(drawWork) < 2) {
    // A copy whose address no call takes stays in a register: the bytes
    // the loop writes could otherwise alias it.
    FilterRand48 r = rng;
    for (int y = 0; y < h; y++) {
      long long ylo, yhi;
      win.Rows(y, &ylo, &yhi);
      for (int x = 0; x < w; x++) {
        long long px2, py2;
        win.Partner(r, x, ylo, yhi, &px2, &py2);
        SwapPixels(at(x, y), at(px2, py2), bpp);
      }
      if ((y & 15) == 0) FilterBusy();
    }
    r.Store();
    return in;
  }
  constexpr int BAND = 256;
  std::vector<signed char> offsets(FilterBytes(static_cast<size_t>(w) * BAND, 2));
  for (int y0 = 0; y0 < h; y0 += BAND) {
    const int y1 = y0 + BAND < h ? y0 + BAND : h;
    FilterParallel(y1 - y0, 1, drawWork, [&](int r0, int r1) {
      FilterRand48 start = rng;
      start.Skip(2 * static_cast<uint64_t>(r0) * static_cast<uint64_t>(w));
      FilterRand48 draws = start;
      for (int r = r0; r < r1; r++) {
        signed char* o = offsets.data() + static_cast<size_t>(r) * w * 2;
        long long ylo, yhi;
        win.Rows(y0 + r, &ylo, &yhi);
        for (int x = 0; x < w; x++) {
          long long px2, py2;
          win.Partner(draws, x, ylo, yhi, &px2, &py2);
          o[2 * x] = static_cast<signed char>(px2 - x);
          o[2 * x + 1] = static_cast<signed char>(py2 - (y0 + r));
        }
      }
    });
    rng.Skip(2 * static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(w));
    for (int y = y0; y < y1; y++) {
      const signed char* o = offsets.data() + static_cast<size_t>(y - y0) * w * 2;
      for (int x = 0; x < w; x++) SwapPixels(at(x, y), at(x + o[2 * x], y + o[2 * x + 1]), bpp);
    }
    FilterBusy();
  }
  rng.Store();
  return in;
}

RasterImage* ImageGaussNoise(RasterImage* in) {
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  double k = 2.0 * static_cast<double>(noiseVariance);
  FilterRgbSource src(w > 0 && h > 0 ? in : out);
  FilterRand48 start;
  start.Load();
  size_t n = static_cast<size_t>(w) * h;
  // Twelve draws per pixel: each piece jumps to its first pixel's place in
  // the one sequence, so the pixels are those of a single pass.
  FilterParallel(h, 16, FilterWork(n, 16), [&](int y0, int y1) {
    FilterRand48 rng = start;
    rng.Skip(static_cast<uint64_t>(y0) * static_cast<uint64_t>(w) * 12);
    for (int y = y0; y < y1; y++) {
      const unsigned char* s = src.row(y);
      unsigned char* o = out->pixels + static_cast<size_t>(y) * w * 3;
      for (size_t i = 0; i < static_cast<size_t>(w) * 3; i++) {
        double v = rng.Gauss() * k + s[i];
        o[i] = v >= 255.0 ? 255 : v <= 0.0 ? 0 : static_cast<unsigned char>(static_cast<int>(v));
      }
    }
  });
  start.Skip(static_cast<uint64_t>(n) * 12);
  start.Store();
  printf("image noise added\n");
  return out;
}

namespace {

// The border point where the ray from the centre (cx, cy) through an
// interior pixel at (dx, dy) from it leaves the picture.
inline void BlendBorderPoint(int w, int h, int cx, int cy, float aspect, int dx, int dy, int* bxOut,
                             int* byOut) {
  int bx, by;
  if (dx == 0) {
    bx = cx, by = dy > 0 ? h - 1 : 0;
  } else if (dy == 0) {
    bx = dx > 0 ? w - 1 : 0, by = cy;
  } else {
    float s = static_cast<float>(dy) / static_cast<float>(dx);
    if (std::fabs(s) < std::fabs(aspect)) {
      bx = dx > 0 ? w - 1 : 0;
      by = static_cast<int>(cy + static_cast<long long>(bx - cx) * dy / dx);
    } else {
      by = dy > 0 ? h - 1 : 0;
      bx = static_cast<int>(cx + static_cast<long long>(by - cy) * dx / dy);
    }
    // The integer ray can step one past the last column or row.
    bx = Max(0, Min(w - 1, bx));
    by = Max(0, Min(h - 1, by));
  }
  *bxOut = bx;
  *byOut = by;
}

// Mean colour of the border pixels: rows 0 and h - 1, then the side
// columns of the rows between.
void BlendBorderMean(const FilterRgbSource& src, int w, int h, int avg[3]) {
  long long sum[3] = {0, 0, 0};
  for (int y : {0, h - 1})
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) sum[c] += src.row(y)[3 * static_cast<size_t>(x) + c];
  for (int y = 1; y < h - 1; y++)
    for (int x : {0, w - 1})
      for (int c = 0; c < 3; c++) sum[c] += src.row(y)[3 * static_cast<size_t>(x) + c];
  long long edge = 2LL * (w + h - 2);
  for (int c = 0; c < 3; c++) avg[c] = static_cast<int>(sum[c] / edge);
}

}  // namespace

RasterImage* ImageBlendArea(RasterImage* in) {
  printf("blend an area\n");
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  if (w <= 0 || h <= 0) return out;
  FilterRgbSource src(in);
  size_t stride = static_cast<size_t>(w) * 3;
  for (int y = 0; y < h; y++)
    memcpy(out->pixels + static_cast<size_t>(y) * stride, src.row(y), stride);
  if (w < 3 || h < 3) return out;
  int avg[3];
  BlendBorderMean(src, w, h, avg);
  int cx = w / 2, cy = h / 2;
  float aspect = static_cast<float>(h) / static_cast<float>(w);
  FilterParallel(h - 2, 16, FilterWork(static_cast<size_t>(w) * h, 8), [&](int r0, int r1) {
    for (int y = r0 + 1; y < r1 + 1; y++) {
      unsigned char* o = out->pixels + static_cast<size_t>(y) * stride;
      for (int x = 1; x < w - 1; x++) {
        int dx = x - cx, dy = y - cy;
        unsigned char* p = o + 3 * static_cast<size_t>(x);
        if (dx == 0 && dy == 0) {
          for (int c = 0; c < 3; c++) p[c] = static_cast<unsigned char>(avg[c]);
          continue;
        }
        int bx, by;
        BlendBorderPoint(w, h, cx, cy, aspect, dx, dy, &bx, &by);
        double ex = bx - cx, ey = by - cy;
        float f = static_cast<float>(
            std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) /
            std::sqrt(ex * ex + ey * ey));
        const unsigned char* b = src.row(by) + 3 * static_cast<size_t>(bx);
        for (int c = 0; c < 3; c++) {
          float v = (1 - f) * static_cast<float>(avg[c]) + f * static_cast<float>(b[c]);
          p[c] = v <= 0.0f     ? 0
                 : v >= 255.0f ? 255
                               : static_cast<unsigned char>(static_cast<int>(v));
        }
      }
    }
  });
  return out;
}

RasterImage* ImageEdgeSmooth(RasterImage* in) {
  printf("dirfilt, AKA edge smooth\n");
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  if (w <= 0 || h <= 0) return out;
  FilterRgbSource src(in);
  size_t stride = static_cast<size_t>(w) * 3;
  for (int y : {0, h - 1})
    memcpy(out->pixels + static_cast<size_t>(y) * stride, src.row(y), stride);
  if (w < 3 || h < 3) {
    for (int y = 0; y < h; y++)
      memcpy(out->pixels + static_cast<size_t>(y) * stride, src.row(y), stride);
    return out;
  }
  std::vector<unsigned char> level(static_cast<size_t>(w) * h);
  FilterParallel(h, 16, FilterWork(level.size(), 1), [&](int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < w; x++)
        level[static_cast<size_t>(y) * w + x] =
            static_cast<unsigned char>(FilterLuma(src.row(y) + 3 * static_cast<size_t>(x)));
  });
  FilterParallel(h - 2, 16, FilterWork(level.size(), 8), [&](int r0, int r1) {
    for (int y = r0 + 1; y < r1 + 1; y++) {
      const unsigned char* up = src.row(y - 1);
      const unsigned char* mid = src.row(y);
      const unsigned char* dn = src.row(y + 1);
      const unsigned char* lu = &level[static_cast<size_t>(y - 1) * w];
      const unsigned char* lm = lu + w;
      const unsigned char* ld = lm + w;
      unsigned char* o = out->pixels + static_cast<size_t>(y) * stride;
      memcpy(o, mid, 3);
      memcpy(o + stride - 3, mid + stride - 3, 3);
      for (int x = 1; x < w - 1; x++) {
        int p = lm[x];
        auto sq = [p](int v) { return (p - v) * (p - v); };
        int cost[4] = {sq(lu[x - 1]) + sq(ld[x + 1]), sq(lu[x]) + sq(ld[x]),
                       sq(lu[x + 1]) + sq(ld[x - 1]), sq(lm[x - 1]) + sq(lm[x + 1])};
        int best = 0;
        for (int k = 1; k < 4; k++)
          if (cost[k] < cost[best]) best = k;
        const unsigned char *a, *b;
        switch (best) {
          case 0:
            a = up + 3 * (x - 1), b = dn + 3 * (x + 1);
            break;
          case 1:
            a = up + 3 * x, b = dn + 3 * x;
            break;
          case 2:
            a = up + 3 * (x + 1), b = dn + 3 * (x - 1);
            break;
          default:
            a = mid + 3 * (x - 1), b = mid + 3 * (x + 1);
            break;
        }
        const unsigned char* c = mid + 3 * x;
        for (int k = 0; k < 3; k++)
          o[3 * x + k] = static_cast<unsigned char>((a[k] + c[k] + b[k]) / 3);
      }
    }
  });
  return out;
}
