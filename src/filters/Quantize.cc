// Colour reduction by a serpentine walk over a 5-6-5 colour histogram with
// error diffusion, then one refinement of the chosen colours.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Util.h"
#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"

namespace {

// 32 * 64 * 32 cells, one for each 5-6-5 colour.
constexpr int CELLS = 65536;

// Red fills bits 11 to 15, green 5 to 10 and blue 0 to 4: (200, 100, 50) reduces to 25, 25, 6 and
// gives 51200 + 800 + 6 = 52006.
inline int CellOf(const unsigned char* c) {
  return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
}
// Takes coordinates that are already reduced, with r and b in 0..31 and g in 0..63, and does not
// check them.
inline int CellIndex(int r, int g, int b) { return r << 11 | g << 5 | b; }

// State of one run; every call starts it afresh.
struct QuantRun {
  int r = 0, g = 0, b = 0;
  // Steps to the neighbours still ahead of the walk, 0 where an axis has none left.
  int dR = 0, dG = 0, dB = 0;
  int chosen = 0;
  // Weight a cell must exceed to have its colour chosen; adjusted after each green layer.
  long long threshold = 0;
  // Weight deducted from a cell for the colour it received.
  long long take = 0;
  // Holds cell weights during the walk and palette indexes afterwards.
  int* cells = nullptr;
  int n = 0;
  unsigned char* colors = nullptr;
};

// Visits one cell: picks its colour if the weight is high enough, then spreads what is left over
// neighbours not yet visited. After a pick the remainder can be negative, which makes further
// picks nearby less likely. Once the palette is full, cells are merely marked.
void QuantizeCell(QuantRun& q) {
  int* cell = &q.cells[CellIndex(q.r, q.g, q.b)];
  if (q.chosen < q.n) {
    if (*cell > q.threshold) {
      unsigned char* c = q.colors + 3 * q.chosen;
      // The middle of the cell's range: r = 25 covers 200..207 and gives 204, g = 25 covers
      // 100..103 and gives 102.
      c[0] = static_cast<unsigned char>(q.r * 8 + 4);
      c[1] = static_cast<unsigned char>(q.g * 4 + 2);
      c[2] = static_cast<unsigned char>(q.b * 8 + 4);
      q.chosen++;
      *cell = static_cast<int>(*cell - q.take);
    }
    int v = *cell;
    // Roughly 7/32 for each of three direct neighbours, 3/32 for each of three diagonal ones, and
    // the remainder for the corner, so rounding loses nothing: v = 100 gives 3 * 21 + 3 * 9 + 10.
    int a = 7 * v / 32, k = 3 * v / 32, rest = v - 3 * (a + k);
    *cell = 0;
    auto add = [&](int dr, int dg, int db, int amount) {
      q.cells[CellIndex(q.r + dr, q.g + dg, q.b + db)] += amount;
    };
    add(0, 0, q.dB, a);
    add(0, q.dG, 0, a);
    add(q.dR, 0, 0, a);
    add(0, q.dG, q.dB, k);
    add(q.dR, 0, q.dB, k);
    add(q.dR, q.dG, 0, k);
    add(q.dR, q.dG, q.dB, rest);
    // Targets that fell on the cell itself pass their share on.
    if (*cell != 0) {
      // At an edge of the walk a step is 0 and shares land back on this cell. They move on along
      // the first axis that still has a step; the last cell of the walk has none.
      if (q.dG != 0)
        add(0, q.dG, 0, *cell);
      else if (q.dR != 0)
        add(q.dR, 0, 0, *cell);
      else if (q.dB != 0)
        add(0, 0, q.dB, *cell);
      else
        fprintf(stderr, "lost error term\n");
    }
  }
  *cell = -1;
}

// Weighted squared distance; on a tie the lower index wins. All n entries compete, including slots
// the walk left at (0, 0, 0).
int QuantizeNearest(const unsigned char* rgb, const unsigned char* colors, int n) {
  int best = 0;
  long long bestD = -1;
  for (int i = 0; i < n; i++) {
    const unsigned char* c = colors + 3 * i;
    int dr = rgb[0] - c[0], dg = rgb[1] - c[1], db = rgb[2] - c[2];
    long long d = 3LL * dr * dr + 4LL * dg * dg + 2LL * db * db;
    if (bestD < 0 || d < bestD) bestD = d, best = i;
  }
  return best;
}

// The nearest colour of every cell that holds pixels, found for the first
// pixel of the cell in picture order (the cache answers the rest).
void CellAnswers(const std::vector<long long>& first, const unsigned char* rgb,
                 const unsigned char* colors, int n, int* answer) {
  FilterParallel(CELLS, 1024, FilterWork(CELLS, static_cast<size_t>(n)), [&](int c0, int c1) {
    for (int c = c0; c < c1; c++)
      answer[c] =
          first[c] < 0 ? -1 : QuantizeNearest(rgb + 3 * static_cast<size_t>(first[c]), colors, n);
  });
}

// The pixels in one span a thread: every span keeps its own histogram.
struct PixelPieces : FilterSpans {
  const unsigned char* rgb;
  PixelPieces(const unsigned char* data, size_t n) : FilterSpans(n, false, n), rgb(data) {}
};

// Pixels of every cell, and the first of them in picture order: per piece,
// then merged.
void CountCells(const PixelPieces& px, std::vector<long long>& count,
                std::vector<long long>& first) {
  std::vector<std::vector<uint32_t>> partCount(static_cast<size_t>(px.spans));
  std::vector<std::vector<long long>> partFirst(static_cast<size_t>(px.spans));
  px.Each([&](int t, size_t lo, size_t hi) {
    std::vector<uint32_t>& pc = partCount[static_cast<size_t>(t)];
    std::vector<long long>& pf = partFirst[static_cast<size_t>(t)];
    pc.assign(CELLS, 0);
    pf.assign(CELLS, -1);
    for (size_t i = lo; i < hi; i++) {
      int c = CellOf(px.rgb + 3 * i);
      if (pc[c]++ == 0) pf[c] = static_cast<long long>(i);
    }
  });
  for (int t = 0; t < px.spans; t++)
    for (int c = 0; c < CELLS; c++) {
      count[c] += partCount[static_cast<size_t>(t)][c];
      if (first[c] < 0) first[c] = partFirst[static_cast<size_t>(t)][c];
    }
}

// Cell weights from the counts; the walk's threshold and take. Counts
// reach width x height, so the scaling runs in 64 bits and the table index
// is clamped. Returns the total weight; cumulative gets it after each plane.
long long WeighCells(QuantRun& q, const std::vector<long long>& count, size_t npix,
                     long long cumulative[64]) {
  int weightTable[128];
  weightTable[0] = 0;
  for (int i = 1; i < 128; i++)
    weightTable[i] = static_cast<int>(100 * std::log(static_cast<double>(i)));
  long long scale = static_cast<long long>(npix) / 512;
  if (scale < 1) scale = 1;
  long long total = 0, occupied = 0;
  for (int g = 0; g < 64; g++) {
    for (int r = 0; r < 32; r++)
      for (int b = 0; b < 32; b++) {
        int c = CellIndex(r, g, b);
        long long v = count[c] * 2048 / scale;
        if (v != 0) occupied++;
        if (v > 127) v = 127;
        q.cells[c] = weightTable[v];
        total += weightTable[v];
      }
    cumulative[g] = total;
  }
  if (occupied < 1) occupied = 1;
  q.take = total / q.n;
  q.threshold = ((110000 / occupied) + 28) * total / 95000;
  return total;
}

// The serpentine walk over the planes, with the threshold steered after
// each plane toward that plane's share of the colours.
void WalkCells(QuantRun& q, long long total, const long long cumulative[64]) {
  q.dG = 1;
  for (q.g = 0; q.g < 64; q.g++) {
    if (q.g == 63) q.dG = 0;
    bool even = q.g % 2 == 0;
    for (int k = 0; k < 32; k++) {
      q.r = even ? k : 31 - k;
      q.dR = k == 31 ? 0 : even ? 1 : -1;
      bool rising = k % 2 == 0;
      for (int m = 0; m < 32; m++) {
        q.b = rising ? m : 31 - m;
        q.dB = m == 31 ? 0 : rising ? 1 : -1;
        QuantizeCell(q);
      }
    }
    if (total != 0) {
      long long e = q.chosen - static_cast<long long>(q.n) * cumulative[q.g] / total;
      if (e != 0) q.threshold += 4 * e;
    }
  }
}

// First mapping pass: every colour moves toward the mean of its pixels.
void CorrectColours(QuantRun& q, const PixelPieces& px) {
  std::vector<long long> corr(static_cast<size_t>(q.n) * 4, 0);
  std::vector<std::vector<long long>> part(static_cast<size_t>(px.spans));
  px.Each([&](int t, size_t lo, size_t hi) {
    part[static_cast<size_t>(t)].assign(static_cast<size_t>(q.n) * 4, 0);
    long long* s = part[static_cast<size_t>(t)].data();
    for (size_t i = lo; i < hi; i++) {
      const unsigned char* p = px.rgb + 3 * i;
      int k = q.cells[CellOf(p)];
      const unsigned char* c = q.colors + 3 * k;
      long long* rec = s + 4 * static_cast<size_t>(k);
      rec[0] += p[0] - c[0];
      rec[1] += p[1] - c[1];
      rec[2] += p[2] - c[2];
      rec[3]++;
    }
  });
  for (int t = 0; t < px.spans; t++)
    for (size_t i = 0; i < corr.size(); i++) corr[i] += part[static_cast<size_t>(t)][i];
  for (int i = 0; i < q.n; i++) {
    long long* rec = &corr[4 * static_cast<size_t>(i)];
    long long d = rec[3] > 0 ? 4 * rec[3] : 1;
    for (int c = 0; c < 3; c++)
      q.colors[3 * i + c] = static_cast<unsigned char>(q.colors[3 * i + c] + (rec[c] / d) * 4);
  }
}

}  // namespace

RasterImage* ImageHistogramQuantize(RasterImage* in) {
  int w = in->width, h = in->height;
  RasterImage* out = FilterCreateRgb(w, h);
  printf("quantize\n");
  QuantRun q;
  q.n = quantizeColors < 1 ? 1 : quantizeColors;
  q.cells = static_cast<int*>(MallocChecked(CELLS * sizeof(int)));
  memset(q.cells, 0, CELLS * sizeof(int));
  q.colors = static_cast<unsigned char*>(MallocChecked(FilterBytes(static_cast<size_t>(q.n), 3)));
  memset(q.colors, 0, static_cast<size_t>(q.n) * 3);

  size_t npix = static_cast<size_t>(w) * h;
  FilterRgbSource src(npix ? in : out);
  const PixelPieces px(src.data(), npix);
  std::vector<long long> count(CELLS, 0), first(CELLS, -1);
  CountCells(px, count, first);
  long long cumulative[64];
  const long long total = WeighCells(q, count, npix, cumulative);
  WalkCells(q, total, cumulative);

  CellAnswers(first, px.rgb, q.colors, q.n, q.cells);
  CorrectColours(q, px);
  // Second pass with a fresh cache.
  CellAnswers(first, px.rgb, q.colors, q.n, q.cells);
  px.Each([&](int, size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; i++)
      memcpy(out->pixels + 3 * i, q.colors + 3 * q.cells[CellOf(px.rgb + 3 * i)], 3);
  });

  free(q.colors);
  free(q.cells);
  return out;
}
