// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcamera_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace VirtualCamera::detail {

namespace {

// Sensor noise, in code values: a few levels of luma, less of chroma, as from a webcam in
// room light. The landscape keeps this far from 0 and 255, so adding noise never wraps.
constexpr double kLumaNoise = 2.5;
constexpr double kChromaNoise = 1.2;
// Doubles as the clamp on picture bytes and the limit on grain: the darkest luma code is 10 and
// the strongest grain is -10, so the sum stops at 0, and 245 + 10 stops at 255. Lowering it for
// one use without the other lets addBytes wrap.
constexpr int kLumaMargin = 10;
constexpr int kChromaMargin = 5;
constexpr std::size_t kNoiseTableBytes = 1u << 18;
// Rows read the table this far apart (a multiple of 4 keeps Y, U and V bytes in place).
constexpr std::size_t kNoiseRowStep = 4 * 7919;

// Stateless scrambler: each step can be undone, so two different inputs never give the same
// output. The arithmetic relies on unsigned wraparound.
std::uint64_t mix(std::uint64_t value)
{
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

double lattice(int x, int y, int seed)
{
    // The casts through uint32_t stop a negative coordinate from sign-extending over the other
    // one's half. The seed sits in the top 16 bits, clear of x while x is between 0 and 65535.
    const std::uint64_t key
        = (std::uint64_t(std::uint32_t(x)) << 32) ^ std::uint32_t(y) ^ (std::uint64_t(seed) << 48);
    // Keeps the top 53 bits, as many as a double holds exactly, so the result stays below 1
    // instead of rounding up to it.
    return double(mix(key) >> 11) / double(1ull << 53);
}

// Its slope is zero at t = 0 and t = 1, so neighbouring noise cells join without a visible crease.
double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Blends the random values at the four corners of the cell around (x, y), first along x, then
// along y. floor, unlike a plain cast, keeps cells the same size on both sides of zero.
double valueNoise(double x, double y, int seed)
{
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = int(fx);
    const int iy = int(fy);
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double top
        = lattice(ix, iy, seed) + tx * (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed));
    const double bottom = lattice(ix, iy + 1, seed)
        + tx * (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed));
    return top + ty * (bottom - top);
}

// Octaves of value noise, in [0, 1).
double fractal(double x, double y, int octaves, int seed)
{
    double sum = 0;
    double amplitude = 0.5;
    double total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += amplitude * valueNoise(x, y, seed + octave);
        // Dividing by the summed amplitudes keeps the range independent of the octave count: two
        // octaves weigh 0.5 + 0.25 = 0.75. With zero octaves this would be 0 / 0, so callers pass
        // at least one.
        total += amplitude;
        amplitude *= 0.5;
        // Slightly off 2, so the lattice points of successive octaves do not line up into a
        // visible grid.
        x *= 2.03;
        y *= 2.03;
    }
    return sum / total;
}

// Components are nominally 0 to 1 but not limited to it: shading can push a cloud to 0.97 * 1.05.
// Limiting happens in clampedByte, after the conversion to YUV.
struct Colour
{
    double r, g, b;
};

Colour mixed(const Colour &a, const Colour &b, double t)
{
    // Callers pass weights outside 0 to 1 on purpose, such as (patches - 0.62) / 0.08, and rely on
    // this to get one pure colour on either side of the blend.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(const Colour &c, double factor)
{
    return {c.r * factor, c.g * factor, c.b * factor};
}

// Height of the skyline, with v growing downwards. The result lies between 0.25 and 0.47 and
// nearRidge between 0.54 and 0.66, so the two ridges cannot cross.
double farRidge(double u)
{
    return 0.36 + 0.22 * (fractal(u * 2.2, 0.5, 5, 10) - 0.5);
}

double nearRidge(double u)
{
    return 0.60 + 0.12 * (fractal(u * 3.1, 7.5, 4, 20) - 0.5);
}

// A conifer standing on the near ridge in some cells of this width; true if (u, v) is on one.
constexpr double kTreeCell = 0.045;

bool onTree(double u, double v, double *shade)
{
    const int cell = int(std::floor(u / kTreeCell));
    // A tree's half width reaches 0.3 * 0.14 + 0.003 = 0.045, a whole cell, so trees rooted in
    // neighbouring cells can cover this point too. Where trees overlap, the leftmost cell wins.
    for (int c = cell - 2; c <= cell + 2; ++c) {
        if (lattice(c, 0, 30) < 0.45)
            continue;
        const double centre = (c + 0.5 + 0.6 * (lattice(c, 1, 30) - 0.5)) * kTreeCell;
        const double height = 0.05 + 0.09 * lattice(c, 2, 30);
        // Sinks the trunk a little below the ridge line, so that a tree on a slope does not appear
        // to float.
        const double foot = nearRidge(centre) + 0.012;
        const double top = foot - height;
        if (v < top || v > foot)
            continue;
        const double halfWidth = 0.3 * (v - top) + 0.003; // widening towards the foot
        // The shade runs from 0.4 at the left edge through 0.7 in the middle to 1.0 at the right,
        // as if lit from the right like the house roofs. It is written only on a hit.
        if (std::abs(u - centre) < halfWidth) {
            *shade = 0.7 + 0.6 * (u - centre) / halfWidth * 0.5;
            return true;
        }
    }
    return false;
}

// A house in the meadow every so often: white walls, a red roof, dark windows.
bool onHouse(double u, double v, Colour *colour)
{
    constexpr double kCell = 1.1;
    const int cell = int(std::floor(u / kCell));
    // The house starts 0.3 to 0.7 into its cell and is 0.16 wide, so it ends by 0.86 of 1.1. That
    // is why looking at one cell is enough; a wider house or offset could be cut off at the cell
    // border.
    const double left = cell * kCell + 0.3 + 0.4 * lattice(cell, 3, 40);
    const double width = 0.16;
    const double wallTop = 0.74;
    const double ground = 0.84;
    const double x = u - left;
    if (x < 0 || x > width || v > ground)
        return false;
    const double roofTop = wallTop - 0.07;
    if (v >= wallTop) {
        // Repeats the window pattern every 0.04, which gives four windows across the 0.16 wall.
        const double wx = std::fmod(x, 0.04);
        const bool window = v > wallTop + 0.02 && v < wallTop + 0.05 && wx > 0.012 && wx < 0.03;
        *colour = window ? Colour {0.12, 0.14, 0.18} : Colour {0.86, 0.83, 0.76};
        return true;
    }
    // The roof rises to a ridge in the middle.
    const double rise = (wallTop - roofTop) * (1.0 - std::abs(x - width / 2) / (width / 2));
    // At the middle the roof is 0.07 high and at the walls 0. A quarter of the way in, x = 0.04,
    // it is 0.035, so the roof there starts at v = 0.705.
    if (v >= wallTop - rise) {
        *colour = scaled(Colour {0.62, 0.17, 0.11}, x < width / 2 ? 0.8 : 1.0);
        return true;
    }
    return false;
}

// The landscape at (u, v), in units of the frame's height from its top left corner.
Colour landscape(double u, double v)
{
    // The tests below run from front to back and the first hit returns: house, tree, sky,
    // mountain, meadow. Changing their order changes what hides what.
    const double far = farRidge(u);
    const double near = nearRidge(u);
    Colour house {};
    if (onHouse(u, v, &house))
        return house;
    double shade = 1.0;
    // The band around the ridge is a cheap filter that spares most pixels the tree search. It has
    // to stay wider than the trees, which reach from about 0.128 above their ridge point to 0.012
    // below.
    if (v > near - 0.15 && v < near + 0.02 && onTree(u, v, &shade))
        return scaled(Colour {0.09, 0.22, 0.10},
                      shade * (0.8 + 0.4 * fractal(u * 90, v * 90, 2, 50)));
    if (v < far) {
        const Colour sky = mixed(Colour {0.22, 0.42, 0.78}, Colour {0.72, 0.82, 0.93}, v / far);
        const double cloud = fractal(u * 2.4, v * 6.0, 5, 60);
        // Noise up to 0.5 is open sky, 0.6 is half covered and 0.7 or more is solid cloud.
        const double cover = std::clamp((cloud - 0.5) / 0.2, 0.0, 1.0);
        const Colour white
            = scaled(Colour {0.96, 0.96, 0.97}, 0.8 + 0.25 * fractal(u * 9, v * 18, 3, 70));
        return mixed(sky, white, cover);
    }
    if (v < near) {
        const double rock = fractal(u * 14, v * 14, 5, 80);
        // Snow is full at the skyline and gone 0.05 below it; darker rock keeps only 0.3 of it,
        // which breaks up the edge.
        const double snow
            = std::clamp((far + 0.05 - v) / 0.05, 0.0, 1.0) * (rock > 0.5 ? 1.0 : 0.3);
        const Colour slope = scaled(Colour {0.38, 0.44, 0.55}, 0.75 + 0.5 * rock);
        return mixed(slope, Colour {0.90, 0.92, 0.95}, snow);
    }
    const double patches = fractal(u * 5, v * 12, 5, 90);
    const double blades = fractal(u * 160, v * 60, 2, 100);
    const Colour grass
        = mixed(Colour {0.24, 0.42, 0.14}, Colour {0.47, 0.52, 0.20}, patches * 1.4 - 0.3);
    const Colour soil {0.44, 0.35, 0.22};
    const Colour ground = mixed(grass, soil, (patches - 0.62) / 0.08);
    // Brightens the ground from 0.8 at the ridge to 1.2 at v = 1.1. nearRidge stays below 0.66, so
    // the divisor cannot reach zero.
    const double depth = 0.8 + 0.4 * (v - near) / (1.1 - near);
    return scaled(ground, depth * (0.8 + 0.4 * blades));
}

guint8 clampedByte(double value, int margin)
{
    return guint8(std::clamp(int(std::lround(value)), margin, 255 - margin));
}

double gaussianish(std::uint64_t *state)
{
    // Irwin–Hall with three terms: unit variance after scaling, cheap and bounded.
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        *state = mix(*state);
        sum += double(*state >> 11) / double(1ull << 53);
    }
    // Three uniform values have mean 1.5 and variance 3/12, a deviation of 0.5, hence the factor
    // 2. The result stays within -3 to 3, so luma grain rounds to at most 8 either way.
    return (sum - 1.5) * 2.0;
}

// One row-band of the texture; bands are drawn in parallel, since a 4K texture is ten million
// pixels of fractal noise.
void drawBand(guint8 *texture, int stride, int width, int firstRow, int lastRow, double unit,
              const YuvEncoding &encoding)
{
    // Writes only its own rows, so bands can share the texture without locking.
    for (int row = firstRow; row < lastRow; ++row) {
        guint8 *line = texture + std::size_t(row) * stride;
        const double v = row * unit;
        for (int x = 0; x + 1 < width; x += 2) {
            const Colour a = landscape(x * unit, v);
            const Colour b = landscape((x + 1) * unit, v);
            const Yuv left = encoding(a.r, a.g, a.b);
            const Yuv right = encoding(b.r, b.g, b.b);
            // Two neighbouring pixels share one U and one V in YUY2, so chroma comes from their
            // average colour while each keeps its own luma.
            const Yuv average = encoding((a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2);
            line[2 * x] = clampedByte(left.y, kLumaMargin);
            line[2 * x + 1] = clampedByte(average.u, kChromaMargin);
            line[2 * x + 2] = clampedByte(right.y, kLumaMargin);
            line[2 * x + 3] = clampedByte(average.v, kChromaMargin);
        }
    }
}

int triangle(std::uint64_t position, int extent)
{
    // Swings from 0 to extent and back: extent 4 gives 0 1 2 3 4 3 2 1 0. An extent of zero would
    // otherwise divide by zero below.
    if (extent <= 0)
        return 0;
    const auto period = std::uint64_t(2 * extent);
    const int phase = int(position % period);
    return phase <= extent ? phase : int(period) - phase;
}

// out[i] = a[i] + b[i] modulo 256, eight bytes at a time (no byte carries into the next).
void addBytes(guint8 *out, const guint8 *a, const guint8 *b, std::size_t count)
{
    constexpr std::uint64_t kLow = 0x7f7f7f7f7f7f7f7full;
    constexpr std::uint64_t kHigh = ~kLow;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // Adds the low seven bits, which cannot overflow a byte, then puts the top bits in by
        // exclusive or. For 0xf0 + 0x20: 0x70 + 0x20 = 0x90, and flipping the top bit gives 0x10.
        // Both words are loaded before the store, so out may be the same buffer as a.
        const std::uint64_t sum = ((x & kLow) + (y & kLow)) ^ ((x ^ y) & kHigh);
        std::memcpy(out + i, &sum, 8);
    }
    for (; i < count; ++i)
        out[i] = guint8(a[i] + b[i]);
}

// Unsharp masking of the luma bytes (every other byte of packed YUY2) against a small blur;
// a negative amount blurs, down to the blur itself at -1.
void sharpenLuma(std::vector<guint8> &texture, int stride, int height, double amount)
{
    const int width = stride / 2;
    // The blur needs untouched neighbours; reading from the texture itself would mix in the row
    // above after it was sharpened.
    const std::vector<guint8> original = texture;
    for (int row = 1; row + 1 < height; ++row) {
        const guint8 *above = original.data() + std::size_t(row - 1) * stride;
        const guint8 *line = above + stride;
        const guint8 *below = line + stride;
        guint8 *out = texture.data() + std::size_t(row) * stride;
        for (int x = 1; x + 1 < width; ++x) {
            const int centre = line[2 * x];
            // With a centre of 100 and four neighbours of 80 the blur is 90, so amount 1 gives 110
            // and amount -1 gives 90. The outermost rows and columns lack a neighbour and keep
            // their values.
            const double blur
                = (4 * centre + line[2 * x - 2] + line[2 * x + 2] + above[2 * x] + below[2 * x])
                / 8.0;
            out[2 * x] = clampedByte(centre + amount * (centre - blur), kLumaMargin);
        }
    }
}

// Brightness, contrast and gamma as one table over luma codes; saturation and hue as one over
// chroma pairs; white balance as a chroma shift that grows with luma, as gains on red and blue do.
void applyColourTables(std::vector<guint8> &texture, const ImageControls &controls,
                       const YuvEncoding &encoding)
{
    const double lumaOffset = encoding.offset[0];
    const double lumaScale = std::max(1, encoding.scale[0]);
    // A control of -1 gives factor 0, a flat grey, and 1 gives 2.5. Saturation below uses the same
    // curve.
    const double contrast
        = controls.contrast >= 0 ? 1 + 1.5 * controls.contrast : 1 + controls.contrast;
    const double gamma = std::pow(2.0, -0.8 * controls.gamma);
    guint8 luma[256];
    double lightness[256];
    for (int code = 0; code < 256; ++code) {
        lightness[code] = std::clamp((code - lumaOffset) / lumaScale, 0.0, 1.0);
        double y = (lightness[code] - 0.5) * contrast + 0.5 + 0.4 * controls.brightness;
        // Clamped before the power, because a negative base with a fractional exponent gives NaN.
        y = std::pow(std::clamp(y, 0.0, 1.0), gamma);
        luma[code] = clampedByte(lumaOffset + lumaScale * y, kLumaMargin);
    }

    const double saturation
        = controls.saturation >= 0 ? 1 + 1.5 * controls.saturation : 1 + controls.saturation;
    const double angle = controls.hue * M_PI;
    const double cosine = std::cos(angle) * saturation;
    const double sine = std::sin(angle) * saturation;
    const double uOffset = encoding.offset[1];
    const double vOffset = encoding.offset[2];
    const double uScale = std::max(1, encoding.scale[1]);
    const double vScale = std::max(1, encoding.scale[2]);
    // One U, V pair for each possible input pair, indexed by U in the high byte and V in the low
    // one. Values stay signed and unclamped, since the white balance shift is added before the
    // final clamp.
    std::vector<std::int16_t> chroma(2 * 65536);
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            const double cb = (u - uOffset) / uScale;
            const double cr = (v - vOffset) / vScale;
            const std::size_t at = 2 * (std::size_t(u) << 8 | std::size_t(v));
            chroma[at] = std::int16_t(std::lround(uOffset + uScale * (cb * cosine - cr * sine)));
            chroma[at + 1]
                = std::int16_t(std::lround(vOffset + vScale * (cb * sine + cr * cosine)));
        }
    }
    // Warmer than the default: red up and blue down, in proportion to the light.
    int warmU[256];
    int warmV[256];
    for (int code = 0; code < 256; ++code) {
        warmU[code] = int(std::lround(-0.18 * controls.whiteBalance * lightness[code] * uScale));
        warmV[code] = int(std::lround(0.18 * controls.whiteBalance * lightness[code] * vScale));
    }

    for (std::size_t i = 0; i + 3 < texture.size(); i += 4) {
        guint8 *pixels = texture.data() + i;
        // The light level and the chroma index have to be taken before the lines below overwrite
        // the bytes they come from.
        const int light = (pixels[0] + pixels[2]) / 2;
        const std::size_t at = 2 * (std::size_t(pixels[1]) << 8 | pixels[3]);
        pixels[0] = luma[pixels[0]];
        pixels[2] = luma[pixels[2]];
        pixels[1] = clampedByte(chroma[at] + warmU[light], kChromaMargin);
        pixels[3] = clampedByte(chroma[at + 1] + warmV[light], kChromaMargin);
    }
}

// Which of `extent` window positions each of `extent` output positions shows, zoomed by
// `factor` about the middle.
std::vector<int> zoomMap(int extent, double factor)
{
    std::vector<int> map(std::size_t(std::max(0, extent)));
    // For an extent of 100 at factor 2 the window starts at 25, so output 0 shows 25 and output 99
    // shows 74.
    const double first = (extent - extent / factor) / 2;
    for (int i = 0; i < extent; ++i)
        map[i] = std::clamp(int(first + i / factor), 0, extent - 1);
    return map;
}

} // namespace

bool ImageControls::isNeutral() const
{
    return *this == ImageControls();
}

bool ImageControls::operator==(const ImageControls &other) const
{
    // A new control has to be compared here as well, or isNeutral() will report a changed setting
    // as neutral.
    return brightness == other.brightness && contrast == other.contrast
        && saturation == other.saturation && hue == other.hue && gamma == other.gamma
        && whiteBalance == other.whiteBalance && sharpness == other.sharpness && zoom == other.zoom;
}

Scene::Scene(const Scene &original, const ImageControls &controls, const YuvEncoding &encoding)
    : m_width(original.m_width)
    , m_height(original.m_height)
    , m_panX(original.m_panX)
    , m_panY(original.m_panY)
    , m_textureStride(original.m_textureStride)
    , m_texture(original.m_texture)
    , m_noise(original.m_noise)
{
    // Sharpening runs on the original luma, before the colour tables change it. The noise table is
    // copied as it is, so the controls do not alter the grain.
    if (controls.sharpness != 0) {
        const int rows = int(m_texture.size() / std::size_t(m_textureStride));
        sharpenLuma(m_texture, m_textureStride, rows,
                    controls.sharpness > 0 ? 2.5 * controls.sharpness : controls.sharpness);
    }
    applyColourTables(m_texture, controls, encoding);
    // A UVC camera's zoom_absolute runs from 1x at its default to about 5x at its maximum.
    const double zoom = 1 + 4 * std::max(0.0, controls.zoom);
    // Empty maps mean no zoom; drawYuy2 tests for that, so rows are then read straight from the
    // texture.
    if (zoom > 1.001) {
        m_zoomColumns = zoomMap(m_width, zoom);
        m_zoomRows = zoomMap(m_height, zoom);
    }
}

void Scene::drawZoomedRow(const guint8 *window, guint8 *out) const
{
    for (int x = 0; x + 1 < m_width; x += 2) {
        const int left = m_zoomColumns[x];
        const int right = m_zoomColumns[x + 1];
        // Luma comes from the exact pixel but chroma from the pair that holds the left one: for
        // left = 37, luma is byte 74 and U and V are bytes 73 and 75.
        const std::size_t pair = std::size_t(left & ~1) * 2;
        out[2 * x] = window[2 * left];
        out[2 * x + 1] = window[pair + 1];
        out[2 * x + 2] = window[2 * right];
        out[2 * x + 3] = window[pair + 3];
    }
}

Scene::Scene(int width, int height, const YuvEncoding &encoding)
    : m_width(width & ~1)
    , m_height(height)
    , m_panX(std::max(16, width / 8) & ~1)
    , m_panY(std::max(4, height / 24))
{
    // The texture exceeds the frame by the full pan range, so a window shifted by up to m_panX and
    // m_panY still lies inside it.
    const int textureWidth = m_width + m_panX;
    const int textureHeight = m_height + m_panY;
    m_textureStride = 2 * textureWidth;
    m_texture.resize(std::size_t(m_textureStride) * textureHeight);
    const double unit = 1.0 / std::max(1, height);
    // hardware_concurrency() may return 0 when the count is unknown; the lower bound keeps at
    // least one band.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> bands;
    for (int band = 0; band < threads; ++band) {
        // Each band starts where the previous one ends, so rounding leaves no gap: 1125 rows in 8
        // bands begin 0-140, 140-281.
        const int first = textureHeight * band / threads;
        const int last = textureHeight * (band + 1) / threads;
        bands.emplace_back(drawBand, m_texture.data(), m_textureStride, textureWidth, first, last,
                           unit, std::cref(encoding));
    }
    for (std::thread &band : bands)
        band.join();

    // One extra frame row at the end lets a row that starts near the end of the table read on
    // without wrapping.
    m_noise.resize(kNoiseTableBytes + std::size_t(2 * m_width));
    std::uint64_t state = 0x5eed;
    for (std::size_t i = 0; i < m_noise.size(); ++i) {
        const bool luma = i % 2 == 0;
        const double sigma = luma ? kLumaNoise : kChromaNoise;
        const int limit = luma ? kLumaMargin : kChromaMargin;
        const int value = std::clamp(int(std::lround(sigma * gaussianish(&state))), -limit, limit);
        m_noise[i] = guint8(value); // wraps to two's complement; the sum wraps back
    }
}

void Scene::drawYuy2(std::uint64_t index, guint8 *data, int stride) const
{
    // Sideways a few pixels per frame, as a slow pan, and gently up and down.
    const int step = std::max(2, m_width / 640) & ~1;
    // The offset must stay even, or the window would start in the middle of a pair and swap U with
    // V. At 1920 wide the step is 2 and the range 240, so the pan turns after 120 frames.
    const int panX = triangle(index * std::uint64_t(step), m_panX) & ~1;
    const int panY = triangle(index, m_panY);
    const std::size_t rowBytes = std::size_t(2 * m_width);
    // The start depends only on the frame index, so the same index draws the same grain. Rounding
    // down to a multiple of 4 keeps luma grain on luma bytes.
    std::size_t noise = mix(index) % kNoiseTableBytes & ~std::size_t(3);
    const bool zoomed = !m_zoomRows.empty();
    for (int row = 0; row < m_height; ++row) {
        const int windowRow = zoomed ? m_zoomRows[row] : row;
        const guint8 *source = m_texture.data() + std::size_t(windowRow + panY) * m_textureStride
            + std::size_t(2 * panX);
        const guint8 *grain = m_noise.data() + noise;
        guint8 *out = data + std::size_t(row) * stride;
        if (zoomed) {
            // Grain is added after zooming, in place over the zoomed row, so it stays one pixel
            // fine instead of being enlarged with the picture.
            drawZoomedRow(source, out);
            source = out;
        }
        addBytes(out, source, grain, rowBytes);
        noise = (noise + kNoiseRowStep) % kNoiseTableBytes;
    }
}

} // namespace VirtualCamera::detail
