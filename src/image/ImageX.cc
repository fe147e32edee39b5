// Conversions between image records and X pixmaps through palettes.
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "image/Image.h"
#include "image/Palette.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "app/XError.h"
#include "image/Reduce.h"

static bool HostIsLsbFirst() {
  const uint16_t one = 1;
  return *(const unsigned char*)&one == 1;
}

// Direct access to 32-bit pixels is the same as XGetPixel/XPutPixel when the
// image's byte order is the host's.
static bool Direct32(const XImage* xi) {
  return xi->bits_per_pixel == 32 && xi->byte_order == (HostIsLsbFirst() ? LSBFirst : MSBFirst);
}

// High byte of a TrueColor channel, as PaletteColorOf gives it, for every
// channel value.
static std::vector<unsigned char> ChannelBytes(int range) {
  std::vector<unsigned char> t((size_t)(range > 0 ? range : 1), 0);
  if (range > 1)
    for (int v = 0; v < range; v++)
      t[(size_t)v] = (unsigned char)(((unsigned long)v * 65535UL / (unsigned long)(range - 1)) >> 8);
  return t;
}

// Rows of a transfer strip of about a quarter megabyte (fits the cache).
static int StripRows(int width) {
  int rows = (1 << 18) / (width > 0 ? width * 4 : 4);
  return rows < 1 ? 1 : rows;
}

// XCreatePixmap fails asynchronously; the checked creation waits for the
// answer so that a failed conversion is reported instead of leaving a dead id.
static Pixmap CreatePixmapChecked(Display* dpy, Window root, int width, int height, int depth) {
  if (!ImageSizeValid(width, height) || depth < 1) return 0;
  Pixmap p = PixmapCreateChecked(dpy, root, (unsigned)width, (unsigned)height, (unsigned)depth);
  if (!p) MemoryFailureNote(width, height);  // the server's BadAlloc
  return p;
}

static XImage* GetImageChecked(Display* dpy, Drawable d, int width, int height) {
  XErrorTrapBegin(dpy);
  XImage* xi = XGetImage(dpy, d, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (XErrorTrapEnd(dpy) != 0 && xi) {
    XDestroyImage(xi);
    xi = nullptr;
  }
  return xi;
}

RasterImage* ImageFromPixmap(Widget w, Pixmap pixmap, Colormap colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* pal = PaletteOfWidget(w, colormap);
  if (!pal) pal = PaletteDefaultMap(w);
  int width = 0, height = 0;
  DrawableGeometry(dpy, pixmap, &width, &height, nullptr);
  if (!ImageSizeValid(width, height)) {
    fprintf(stderr, "Picture size %d x %d is outside 1..%d\n", width, height, IMAGE_MAX_SIDE);
    return nullptr;
  }
  // Read in strips: a small buffer stays in cache and is reused, where one
  // image of the whole picture would be fresh memory touched once.
  const int rows = StripRows(width);
  XErrorTrapBegin(dpy);
  int y0 = 0, stripHeight = rows < height ? rows : height;
  XImage* xi = XGetImage(dpy, pixmap, 0, 0, (unsigned)width, (unsigned)stripHeight, AllPlanes, ZPixmap);
  if (!xi) {
    XErrorTrapEnd(dpy);
    return nullptr;
  }

  RasterImage* im;
  const bool indexed = pal->indexedPixels;
  if (indexed) {
    im = ImageCreateMapped(width, height, pal->cellCount);
    if (!im) {
      XDestroyImage(xi);
      XErrorTrapEnd(dpy);
      return nullptr;
    }
    if (pal->fixedCells && pal->display) {
      // A read-only map knows only the pixels it handed out; the server
      // knows every entry.
      for (int b = 0; b < pal->cellCount; b += 256) {
        XColor q[256];
        int n = pal->cellCount - b < 256 ? pal->cellCount - b : 256;
        for (int i = 0; i < n; i++) q[i].pixel = (unsigned long)(b + i);
        XQueryColors(dpy, pal->colormap, q, n);
        for (int i = 0; i < n; i++) {
          unsigned char* m = im->mapColors + (size_t)(b + i) * 3;
          m[0] = (unsigned char)(q[i].red >> 8);
          m[1] = (unsigned char)(q[i].green >> 8);
          m[2] = (unsigned char)(q[i].blue >> 8);
        }
      }
    } else {
      for (int i = 0; i < pal->cellCount; i++) {
        XColor* c = PaletteColorOf(pal, (Pixel)i);
        unsigned char* m = im->mapColors + (size_t)i * 3;
        if (c) {
          m[0] = (unsigned char)(c->red >> 8);
          m[1] = (unsigned char)(c->green >> 8);
          m[2] = (unsigned char)(c->blue >> 8);
        } else {
          m[0] = m[1] = m[2] = 255;
        }
      }
    }
  } else {
    im = ImageCreateRgb(width, height);
  }
  if (!im) {
    XDestroyImage(xi);
    XErrorTrapEnd(dpy);
    return nullptr;
  }

  const std::vector<unsigned char> rT = ChannelBytes(pal->redRange), gT = ChannelBytes(pal->greenRange),
                                   bT = ChannelBytes(pal->blueRange);
  const unsigned long rM = (unsigned long)(pal->redRange - 1), gM = (unsigned long)(pal->greenRange - 1),
                      bM = (unsigned long)(pal->blueRange - 1);
  const bool eightBit = xi->bits_per_pixel == 8;
  const bool direct32 = Direct32(xi);
  const unsigned long depthMask = pixelMaskTable[xi->depth > 32 ? 32 : xi->depth];
  const unsigned cells = (unsigned)pal->cellCount;
  const bool rgb888 = !indexed && pal->redRange == 256 && pal->greenRange == 256 && pal->blueRange == 256 &&
                      pal->redShift == 16 && pal->greenShift == 8 && pal->blueShift == 0;
  int klass = 0;  // 0 black and white, 1 grey, 2 colour
  for (int y = 0; y < height; y++) {
    if (y - y0 >= stripHeight) {
      XDestroyImage(xi);
      y0 = y;
      stripHeight = height - y0 < rows ? height - y0 : rows;
      xi = XGetImage(dpy, pixmap, 0, y0, (unsigned)width, (unsigned)stripHeight, AllPlanes, ZPixmap);
      if (!xi) {
        XErrorTrapEnd(dpy);
        ImageRelease(im);
        return nullptr;
      }
    }
    const int ly = y - y0;
    const size_t row = (size_t)y * (size_t)width;
    const unsigned char* line = (const unsigned char*)xi->data + (size_t)ly * (size_t)xi->bytes_per_line;
    if (rgb888 && direct32) {
      // The common 8-8-8 layout: bytes straight out of the pixel value.
      const uint32_t* in = (const uint32_t*)line;
      unsigned char* o = im->pixels + row * 3;
      for (int x = 0; x < width; x++, o += 3) {
        uint32_t v = in[x];
        o[0] = (unsigned char)(v >> 16);
        o[1] = (unsigned char)(v >> 8);
        o[2] = (unsigned char)v;
      }
      if (klass < 2) {
        o = im->pixels + row * 3;
        for (int x = 0; x < width && klass < 2; x++, o += 3) {
          if (o[0] != o[1] || o[1] != o[2]) klass = 2;
          else if (o[0] != 0 && o[0] != 255) klass = 1;
        }
      }
      if (y % 64 == 0) BusyTick();
      continue;
    }
    for (int x = 0; x < width; x++) {
      unsigned long v;
      if (eightBit) v = line[x] & depthMask;
      else if (direct32) v = ((const uint32_t*)line)[x];
      else v = XGetPixel(xi, x, ly);
      const unsigned char* c;
      if (indexed) {
        // Nothing downstream may read past the map.
        if (v >= cells) v = 0;
        ImageSetIndexAt(im, row + (size_t)x, (unsigned)v);
        c = im->mapColors + v * 3;
      } else {
        unsigned char* o = im->pixels + (row + (size_t)x) * 3;
        o[0] = rT[(v >> pal->redShift) & rM];
        o[1] = gT[(v >> pal->greenShift) & gM];
        o[2] = bT[(v >> pal->blueShift) & bM];
        c = o;
      }
      if (klass < 2) {
        if (c[0] != c[1] || c[1] != c[2]) klass = 2;
        else if (c[0] != 0 && c[0] != 255) klass = 1;
      }
    }
    if (y % 64 == 0) BusyTick();
  }
  XDestroyImage(xi);
  if (XErrorTrapEnd(dpy) != 0) {
    ImageRelease(im);
    return nullptr;
  }

  if (klass < 2) {
    const int n = klass == 0 ? 2 : 256;
    unsigned char* map = (unsigned char*)XtCalloc((Cardinal)n, 3);
    if (klass == 0) memset(map + 3, 255, 3);
    else
      for (int i = 0; i < 256; i++) memset(map + i * 3, i, 3);
    const size_t total = (size_t)width * (size_t)height;
    unsigned char* px = im->pixels;
    for (size_t i = 0; i < total; i++) {
      unsigned char r;
      if (im->mapSize == 0) r = px[i * 3];
      else r = im->mapColors[(size_t)ImageIndexAt(im, i) * 3];
      px[i] = klass == 0 ? (r == 255 ? 1 : 0) : r;
    }
    XtFree((char*)im->mapColors);
    im->mapSize = n;
    im->mapColors = map;
    im->bytesPerPixel = 1;
    if (klass == 0) im->bilevelMap = 1;
    else im->greyMap = 1;
  }
  im->fromColormap = colormap;
  im->fromPixmap = pixmap;
  return im;
}

void ImageMaskFromBitmap(Widget w, RasterImage* image, Pixmap bitmap) {
  Display* dpy = XtDisplay(w);
  image->fromMaskPixmap = bitmap;
  int bw = 0, bh = 0;
  DrawableGeometry(dpy, bitmap, &bw, &bh, nullptr);
  XImage* xi = ImageSizeValid(bw, bh) ? GetImageChecked(dpy, bitmap, bw, bh) : nullptr;
  unsigned char* mask = ImageAllocMask(image);
  if (!mask) {
    if (xi) XDestroyImage(xi);
    return;
  }
  for (int y = 0; y < image->height; y++) {
    unsigned char* row = mask + (size_t)y * (size_t)image->width;
    for (int x = 0; x < image->width; x++)
      row[x] = (xi && x < bw && y < bh) ? (unsigned char)(XGetPixel(xi, x, y) ? 1 : 0) : 1;
  }
  if (xi) XDestroyImage(xi);
}

RasterImage* ImageReduceToPalette(RasterImage* image, ColorPalette* palette) {
  if (!palette->greyVisual) return ImageReduceColors(image, palette->cellCount, 0);
  int n = palette->cellCount > 256 ? 256 : palette->cellCount;
  if (n < 2) n = 2;
  RasterImage* out = ImageCreateMapped(image->width, image->height, n);
  if (!out) return nullptr;
  for (int j = 0; j < n; j++) memset(out->mapColors + j * 3, j * 255 / (n - 1), 3);
  const size_t total = (size_t)image->width * (size_t)image->height;
  for (size_t i = 0; i < total; i++) {
    const unsigned char* c =
        image->mapSize == 0 ? image->pixels + i * 3 : image->mapColors + (size_t)ImageIndexAt(image, i) * 3;
    unsigned grey = (11u * c[0] + 16u * c[1] + 5u * c[2]) >> 5;
    out->pixels[i] = (unsigned char)(grey * (unsigned)n / 256);
  }
  out->mask = image->mask;
  image->mask = nullptr;
  ImageRelease(image);
  return out;
}

void ImageRenderPixels(Display* display, RasterImage* image, ColorPalette* palette, XImage* xi,
                       Pixmap pixmap) {
  const int width = image->width, height = image->height;
  // Pixels go out in strips through one small image, which stays in cache;
  // the full-size image is used only when no strip can be made.
  int rows = StripRows(width);
  XImage* out = rows < height ? ClientImageCreate(display, nullptr, xi->depth, width, rows) : nullptr;
  if (!out) {
    out = xi;
    rows = height;
  }
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  const bool eightBit = out->bits_per_pixel == 8;
  const bool direct32 = Direct32(out);
  const size_t bpl = (size_t)out->bytes_per_line;

  Pixel* pixels = nullptr;
  XColor* colors = nullptr;
  unsigned long rT[256], gT[256], bT[256];
  if (image->mapSize > 0) {
    const int n = image->mapSize;
    pixels = (Pixel*)XtCalloc((Cardinal)n, sizeof(Pixel));
    colors = (XColor*)XtCalloc((Cardinal)n, sizeof(XColor));
    for (int i = 0; i < n; i++) {
      colors[i].red = (unsigned short)(image->mapColors[i * 3] << 8);
      colors[i].green = (unsigned short)(image->mapColors[i * 3 + 1] << 8);
      colors[i].blue = (unsigned short)(image->mapColors[i * 3 + 2] << 8);
      colors[i].flags = DoRed | DoGreen | DoBlue;
    }
    PaletteAllocPixels(palette, colors, n, pixels);
  } else if (!palette->indexedPixels) {
    // Computed pixels: one table per channel gives the same values as
    // PalettePixelOf on byte x 256.
    for (unsigned v = 0; v < 256; v++) {
      rT[v] = ((v * 256UL * (unsigned long)palette->redRange) >> 16) << palette->redShift;
      gT[v] = ((v * 256UL * (unsigned long)palette->greenRange) >> 16) << palette->greenShift;
      bT[v] = ((v * 256UL * (unsigned long)palette->blueRange) >> 16) << palette->blueShift;
    }
  }
  int step = width > 0 ? 16384 / width : 1;
  if (step < 1) step = 1;
  // The common 8-8-8 layout needs no tables.
  const bool rgb888 = !palette->indexedPixels && palette->redRange == 256 && palette->greenRange == 256 &&
                      palette->blueRange == 256 && palette->redShift == 16 && palette->greenShift == 8 &&
                      palette->blueShift == 0;

  for (int y0 = 0; y0 < height; y0 += rows) {
    const int n = height - y0 < rows ? height - y0 : rows;
    for (int ly = 0; ly < n; ly++) {
      const int y = y0 + ly;
      unsigned char* line = (unsigned char*)out->data + (size_t)ly * bpl;
      const size_t row = (size_t)y * (size_t)width;
      if (image->mapSize > 0) {
        if (eightBit) {
          for (int x = 0; x < width; x++) line[x] = (unsigned char)pixels[ImageIndexAt(image, row + (size_t)x)];
        } else if (direct32) {
          uint32_t* o = (uint32_t*)line;
          for (int x = 0; x < width; x++) o[x] = (uint32_t)pixels[ImageIndexAt(image, row + (size_t)x)];
        } else {
          for (int x = 0; x < width; x++) XPutPixel(out, x, ly, pixels[ImageIndexAt(image, row + (size_t)x)]);
          if (y % 256 == 0) BusyTick();
        }
        continue;
      }
      const unsigned char* p = image->pixels + row * 3;
      if (!palette->indexedPixels) {
        if (direct32 && rgb888) {
          uint32_t* o = (uint32_t*)line;
          for (int x = 0; x < width; x++, p += 3) o[x] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        } else if (direct32) {
          uint32_t* o = (uint32_t*)line;
          for (int x = 0; x < width; x++, p += 3) o[x] = (uint32_t)(rT[p[0]] | gT[p[1]] | bT[p[2]]);
        } else if (eightBit) {
          for (int x = 0; x < width; x++, p += 3) line[x] = (unsigned char)(rT[p[0]] | gT[p[1]] | bT[p[2]]);
        } else {
          for (int x = 0; x < width; x++, p += 3) XPutPixel(out, x, ly, rT[p[0]] | gT[p[1]] | bT[p[2]]);
        }
      } else {
        for (int x = 0; x < width; x++, p += 3) {
          XColor c;
          c.red = (unsigned short)(p[0] << 8);
          c.green = (unsigned short)(p[1] << 8);
          c.blue = (unsigned short)(p[2] << 8);
          c.flags = DoRed | DoGreen | DoBlue;
          Pixel px = PalettePixelOf(palette, &c);
          if (eightBit) line[x] = (unsigned char)px;
          else XPutPixel(out, x, ly, px);
        }
      }
      if (y % step == 0) BusyTick();
    }
    XPutImage(display, pixmap, gc, out, 0, 0, 0, y0, (unsigned)width, (unsigned)n);
  }
  XtFree((char*)pixels);
  XtFree((char*)colors);
  XFreeGC(display, gc);
  if (out != xi) XDestroyImage(out);
  XDestroyImage(xi);
  ImageRelease(image);
}

// The picture must fit what the palette can show before it is drawn.
static RasterImage* FitToPalette(RasterImage* image, ColorPalette* palette) {
  // Computed pixels show every colour of any map exactly.
  if ((palette->indexedPixels && palette->cellCount < image->mapSize) ||
      (image->mapSize == 0 && palette->indexedPixels))
    image = ImageReduceToPalette(image, palette);
  if (!image) return nullptr;
  if (image->mapSize > 0) ImageCompactMap(image);
  return image;
}

Boolean ImageToPrivatePixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap* colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* palette = PaletteNewPrivate(w);
  *colormap = palette->colormap;
  Pixmap pm = CreatePixmapChecked(dpy, DefaultRootWindow(dpy), image->width, image->height, palette->depth);
  if (!pm) return False;
  XImage* xi = ClientImageCreate(dpy, nullptr, palette->depth, image->width, image->height);
  if (!xi) {
    XFreePixmap(dpy, pm);
    return False;
  }
  RasterImage* fitted = FitToPalette(image, palette);
  if (!fitted) {
    XDestroyImage(xi);
    XFreePixmap(dpy, pm);
    return False;
  }
  *pixmap = pm;
  ImageRenderPixels(dpy, fitted, palette, xi, pm);
  return True;
}

Boolean ImageToColormapPixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* palette = PaletteOfWidget(w, colormap);
  if (!palette) palette = PaletteDefaultMap(w);
  Pixmap pm = *pixmap;
  bool made = false;
  if (pm == 0) {
    pm = CreatePixmapChecked(dpy, RootWindowOfScreen(XtScreen(w)), image->width, image->height,
                             palette->depth);
    if (!pm) return False;
    made = true;
  }
  XImage* xi = ImageSizeValid(image->width, image->height)
                   ? ClientImageCreate(dpy, nullptr, palette->depth, image->width, image->height)
                   : nullptr;
  if (!xi) {
    if (made) XFreePixmap(dpy, pm);
    return False;
  }
  RasterImage* fitted = FitToPalette(image, palette);
  if (!fitted) {
    XDestroyImage(xi);
    if (made) XFreePixmap(dpy, pm);
    return False;
  }
  *pixmap = pm;
  ImageRenderPixels(dpy, fitted, palette, xi, pm);
  return True;
}

Pixmap ImagePlaneToBitmap(Widget w, int stride, int height, const unsigned char* plane,
                          const XRectangle* rect) {
  if (!plane) return 0;
  Display* dpy = XtDisplay(w);
  int x0 = 0, y0 = 0, aw = stride, ah = height;
  if (rect) {
    x0 = rect->x;
    y0 = rect->y;
    aw = rect->width;
    ah = rect->height;
  }
  Pixmap pm = CreatePixmapChecked(dpy, DefaultRootWindow(dpy), aw, ah, 1);
  if (!pm) return 0;
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XImage* xi = ClientImageCreate(dpy, nullptr, 1, aw, ah);
  if (!xi) {
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    return 0;
  }
  const bool direct = xi->bitmap_bit_order == xi->byte_order;
  const bool msb = xi->bitmap_bit_order == MSBFirst;
  for (int y = 0; y < ah; y++) {
    const unsigned char* src = plane + (size_t)(y0 + y) * (size_t)stride + (size_t)x0;
    unsigned char* line = (unsigned char*)xi->data + (size_t)y * (size_t)xi->bytes_per_line;
    for (int x = 0; x < aw; x++) {
      if (direct) {
        unsigned char bit = (unsigned char)(msb ? 0x80 >> (x & 7) : 1 << (x & 7));
        if (src[x]) line[x / 8] |= bit;
        else line[x / 8] &= (unsigned char)~bit;
      } else {
        XPutPixel(xi, x, y, src[x] ? 1 : 0);
      }
    }
  }
  XPutImage(dpy, pm, gc, xi, 0, 0, 0, 0, (unsigned)aw, (unsigned)ah);
  XFreeGC(dpy, gc);
  XDestroyImage(xi);
  return pm;
}

Pixmap ImageMaskToBitmap(Widget w, RasterImage* image) {
  return ImagePlaneToBitmap(w, image->width, image->height, image->mask, nullptr);
}
