// Draws the program's pictures (cell marks, speech bubbles, button skins, the
// two match-window backgrounds, the chat-history background, the icon, and the
// pictures of the start, login and about windows) into the folder given as
// the first argument. Everything is drawn from code; the output is deterministic
// for a given set of installed fonts.
//
//   makeart <output folder>

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QFontMetricsF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Small numeric helpers

struct Rgb {
    // Channels are on the 0..255 byte scale but held as floats, so mixing and scaling may leave
    // the range for a while; they are only rounded and clamped when written out through toQRgb or
    // clampByte.
    float r, g, b;
};

Rgb rgb(int r, int g, int b) { return {float(r), float(g), float(b)}; }

// Linear interpolation per channel: t = 0 gives a and t = 1 gives b, so mix(rgb(0,0,0),
// rgb(200,100,50), 0.25) is (50, 25, 12.5). A t outside 0..1 extrapolates and is not clamped.
Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A factor above 1 can push channels past 255; the clamp happens only on output.
Rgb scaled(Rgb c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// Rounds to the nearest integer and then clamps, so 255.6 becomes 255 and -0.4 becomes 0.
int clampByte(float v) { return std::clamp(int(std::lround(v)), 0, 255); }

QRgb toQRgb(Rgb c) { return qRgb(clampByte(c.r), clampByte(c.g), clampByte(c.b)); }

Rgb fromQRgb(QRgb c) { return rgb(qRed(c), qGreen(c), qBlue(c)); }

// Hermite ease between e0 and e1, which must differ. In woodGround, smoothstep(3, 10, y) is 0 for
// y ≤ 3, 0.5 at y = 6.5 and 1 from y = 10 on.
float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A float image of one channel.
struct Field {
    // Samples are stored row by row in v, with w * h entries.
    int w = 0, h = 0;
    std::vector<float> v;
    Field(int width, int height, float fill = 0) : w(width), h(height), v(size_t(width) * height, fill) {}
    // There is no bounds check, so x must lie in 0..w-1 and y in 0..h-1.
    float& at(int x, int y) { return v[size_t(y) * w + x]; }
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
    // Out-of-range coordinates repeat the nearest edge sample, which lets the blur and gradient
    // code read past the border. The field needs at least one sample in each direction.
    float clampedAt(int x, int y) const { return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); }
};

// ---------------------------------------------------------------------------
// Deterministic value noise

float hash2(int x, int y, uint32_t seed)
{
    // Mixes the lattice coordinates and the seed with multiplications and xor-shifts in wrapping
    // 32-bit unsigned arithmetic. The low 24 bits are then divided by 2^24, so the result lies in
    // [0, 1) and is the same for the same inputs on every run.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xffffffu) / 16777216.0f;
}

float valueNoise(float x, float y, uint32_t seed)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - xi, fy = y - yi;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed);
    const float c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
    // Blends the upper pair (a, b) and the lower pair (c, d) along x, then blends the two results
    // along y.
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Fractal noise in 0..1.
float fbm(float x, float y, uint32_t seed, int octaves)
{
    // Each octave halves the amplitude, multiplies the frequency by 2.03 and shifts the seed by
    // 101. Dividing by the sum of amplitudes keeps the result in [0, 1); three octaves divide by
    // 1.75. Callers pass 3 or 4 octaves.
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(x, y, seed + uint32_t(i) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

// ---------------------------------------------------------------------------
// Wood

struct WoodTone {
    Rgb light, dark;
};

// Light and dark ends for the three kinds of wood: the window grounds, the frames and panels of
// darker wood, and the pale bottom panel.
const WoodTone groundWood{rgb(214, 126, 48), rgb(150, 74, 24)};
const WoodTone frameWood{rgb(160, 86, 36), rgb(92, 44, 16)};
const WoodTone panelWood{rgb(246, 212, 158), rgb(208, 158, 98)};

// Wood grain whose fibres run along `u`; `v` crosses them.
Rgb woodAt(float u, float v, uint32_t seed, const WoodTone& tone)
{
    // The low-frequency warp bends the rings. Since v is scaled far more than u, the warp changes
    // faster across the fibres than along them.
    const float warp = fbm(u * 0.007f, v * 0.035f, seed, 4) * 26.0f
                     + fbm(u * 0.03f, v * 0.08f, seed + 7, 3) * 5.0f;
    // With a factor of 0.42 the sine repeats about every 15 pixels of v before the warp is added.
    const float rings = 0.5f + 0.5f * std::sin((v + warp) * 0.42f);
    const float late = std::pow(rings, 4.0f);  // the thin dark late-wood lines
    const float fibre = fbm(u * 0.04f, v * 0.9f, seed + 13, 3);
    const float blotch = fbm(u * 0.012f, v * 0.02f, seed + 29, 3);
    // With late = 0 and fibre and blotch both at 0.5, t is 0.15, which is close to the light tone.
    // Dark rings and dark noise push t towards the dark tone.
    float t = 0.15f + 0.45f * late + 0.35f * (fibre - 0.5f) + 0.45f * (blotch - 0.5f);
    t = std::clamp(t, 0.0f, 1.0f);
    return mix(tone.light, tone.dark, t);
}

// ---------------------------------------------------------------------------
// Masks, distances, blur

QImage blankImage(int w, int h)
{
    // The premultiplied format matches what QPainter composites fastest. The transparent fill lets
    // masks and layers start empty.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Only the alpha of the result is used by later steps. Anti-aliasing gives edge pixels a
// fractional coverage.
QImage pathMask(int w, int h, const QPainterPath& path)
{
    QImage img = blankImage(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, Qt::white);
    return img;
}

// Coverage is read through pixel(), which returns unpremultiplied colour; its alpha equals the
// stored alpha, so the value 0..1 is exact.
Field alphaOf(const QImage& img)
{
    Field f(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            f.at(x, y) = qAlpha(img.pixel(x, y)) / 255.0f;
    return f;
}

// One-dimensional squared distance transform (lower envelope of parabolas).
void distance1d(const std::vector<double>& f, std::vector<double>& d)
{
    const int n = int(f.size());
    std::vector<int> v(n);
    std::vector<double> z(n + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    auto meet = [&](int q, int r) {
        // Gives the position where the parabolas rooted at q and r are equal. q is always greater
        // than r here, so the denominator is positive.
        return ((f[q] + double(q) * q) - (f[r] + double(r) * r)) / (2.0 * q - 2.0 * r);
    };
    for (int q = 1; q < n; ++q) {
        double s = meet(q, v[k]);
        // A new parabola that overtakes the last one before that one's start removes it from the
        // envelope. z[0] = -infinity stops the loop at k = 0.
        while (s <= z[k]) {
            --k;
            s = meet(q, v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        // The second sweep walks q and k forward together, so each position is answered by the
        // envelope parabola whose interval contains it.
        while (z[k + 1] < q)
            ++k;
        d[q] = (double(q) - v[k]) * (double(q) - v[k]) + f[v[k]];
    }
}

// Euclidean distance of each covered pixel (alpha >= 0.5) to the nearest
// uncovered one; uncovered pixels get 0. The image border counts as uncovered.
Field distanceInside(const Field& alpha)
{
    // One pixel of uncovered padding on every side makes the image border count as uncovered and
    // gives every covered pixel a zero within reach.
    const int w = alpha.w + 2, h = alpha.h + 2;
    // A large finite value stands for "not yet reached". A true infinity would turn the
    // differences in meet() into inf - inf, which is NaN.
    const double far = 1e10;
    std::vector<double> sq(size_t(w) * h);
    auto at = [&](int x, int y) -> double& { return sq[size_t(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1 && alpha.at(x - 1, y - 1) >= 0.5f;
            at(x, y) = inside ? far : 0;
        }
    std::vector<double> f, d;
    f.resize(h);
    d.resize(h);
    // Running the 1-D transform down the columns and then along the rows gives exact squared
    // Euclidean distances, because the squared distance splits into an x part and a y part.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            f[y] = at(x, y);
        distance1d(f, d);
        for (int y = 0; y < h; ++y)
            at(x, y) = d[y];
    }
    f.resize(w);
    d.resize(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            f[x] = at(x, y);
        distance1d(f, d);
        for (int x = 0; x < w; ++x)
            at(x, y) = d[x];
    }
    Field out(alpha.w, alpha.h);
    for (int y = 0; y < alpha.h; ++y)
        for (int x = 0; x < alpha.w; ++x) {
            const float a = alpha.at(x, y);
            // The half-pixel shift puts the zero of the distance on the
            // anti-aliased edge rather than on the first uncovered pixel.
            out.at(x, y) = a >= 0.5f ? float(std::sqrt(at(x + 1, y + 1))) - 0.5f : a - 0.5f;
        }
    return out;
}

// Each pass averages 2 * radius + 1 samples, first along rows and then along columns, repeating
// edge samples at the border. Repeated passes approach a Gaussian shape. Radius 0 returns a copy.
// The cost grows with the radius, since every sum is rebuilt for each pixel.
Field boxBlur(const Field& in, int radius, int passes = 3)
{
    Field cur = in;
    for (int pass = 0; pass < passes; ++pass) {
        Field tmp(cur.w, cur.h);
        for (int y = 0; y < cur.h; ++y)
            for (int x = 0; x < cur.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += cur.clampedAt(x + k, y);
                tmp.at(x, y) = s / float(2 * radius + 1);
            }
        for (int y = 0; y < cur.h; ++y)
            for (int x = 0; x < cur.w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += tmp.clampedAt(x, y + k);
                cur.at(x, y) = s / float(2 * radius + 1);
            }
    }
    return cur;
}

// ---------------------------------------------------------------------------
// Raised, lit shapes

struct Light {
    // Image y runs downwards, so negative x and y point up and to the left, and z points towards
    // the viewer. The vector is not unit length; emboss normalises it.
    float x = -0.55f, y = -0.70f, z = 0.72f;  // from the top left
};

struct Relief {
    float bevel = 4;        // width of the rounded edge in pixels
    float height = 1;       // steepness of that edge
    float shine = 0.45f;    // strength of the specular highlight
    float gloss = 28;       // tightness of the highlight
};

// Paints `texture` through the coverage of `mask` as a raised shape lit from
// the top left and returns the result as a premultiplied image.
QImage emboss(const QImage& mask, const QImage& texture, const Relief& relief)
{
    const Field alpha = alphaOf(mask);
    const Field dist = distanceInside(alpha);
    Field height(alpha.w, alpha.h);
    for (size_t i = 0; i < height.v.size(); ++i) {
        // The profile is a quarter circle that rises over the first `bevel` pixels and is flat
        // beyond them. With bevel 4, height 1 and a distance of 2, t is 0.5 and the height is 4 *
        // sqrt(0.75), about 3.46.
        const float t = std::clamp(dist.v[i] / relief.bevel, 0.0f, 1.0f);
        height.v[i] = relief.bevel * relief.height * std::sqrt(1 - (1 - t) * (1 - t));
    }
    // A light blur softens the kink where the bevel meets the flat top, which would otherwise show
    // as a bright or dark line.
    height = boxBlur(height, 1, 2);

    Light l;
    const float ln = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    l = {l.x / ln, l.y / ln, l.z / ln};
    // The half vector lies between the light and the viewer's (0, 0, 1); the highlight peaks where
    // the normal points along it.
    float hx = l.x, hy = l.y, hz = l.z + 1;
    const float hn = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hn, hy /= hn, hz /= hn;

    QImage out = blankImage(mask.width(), mask.height());
    for (int y = 0; y < alpha.h; ++y)
        for (int x = 0; x < alpha.w; ++x) {
            const float a = alpha.at(x, y);
            if (a <= 0)
                continue;
            // Central differences of the height give the slope. Clamped reads repeat the edge, so
            // the slope is zero at the image border.
            const float gx = (height.clampedAt(x + 1, y) - height.clampedAt(x - 1, y)) / 2;
            const float gy = (height.clampedAt(x, y + 1) - height.clampedAt(x, y - 1)) / 2;
            float nx = -gx, ny = -gy, nz = 1;
            const float nn = std::sqrt(nx * nx + ny * ny + nz * nz);
            nx /= nn, ny /= nn, nz /= nn;
            const float diffuse = std::max(0.0f, nx * l.x + ny * l.y + nz * l.z);
            const float shade = diffuse / l.z;  // 1 on a flat top
            const Rgb base = fromQRgb(texture.pixel(x, y));
            // Slopes turned away from the light darken, down to 22% of the texture when diffuse
            // reaches 0. Slopes turned towards it brighten: a shade of 1.5 moves the colour 45% of
            // the way to white.
            Rgb c = shade < 1 ? scaled(base, 0.22f + 0.78f * shade)
                              : mix(base, rgb(255, 255, 255), std::min(1.0f, (shade - 1) * 0.9f));
            const float spec = std::pow(std::max(0.0f, nx * hx + ny * hy + nz * hz), relief.gloss);
            const float flatSpec = std::pow(hz, relief.gloss);
            // Subtracting the highlight a flat top would get leaves flat areas at their texture
            // colour, so only the bevel shows a highlight.
            c = mix(c, rgb(255, 255, 255), std::clamp((spec - flatSpec) * relief.shine * 2, 0.0f, 1.0f));
            // qPremultiply is needed because the output is a premultiplied image; a partly covered
            // edge pixel has its colour scaled by its alpha.
            out.setPixel(x, y, qPremultiply(qRgba(clampByte(c.r), clampByte(c.g), clampByte(c.b), clampByte(a * 255))));
        }
    return out;
}

// Vertical gradient texture between two colours.
QImage gradientTexture(int w, int h, QColor top, QColor bottom, float from = 0, float to = -1)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // The gradient runs from row `from` to row `to`; a negative `to` means the image height. Rows
    // outside that span keep the end colours, because QLinearGradient pads by default.
    QLinearGradient g(0, from, 0, to < 0 ? h : to);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

// A soft shadow of `mask`, offset and blurred.
QImage softShadow(const QImage& mask, QPointF offset, int blur, float strength)
{
    // The mask is redrawn at a possibly fractional offset, and anything moved past the image edge
    // is lost. The blurred alpha, times strength, becomes the opacity of pure black.
    QImage moved = blankImage(mask.width(), mask.height());
    {
        QPainter p(&moved);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(offset, mask);
    }
    const Field a = boxBlur(alphaOf(moved), blur);
    QImage out = blankImage(mask.width(), mask.height());
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            out.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, clampByte(a.at(x, y) * strength * 255))));
    return out;
}

// Coverage of a stroke of `path` minus the path itself: an outline ring.
QPainterPath strokeOf(const QPainterPath& path, float width)
{
    // Because the stroke is united with the path, the result covers the whole shape plus a band of
    // width / 2 around it. A width of 8 grows the shape by 4 pixels on every side.
    QPainterPathStroker s;
    s.setWidth(width);
    s.setJoinStyle(Qt::RoundJoin);
    s.setCapStyle(Qt::RoundCap);
    return s.createStroke(path).united(path).simplified();
}

// ---------------------------------------------------------------------------
// Cell marks

enum class Mark { X, O };

// The outline of a mark in a square of side `size` (designed at 65 pixels).
QPainterPath markPath(Mark mark, float size)
{
    // Every measure scales by size / 65. At size 46 the O's outer radius is 25 * 46 / 65, about
    // 17.7 pixels.
    const float k = size / 65.0f;
    const float c = 32.5f * k;
    QPainterPath path;
    if (mark == Mark::X) {
        // Two rounded bars 58 x 13, rotated by +45 and -45 degrees about the centre and united
        // into a single outline, so the crossing has no inner edge.
        const float len = 58 * k, thick = 13 * k, round = 3 * k;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(-len / 2, -thick / 2, len, thick), round, round);
        QTransform a, b;
        a.translate(c, c).rotate(45);
        b.translate(c, c).rotate(-45);
        path = a.map(bar).united(b.map(bar)).simplified();
    } else {
        path.addEllipse(QPointF(c, c), 25 * k, 25 * k);
        path.addEllipse(QPointF(c, c), 13 * k, 13 * k);
        // With the odd-even rule the inner circle becomes a hole, which leaves a ring 12 units
        // wide between radius 13 and radius 25.
        path.setFillRule(Qt::OddEvenFill);
        path = path.simplified();
    }
    return path;
}

QImage markFace(Mark mark, int size)
{
    const QImage mask = pathMask(size, size, markPath(mark, size));
    const QImage tex = mark == Mark::X
        ? gradientTexture(size, size, QColor(250, 70, 56), QColor(178, 12, 16))
        : gradientTexture(size, size, QColor(70, 130, 255), QColor(16, 48, 178));
    Relief r;
    // The bevel scales with the mark: 5.5 pixels at 65, about 3.9 at 46.
    r.bevel = 5.5f * size / 65.0f;
    r.height = 1.1f;
    return emboss(mask, tex, r);
}

// A mark as drawn on the board, optionally ringed in yellow (a scored mark).
QImage markPicture(Mark mark, int size, bool outlined, bool shadow = true)
{
    const float k = size / 65.0f;
    const QPainterPath shape = markPath(mark, size);
    QImage out = blankImage(size, size);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath silhouette = shape;
    if (outlined)
        silhouette = strokeOf(shape, 8.0f * k);
    if (shadow)
        p.drawImage(0, 0, softShadow(pathMask(size, size, silhouette), QPointF(1.2 * k, 1.8 * k), std::max(1, int(1.2 * k)), 0.45f));
    if (outlined) {
        // A dark hairline keeps the yellow readable on the orange squares.
        p.fillPath(strokeOf(shape, 8.8f * k), QColor(110, 60, 0, 200));
        const QImage ringMask = pathMask(size, size, silhouette);
        Relief r;
        r.bevel = 2.2f * k;
        r.height = 0.9f;
        r.shine = 0.3f;
        p.drawImage(0, 0, emboss(ringMask, gradientTexture(size, size, QColor(255, 244, 80), QColor(240, 196, 0)), r));
    }
    p.drawImage(0, 0, markFace(mark, size));
    return out;
}

// ---------------------------------------------------------------------------
// Speech bubble: white box, thin black outline, tail at the top edge.

QImage bubblePicture(bool tailRight)
{
    // The box spans y 20.5..108.5. The tail rises from the box's top edge between x 26 and 56 to a
    // tip at (8.5, 1.5). Half-pixel coordinates keep the 1-pixel black pen on whole pixels.
    const int w = 139, h = 110;
    QPainterPath box;
    box.addRoundedRect(QRectF(1.5, 20.5, 136, 88), 16, 16);
    QPainterPath tail;
    tail.moveTo(26, 22);
    tail.cubicTo(23, 15, 17, 8, 8.5, 1.5);
    tail.cubicTo(24, 5, 42, 11, 56, 22);
    tail.closeSubpath();
    // Uniting the two parts before stroking means no outline crosses the base of the tail.
    const QPainterPath shape = box.united(tail).simplified();

    QImage img = blankImage(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.end();
    // A horizontal mirror moves the tail to the top right.
    return tailRight ? img.mirrored(true, false) : img;
}

// ---------------------------------------------------------------------------
// Button skins, 73 x 21: opaque but for the four corner pixels, which are
// mostly see-through so that the corners look rounded on any ground.

enum class Skin { Normal, Hover, Pressed, Focus };

QImage skinPicture(Skin skin)
{
    const int w = 73, h = 21;
    // The format is not premultiplied, so the corner alpha of 60 can be written with qRgba as it
    // is.
    QImage img(w, h, QImage::Format_ARGB32);
    const Rgb border = rgb(0x00, 0x3C, 0x74);

    for (int y = 0; y < h; ++y) {
        // t is 0 on row 1 and reaches 1 on row h - 2 = 19. Rows 0 and h - 1 are painted over later
        // by the border.
        const float t = float(y - 1) / float(h - 3);
        Rgb face;
        if (skin == Skin::Pressed) {
            face = mix(rgb(224, 222, 212), rgb(238, 236, 228), t);
            if (y == 1)
                face = rgb(196, 194, 182);
            else if (y == 2)
                face = rgb(212, 210, 199);
        } else {
            // The factor 1.15 makes the face reach its cream end colour at about row 16.7 rather
            // than at the bottom.
            face = mix(rgb(255, 255, 255), rgb(240, 238, 226), std::min(1.0f, t * 1.15f));
            if (y == h - 3)
                face = rgb(228, 224, 208);
            else if (y == h - 2)
                face = rgb(214, 208, 188);
        }
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, toQRgb(face));
    }

    // An inner frame two pixels wide: top, sides and bottom in their own tones.
    auto frame = [&](Rgb top1, Rgb top2, Rgb side1, Rgb side2, Rgb bottom1, Rgb bottom2) {
        for (int x = 2; x < w - 2; ++x) {
            img.setPixel(x, 1, toQRgb(top1));
            img.setPixel(x, 2, toQRgb(top2));
            img.setPixel(x, h - 2, toQRgb(bottom1));
            img.setPixel(x, h - 3, toQRgb(bottom2));
        }
        for (int y = 2; y < h - 2; ++y) {
            const Rgb s1 = mix(side1, bottom1, float(y) / h * 0.5f);
            const Rgb s2 = mix(side2, bottom2, float(y) / h * 0.5f);
            img.setPixel(1, y, toQRgb(s1));
            img.setPixel(w - 2, y, toQRgb(s1));
            img.setPixel(2, y, toQRgb(s2));
            img.setPixel(w - 3, y, toQRgb(s2));
        }
        // The four inner corner pixels take the midpoint of the second top tone and the outer side
        // tone.
        for (int cx : {1, w - 2})
            for (int cy : {1, h - 2})
                img.setPixel(cx, cy, toQRgb(mix(top2, side1, 0.5f)));
    };
    if (skin == Skin::Hover)
        frame(rgb(255, 240, 207), rgb(253, 216, 137), rgb(250, 199, 98), rgb(248, 179, 48),
              rgb(229, 151, 0), rgb(248, 179, 48));
    else if (skin == Skin::Focus)
        frame(rgb(206, 231, 255), rgb(188, 212, 246), rgb(165, 196, 240), rgb(137, 173, 228),
              rgb(105, 130, 238), rgb(137, 173, 228));

    // The border is drawn after the face and the frame, so it overrides them on the outermost ring
    // of pixels.
    for (int x = 0; x < w; ++x) {
        img.setPixel(x, 0, toQRgb(border));
        img.setPixel(x, h - 1, toQRgb(border));
    }
    for (int y = 0; y < h; ++y) {
        img.setPixel(0, y, toQRgb(border));
        img.setPixel(w - 1, y, toQRgb(border));
    }
    // Softened corners: the corner pixel fades out and the border bends
    // inwards through the pixel diagonally inside it.
    const int xs[2] = {0, w - 1}, ys[2] = {0, h - 1};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const int x = xs[i], y = ys[j];
            const int dx = i == 0 ? 1 : -1, dy = j == 0 ? 1 : -1;
            img.setPixel(x, y, qRgba(clampByte(border.r), clampByte(border.g), clampByte(border.b), 60));
            // The pixel diagonally inside each corner is read after the frame has been drawn and
            // is pulled 45% towards the border colour.
            const Rgb inner = fromQRgb(img.pixel(x + dx, y + dy));
            img.setPixel(x + dx, y + dy, toQRgb(mix(inner, border, 0.45f)));
        }
    return img;
}

// ---------------------------------------------------------------------------
// Text as paths

QFont boldFont(const QString& family)
{
    QFont f(family);
    f.setBold(true);
    // The pixel size only sets the outline detail, since textPath rescales every path it builds.
    f.setPixelSize(100);
    f.setStyleStrategy(QFont::PreferAntialias);
    // When the family is missing, Qt substitutes another one. The warning names both, and drawing
    // goes on with the substitute, which is why the output depends on the installed fonts.
    if (QFontInfo(f).family() != family)
        std::fprintf(stderr, "makeart: font %s not found, using %s\n", qPrintable(family),
                     qPrintable(QFontInfo(f).family()));
    return f;
}

// `text` as a path scaled so that its ink is `inkHeight` pixels tall, with
// the ink's top-left corner at the origin.
QPainterPath textPath(const QString& text, const QFont& font, float inkHeight)
{
    QPainterPath path;
    // addText puts the baseline at y 0, so the ink starts above the origin, and its bounding
    // rectangle gives the true ink extent.
    path.addText(0, 0, font, text);
    const QRectF ink = path.boundingRect();
    QTransform t;
    const float s = inkHeight / ink.height();
    // A QTransform applies the operation added last first, so each point is moved by the
    // translation and then scaled. The ink's top-left corner therefore ends up at the origin.
    t.scale(s, s);
    t.translate(-ink.left(), -ink.top());
    return t.map(path);
}

QPainterPath placed(const QPainterPath& path, float x, float y)
{
    return QTransform::fromTranslate(x, y).map(path);
}

// ---------------------------------------------------------------------------
// Wooden window grounds with the raised title

// The warm wood ground of a window, w x h: a dark strip along the top edge,
// a faint vignette towards the corners and, above `bandBottom`, a header band
// a touch deeper than the rest.
QImage woodGround(int w, int h, uint32_t seed, int bandBottom)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c = woodAt(float(x), float(y), seed, groundWood);
            if (y < bandBottom)
                c = scaled(c, 0.9f);
            // The top edge is darkened to 55% up to row 3 and returns to full brightness at row
            // 10.
            c = scaled(c, 0.55f + 0.45f * smoothstep(3, 10, float(y)));
            const float dx = (x - w / 2.0f) / w, dy = (y - h / 2.0f) / h;
            // dx and dy reach ±0.5 at the edges, so the corners keep 1 - 0.35 * 0.5 = 82.5% of
            // their brightness and the centre keeps all of it.
            c = scaled(c, 1.0f - 0.35f * (dx * dx + dy * dy));
            img.setPixel(x, y, toQRgb(c));
        }
    return img;
}

// The light ridge that closes the header band.
void drawRidge(QImage& img, int y0)
{
    // Rows y0 - 3 to y0 + 2. Positive entries move the row that fraction of the way towards a
    // light cream, with the brightest at y0. Negative entries multiply it by 1 + p, so -0.45 keeps
    // 55%. The image must have those six rows.
    const float profile[] = {0.25f, 0.55f, 0.75f, 0.55f, -0.45f, -0.25f};
    for (int i = 0; i < 6; ++i) {
        const int y = y0 - 3 + i;
        for (int x = 0; x < img.width(); ++x) {
            Rgb c = fromQRgb(img.pixel(x, y));
            const float p = profile[i];
            c = p > 0 ? mix(c, rgb(255, 224, 170), p) : scaled(c, 1 + p);
            img.setPixel(x, y, toQRgb(c));
        }
    }
}

// "Mirelak" in red, raised, with a yellow edge and a dark rim; the letters'
// ink is `inkWidth` x `inkHeight` with its top centred on (centreX, top).
void drawTitle(QImage& img, float centreX, float top, float inkWidth, float inkHeight)
{
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QFont titleFont = boldFont(QStringLiteral("DejaVu Sans"));
    // textPath fixes only the ink height. The horizontal scale that follows stretches or squeezes
    // the word to exactly inkWidth.
    QPainterPath title = textPath(QStringLiteral("Mirelak"), titleFont, inkHeight);
    title = QTransform::fromScale(inkWidth / title.boundingRect().width(), 1).map(title);
    title = placed(title, centreX - title.boundingRect().width() / 2, top);
    // The rim reaches 4 pixels beyond the letters and the yellow edge 3, so a 1-pixel dark line
    // shows outside the yellow.
    const QPainterPath edge = strokeOf(title, 6);
    const QPainterPath rim = strokeOf(title, 8);

    p.drawImage(0, 0, softShadow(pathMask(w, h, rim), QPointF(2, 2.5), 2, 0.6f));
    p.fillPath(rim, QColor(70, 20, 0));
    Relief edgeRelief;
    edgeRelief.bevel = 2;
    edgeRelief.shine = 0.3f;
    p.drawImage(0, 0, emboss(pathMask(w, h, edge),
                             gradientTexture(w, h, QColor(255, 248, 120), QColor(245, 190, 0), top + 4,
                                             top + inkHeight + 10),
                             edgeRelief));
    Relief letterRelief;
    letterRelief.bevel = 2.8f;
    letterRelief.shine = 0.5f;
    p.drawImage(0, 0, emboss(pathMask(w, h, title),
                             gradientTexture(w, h, QColor(255, 80, 50), QColor(170, 0, 10), top + 6,
                                             top + inkHeight + 6),
                             letterRelief));
}

// ---------------------------------------------------------------------------
// Match-window background scene, 499 x 345

constexpr int sceneW = 499, sceneH = 345;
constexpr int boardLeft = 152, boardTop = 88, square = 64;
constexpr int frameWidth = 16;

void drawBoard(QImage& img)
{
    // Checkerboard of nine squares; corners and centre tan, edge-middles orange.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Squares where row + col is odd are the four edge-middles, and they get orange.
            const bool orange = (row + col) % 2 == 1;
            const Rgb base = orange ? rgb(255, 162, 0) : rgb(182, 138, 75);
            for (int y = 0; y < square; ++y)
                for (int x = 0; x < square; ++x) {
                    const int px = boardLeft + col * square + x, py = boardTop + row * square + y;
                    // Noise stretched ten to one along x gives faint horizontal streaks that
                    // change the brightness by at most ±3.5%.
                    const float n = fbm(px * 0.05f, py * 0.5f, 900, 3) - 0.5f;
                    img.setPixel(px, py, toQRgb(scaled(base, 1.0f + 0.07f * n)));
                }
        }

    // The frame is a band 16 pixels wide around the 192-pixel board: outer x 136..360 and y
    // 72..296. The odd-even rule leaves the inner rectangle empty.
    const QRectF outer(boardLeft - frameWidth, boardTop - frameWidth, 3 * square + 2 * frameWidth,
                       3 * square + 2 * frameWidth);
    const QRectF inner(boardLeft, boardTop, 3 * square, 3 * square);
    QPainterPath frame;
    frame.addRoundedRect(outer, 5, 5);
    frame.addRect(inner);
    frame.setFillRule(Qt::OddEvenFill);
    const QImage mask = pathMask(sceneW, sceneH, frame);

    // Grain follows each rail; the rails meet in mitres.
    QImage tex(sceneW, sceneH, QImage::Format_RGB32);
    tex.fill(Qt::black);
    for (int y = int(outer.top()); y < int(outer.bottom()); ++y)
        for (int x = int(outer.left()); x < int(outer.right()); ++x) {
            // Pixels nearer the top or bottom edge than a side take grain along x; the others take
            // it along y. The seeds differ per rail, so no two rails show the same grain.
            const float dl = x - outer.left(), dr = outer.right() - 1 - x;
            const float dt = y - outer.top(), db = outer.bottom() - 1 - y;
            const float horiz = std::min(dt, db), vert = std::min(dl, dr);
            Rgb c = horiz <= vert ? woodAt(float(x), float(y) * 1.6f, 300 + (dt < db ? 0 : 1), frameWood)
                                  : woodAt(float(y), float(x) * 1.6f, 310 + (dl < dr ? 0 : 1), frameWood);
            // Along the diagonals the two distances match. At (140, 76), dl and dt are both 4, so
            // the pixel lies on the seam and is darkened.
            if (std::abs(horiz - vert) < 0.7f)
                c = scaled(c, 0.8f);  // the mitre joint
            tex.setPixel(x, y, toQRgb(c));
        }

    Relief r;
    r.bevel = 6.5f;
    r.height = 1.0f;
    r.shine = 0.35f;
    QPainter p(&img);
    p.drawImage(0, 0, softShadow(mask, QPointF(2.5, 3), 2, 0.55f));
    p.drawImage(0, 0, emboss(mask, tex, r));
}

void drawBottomPanel(QImage& img)
{
    QPainterPath panel;
    // The radius of 15 is half the 30-pixel height, which gives a pill shape spanning x 8..488 and
    // y 305..335.
    panel.addRoundedRect(QRectF(8, 305, 480, 30), 15, 15);
    const QImage mask = pathMask(sceneW, sceneH, panel);
    QImage tex(sceneW, sceneH, QImage::Format_RGB32);
    // Only rows 300..339, which contain the panel, are textured. Emboss reads the texture only
    // where the mask has coverage.
    for (int y = 300; y < 340; ++y)
        for (int x = 0; x < sceneW; ++x)
            tex.setPixel(x, y, toQRgb(woodAt(float(x), float(y) * 1.3f, 500, panelWood)));
    Relief r;
    r.bevel = 5;
    r.height = 0.8f;
    r.shine = 0.3f;
    QPainter p(&img);
    p.drawImage(0, 0, softShadow(mask, QPointF(2, 2.5), 2, 0.5f));
    p.drawImage(0, 0, emboss(mask, tex, r));
}

// The product logo: the raised title and, under it, "Online Game" in small
// white letters with a dark edge.
void drawProductLogo(QImage& img, float centreX, float top, float inkWidth, float inkHeight)
{
    drawTitle(img, centreX, top, inkWidth, inkHeight);

    // k ties the subtitle to the title size. With the scene's 30-pixel title, the subtitle is 8.5
    // pixels high and sits 6 pixels below the title. With a 54-pixel title it is 15.3 high and
    // sits 10.8 below.
    const float k = inkHeight / 30;
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont subFont = boldFont(QStringLiteral("Liberation Sans"));
    QPainterPath sub = textPath(QStringLiteral("Online Game"), subFont, 8.5f * k);
    sub = placed(sub, centreX - sub.boundingRect().width() / 2, top + inkHeight + 6 * k);
    p.fillPath(strokeOf(sub, 2.6f * k), QColor(40, 12, 0, 220));
    p.fillPath(sub, Qt::white);
}

// The logo on the match scene, its subtitle on the board's top rail.
void drawLogo(QImage& img)
{
    // The subtitle's top falls at 44 + 30 + 6 = 80, inside the top rail of the board frame (y
    // 72..88).
    drawProductLogo(img, 250, 44, 182, 30);
}

void drawHeaderText(QImage& img)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = boldFont(QStringLiteral("Liberation Sans"));
    // Both labels are 12 pixels high with their tops at y 18. The first starts at x 57; the second
    // is aligned to end at x 445.
    const QPainterPath own = placed(textPath(QStringLiteral("Nama Pemain:"), font, 12), 57, 18);
    QPainterPath other = textPath(QStringLiteral("Lawan Main:"), font, 12);
    other = placed(other, 445 - other.boundingRect().width(), 18);
    for (const QPainterPath& t : {own, other}) {
        // A dark copy offset by one pixel is filled first, so it shows only below and to the right
        // of the white letters.
        p.fillPath(t.translated(1, 1), QColor(50, 20, 0, 200));
        p.fillPath(t, Qt::white);
    }
}

QImage scenePicture(Mark own)
{
    const Mark other = own == Mark::X ? Mark::O : Mark::X;
    // Both match scenes use the same seed, so their wood is identical and only the marks differ.
    // The drawing functions each open and close their own painter, so they must run one after
    // another before the painter below is created.
    QImage img = woodGround(sceneW, sceneH, 100, 62);
    drawRidge(img, 62);
    drawBoard(img);
    drawBottomPanel(img);
    drawHeaderText(img);
    drawLogo(img);

    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Own mark, ringed in yellow, filling about x 10..53, y 16..54.
    const QImage ownMark = markPicture(own, 46, true);
    p.drawImage(QPointF(8.5, 12.5), ownMark);
    // Opponent's mark without outline at about x 454..487, y 19..52.
    const QImage otherMark = markPicture(other, 43, false);
    p.drawImage(QPointF(449, 14), otherMark);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------
// Chat-history background, 352 x 369: the title over plain wood; the text
// box covers 8..345 x 64..361.

QImage chatPicture()
{
    // The ridge sits one row above the band's lower edge at 62.
    QImage img = woodGround(352, 369, 700, 62);
    drawRidge(img, 61);
    drawTitle(img, 176, 17, 196, 32);
    return img;
}

// ---------------------------------------------------------------------------
// Program icon: a red X and a blue O above white and yellow lettering.

QImage iconPicture(int size)
{
    QImage img = blankImage(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // With k = size / 48, the marks are 25 pixels at 48, 17 at 32 and 8 at 16.
    const float k = size / 48.0f;
    QLinearGradient ground(0, 0, 0, size);
    ground.setColorAt(0, QColor(44, 40, 56));
    ground.setColorAt(1, QColor(14, 12, 20));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 6 * k, 6 * k);

    const int markSize = int(std::lround(25 * k));
    // Icons smaller than 24 pixels skip the mark shadows and place the marks lower, because they
    // have no lettering below them.
    const float markTop = size >= 24 ? 0.5f * k : 2 * k;
    p.drawImage(QPointF(0, markTop), markPicture(Mark::X, markSize, false, size >= 24));
    p.drawImage(QPointF(size - markSize, markTop), markPicture(Mark::O, markSize, false, size >= 24));

    if (size >= 24) {
        const QFont font = boldFont(QStringLiteral("Liberation Sans"));
        QPainterPath name = textPath(QStringLiteral("MIRELAK"), font, 7 * k);
        // The word is only ever compressed, and only when it would be wider than 42 * k; narrower
        // words keep their width.
        name = QTransform::fromScale(std::min(1.0f, 42 * k / float(name.boundingRect().width())), 1).map(name);
        name = placed(name, (size - name.boundingRect().width()) / 2, 28 * k);
        QPainterPath online = textPath(QStringLiteral("ONLINE"), font, 6 * k);
        online = placed(online, (size - online.boundingRect().width()) / 2, 38 * k);
        p.fillPath(name, Qt::white);
        p.fillPath(online, QColor(255, 214, 0));
    } else {
        // Too small for letters: a white and a yellow stroke stand for them.
        p.fillRect(QRectF(3, 11, size - 6, 1.5), Qt::white);
        p.fillRect(QRectF(5, 13.5, size - 10, 1.2), QColor(255, 214, 0));
    }
    p.end();
    return img;
}

// ---------------------------------------------------------------------------
// Lettering for the start, login and about pictures

QFont letterFont(int pixelSize, bool bold)
{
    // Unlike boldFont, this gives no warning when the family falls back to another.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// One line of text centred on centreX, its cap top at `top`, over a soft
// dark shadow.
void writeLine(QPainter& p, const QString& text, const QFont& font, float centreX, float top, QColor colour)
{
    const QFontMetricsF metrics(font);
    // Placing the baseline one cap height below `top` puts the tops of capital letters on `top`.
    // Centring uses the advance width, not the ink.
    const QPointF origin(centreX - metrics.horizontalAdvance(text) / 2, top + metrics.capHeight());
    p.setFont(font);
    // The shadow copy is drawn first, one pixel down and right. The painter keeps the last font
    // and pen afterwards.
    p.setPen(QColor(0, 0, 0, 150));
    p.drawText(origin + QPointF(1, 1), text);
    p.setPen(colour);
    p.drawText(origin, text);
}

// A word centred on a point, without shadow.
void writeCentred(QPainter& p, const QString& text, const QFont& font, QPointF centre, QColor colour)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    // Half the cap height below the centre puts the middle of the capitals on the point;
    // descenders hang below it.
    p.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2, centre.y() + metrics.capHeight() / 2), text);
}

// Lines written one under the other from `top`, `step` pixels apart.
void writeLines(QPainter& p, const QStringList& lines, const QFont& font, float centreX, float top, float step,
                QColor colour)
{
    for (const QString& line : lines) {
        writeLine(p, line, font, centreX, top, colour);
        // The line spacing is the caller's `step`, not one taken from the font.
        top += step;
    }
}

// Credits shared by the about pictures (the names are made up).
const QStringList kCredits = {
    QStringLiteral("Pimpinan: Rendra Kusumo"),
    QStringLiteral("Programmer: Bagas Wiranata"),
    QStringLiteral("Desainer: Laras Pratiwi"),
    QStringLiteral("Penguji: Wisnu Hadiprojo"),
};
const QString kSupporters = QStringLiteral("Pendukung: Yoga Saputra, Melati Anggraini, Ardi Nugroho");
const QString kNotice = QStringLiteral("Hak cipta \u00A9 2004 Torvel Online Games");

// ---------------------------------------------------------------------------
// Start window: title picture 380 x 200, splash 361 x 185, band 379 x 53

QImage startTitlePicture()
{
    // A bandBottom of 0 means this picture has no darker header band.
    QImage img = woodGround(380, 200, 1100, 0);
    drawProductLogo(img, 190, 52, 300, 54);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The marks sit at x 18 and x 312, both 50 pixels wide and clear of the 380-pixel edge.
    p.drawImage(QPointF(18, 136), markPicture(Mark::X, 50, false));
    p.drawImage(QPointF(312, 136), markPicture(Mark::O, 50, false));
    writeLine(p, QStringLiteral("duel tiga sebaris"), letterFont(13, true), 190, 158, QColor(255, 236, 190));
    return img;
}

QImage splashPicture()
{
    // The black ground replaces wood here. Marks this small are drawn without shadows.
    QImage img(361, 185, QImage::Format_RGB32);
    img.fill(Qt::black);
    drawProductLogo(img, 180.5f, 44, 290, 52);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(16, 138), markPicture(Mark::X, 34, false, false));
    p.drawImage(QPointF(311, 138), markPicture(Mark::O, 34, false, false));
    writeLine(p, QStringLiteral("Torvel Online Games"), letterFont(12, true), 180.5f, 150, QColor(190, 190, 190));
    return img;
}

QImage startBandPicture()
{
    QImage img = woodGround(379, 53, 1200, 0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    writeLine(p, QStringLiteral("Mirelak Online"), letterFont(14, true), 189.5f, 20, QColor(255, 236, 190));
    return img;
}

// ---------------------------------------------------------------------------
// Login background, 498 x 345: the logo across the top between the two
// marks, and a dark see-through panel with the TUAN and TAMU tabs on its top
// edge. The tabs lie at (184, 128) and (256, 128), 57 x 25 each; the name box
// and the host list lie on the panel, the buttons below it from y 248.

void drawTab(QPainter& p, QRectF tab, const QString& word, QColor letters)
{
    QPainterPath shape;
    // The rounded rectangle reaches 6 pixels below the tab and is then clipped to the tab. Only
    // the top corners stay rounded, and the bottom edge is flat.
    shape.addRoundedRect(tab.adjusted(0.5, 0.5, -0.5, 6), 6, 6);
    shape = shape.intersected([&] {
        QPainterPath clip;
        clip.addRect(tab);
        return clip;
    }());
    QLinearGradient face(0, tab.top(), 0, tab.bottom());
    face.setColorAt(0, QColor(255, 248, 226));
    face.setColorAt(1, QColor(226, 200, 150));
    p.setPen(QPen(QColor(70, 30, 0), 1));
    p.setBrush(face);
    p.drawPath(shape);
    writeCentred(p, word, letterFont(13, true), tab.center(), letters);
}

QImage loginPicture()
{
    QImage img = woodGround(498, 345, 1300, 0);
    // The ridge at 104 closes the band that holds the logo and the marks.
    drawRidge(img, 104);
    // The logo's title is 48 pixels high, so k is 1.6 and the subtitle is about 13.6 pixels high
    // with its top at about 73.6.
    drawProductLogo(img, 249, 16, 250, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QPointF(30, 22), markPicture(Mark::X, 56, true));
    p.drawImage(QPointF(412, 22), markPicture(Mark::O, 56, true));

    // The panel: dark, see-through, softened corners and a thin light edge.
    const QRectF panel(168.5, 121.5, 166, 120);
    p.setPen(QPen(QColor(255, 230, 180, 120), 1));
    // The fill has alpha 150, so the wood shows through the panel.
    p.setBrush(QColor(20, 8, 0, 150));
    p.drawRoundedRect(panel, 10, 10);
    drawTab(p, QRectF(184, 128, 57, 25), QStringLiteral("TUAN"), QColor(16, 64, 200));
    drawTab(p, QRectF(256, 128, 57, 25), QStringLiteral("TAMU"), QColor(200, 16, 16));
    return img;
}

// ---------------------------------------------------------------------------
// About pictures: the title card 381 x 197 and the wooden credits panel
// 385 x 346 (see-through around its curved corners)

// A round badge with a word across it.
void drawBadge(QPainter& p, QPointF centre, float radius, const QString& word, QColor from, QColor to)
{
    // Moving the gradient's centre a third of the radius up and left makes the badge look lit from
    // the top left, like the embossed shapes.
    QRadialGradient face(centre - QPointF(radius / 3, radius / 3), radius * 1.4f);
    face.setColorAt(0, from);
    face.setColorAt(1, to);
    p.setPen(QPen(QColor(255, 230, 140), 2));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);
    // A single letter gets a font size of 1.1 times the radius and longer words 0.62 times. At
    // radius 26 a six-letter word is drawn at int(16.12) = 16 pixels.
    writeCentred(p, word, letterFont(int(radius * (word.size() == 1 ? 1.1f : 0.62f)), true), centre, Qt::white);
}

QImage aboutTitlePicture()
{
    QImage img(381, 197, QImage::Format_RGB32);
    {
        QPainter p(&img);
        QRadialGradient ground(190, 90, 260);
        ground.setColorAt(0, QColor(226, 92, 10));
        ground.setColorAt(1, QColor(150, 44, 0));
        p.fillRect(img.rect(), ground);
    }
    drawTitle(img, 190.5f, 10, 290, 46);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Four credit lines at y 72, 89, 106 and 123.
    writeLines(p, kCredits, letterFont(12, true), 190.5f, 72, 17, QColor(255, 236, 0));

    // Two logos at the lower left: the maker's and the program's.
    drawBadge(p, QPointF(30, 170), 20, QStringLiteral("T"), QColor(120, 120, 130), QColor(30, 30, 40));
    // At 44 pixels the icon is above the 24-pixel threshold, so it includes its lettering.
    p.drawImage(QPointF(58, 148), iconPicture(44));
    // The emblem at the lower right.
    drawBadge(p, QPointF(346, 166), 26, QStringLiteral("online"), QColor(60, 150, 255), QColor(10, 40, 140));
    return img;
}

QImage aboutPanelPicture()
{
    const int w = 385, h = 346;
    QPainterPath shape;
    // The shape is inset 2 pixels and is 6 pixels narrower and shorter than the image, which
    // leaves room on the right and bottom for the shadow's 2-pixel offset. The curved corners stay
    // transparent.
    shape.addRoundedRect(QRectF(2, 2, w - 6, h - 6), 26, 26);
    QImage tex(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tex.setPixel(x, y, toQRgb(woodAt(float(x), float(y) * 1.4f, 1500, frameWood)));
    Relief r;
    r.bevel = 8;
    r.shine = 0.3f;
    QImage img = blankImage(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, softShadow(pathMask(w, h, shape), QPointF(2, 2), 1, 0.5f));
    p.drawImage(0, 0, emboss(pathMask(w, h, shape), tex, r));

    const QColor cream(255, 236, 190), gold(255, 214, 90);
    writeLine(p, QStringLiteral("Tim Mirelak Online"), letterFont(18, true), w / 2.0f, 24, gold);
    QStringList credits = kCredits;
    credits << kSupporters << QStringLiteral("Musik: Dewi Lestariningrum");
    // Six lines here (the four credits plus two more) at a step of 19 run from y 58 to 153, above
    // the gold line at 190.
    writeLines(p, credits, letterFont(12, false), w / 2.0f, 58, 19, cream);
    writeLine(p, QStringLiteral("Untuk semua pemain yang menemani kami sejak awal."), letterFont(12, true),
              w / 2.0f, 190, gold);
    // Three contact lines at y 226, 245 and 264, leaving the notice at 306 alone near the bottom.
    writeLines(p, {QStringLiteral("Surel: info@torvel.example"), QStringLiteral("Situs: www.torvel.example"),
                   QStringLiteral("Salatiga, Jawa Tengah")},
               letterFont(12, false), w / 2.0f, 226, 19, cream);
    writeLine(p, kNotice + QStringLiteral(". Terima kasih!"), letterFont(11, true), w / 2.0f, 306, gold);
    return img;
}

// ---------------------------------------------------------------------------

bool save(const QDir& dir, const QString& name, const QImage& img)
{
    // On failure a message goes to stderr and false is returned so the caller can continue. On
    // success the path and size are printed to stdout.
    const QString path = dir.filePath(name);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "makeart: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display, while a platform chosen by the
    // caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes argc by reference and removes the arguments Qt recognises, so the
    // count is checked afterwards. Fonts and text drawing need the application object to exist.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeart <output folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder together with any missing parents; an existing folder also
    // succeeds.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "makeart: cannot create %s\n", argv[1]);
        return 1;
    }

    // Using &= lets every picture be attempted even after one fails; the exit code is 1 if any
    // save failed.
    bool ok = true;
    ok &= save(dir, QStringLiteral("X.png"), markPicture(Mark::X, 65, false));
    ok &= save(dir, QStringLiteral("O.png"), markPicture(Mark::O, 65, false));
    // N.png is a fully transparent 65 x 65 picture the size of the marks.
    ok &= save(dir, QStringLiteral("N.png"), blankImage(65, 65));
    ok &= save(dir, QStringLiteral("X2.png"), markPicture(Mark::X, 65, true));
    ok &= save(dir, QStringLiteral("O2.png"), markPicture(Mark::O, 65, true));
    ok &= save(dir, QStringLiteral("bubble_left.png"), bubblePicture(false));
    ok &= save(dir, QStringLiteral("bubble_right.png"), bubblePicture(true));
    ok &= save(dir, QStringLiteral("T1.png"), skinPicture(Skin::Normal));
    ok &= save(dir, QStringLiteral("T2.png"), skinPicture(Skin::Hover));
    ok &= save(dir, QStringLiteral("T3.png"), skinPicture(Skin::Pressed));
    ok &= save(dir, QStringLiteral("T4.png"), skinPicture(Skin::Focus));
    // The host background shows O as the player's own, ringed mark, and the join background shows
    // X.
    ok &= save(dir, QStringLiteral("host_bg.png"), scenePicture(Mark::O));
    ok &= save(dir, QStringLiteral("join_bg.png"), scenePicture(Mark::X));
    ok &= save(dir, QStringLiteral("ch_bg.png"), chatPicture());
    ok &= save(dir, QStringLiteral("icon.png"), iconPicture(48));
    ok &= save(dir, QStringLiteral("icon_32.png"), iconPicture(32));
    ok &= save(dir, QStringLiteral("icon_16.png"), iconPicture(16));
    ok &= save(dir, QStringLiteral("openi_title.png"), startTitlePicture());
    ok &= save(dir, QStringLiteral("openi_splash.png"), splashPicture());
    ok &= save(dir, QStringLiteral("openi_band.png"), startBandPicture());
    ok &= save(dir, QStringLiteral("login_bg.png"), loginPicture());
    ok &= save(dir, QStringLiteral("about_title.png"), aboutTitlePicture());
    ok &= save(dir, QStringLiteral("about_panel.png"), aboutPanelPicture());
    return ok ? 0 : 1;
}
