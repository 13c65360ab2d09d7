// SPDX-License-Identifier: GPL-3.0-or-later
#include "readablecolour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace
{

// Below this a shade is grey to the eye: navy and pale blue still read as
// blue, a blue-black or a blue-white no longer does.
constexpr double LeastChroma = 0.25;

double linearOf(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linear(int channel)
{
    // A search for a readable shade asks the luminance of a few hundred
    // colours, each three pow() calls: a channel is one of 256 values, each
    // worked out once, the same way.
    static const std::array<double, 256> channels = [] {
        std::array<double, 256> values{};
        for (int i = 0; i < 256; ++i)
            values[i] = linearOf(i / 255.0);
        return values;
    }();
    return channel >= 0 && channel <= 255 ? channels[channel] : linearOf(channel / 255.0);
}

int toChannel(double value)
{
    return std::clamp(int(std::lround(value * 255.0)), 0, 255);
}

struct Hsl {
    double hue = 0;        // degrees
    double saturation = 0; // 0 to 1
    double lightness = 0;  // 0 to 1
};

Hsl toHsl(Rgb colour)
{
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    Hsl hsl;
    hsl.lightness = (high + low) / 2;
    const double chroma = high - low;
    if (chroma > 0) {
        hsl.saturation = chroma / (1 - std::abs(2 * hsl.lightness - 1));
        hsl.hue = std::max(0.0, hueOf(colour));
    }
    return hsl;
}

Rgb fromHsl(const Hsl &hsl)
{
    const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
    const double sector = hsl.hue / 60;
    const double x = chroma * (1 - std::abs(std::fmod(sector, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (int(sector) % 6) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
    const double m = hsl.lightness - chroma / 2;
    return {toChannel(r + m), toChannel(g + m), toChannel(b + m)};
}

double leastContrast(Rgb colour, std::span<const Rgb> backgrounds)
{
    double least = 21;
    for (const Rgb &background : backgrounds)
        least = std::min(least, contrastRatio(colour, background));
    return least;
}

// The shade of `hsl` nearest in lightness, going one way (`step`), that reads
// against the backgrounds; none once the shades left are too grey.
std::optional<Rgb> firstReadable(Hsl hsl, double step, std::span<const Rgb> backgrounds,
                                 double least)
{
    // Steps of half a channel's unit: no shade 8 bits can show is passed over.
    for (double l = hsl.lightness; l >= 0 && l <= 1; l += step) {
        hsl.lightness = l;
        const Rgb shade = fromHsl(hsl);
        if (chromaOf(shade) < LeastChroma)
            return std::nullopt;
        if (leastContrast(shade, backgrounds) >= least)
            return shade;
    }
    return std::nullopt;
}

} // namespace

double relativeLuminance(Rgb colour)
{
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

double contrastRatio(Rgb a, Rgb b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double hueOf(Rgb colour)
{
    const double r = colour.red / 255.0, g = colour.green / 255.0, b = colour.blue / 255.0;
    const double high = std::max({r, g, b}), chroma = high - std::min({r, g, b});
    if (chroma <= 0)
        return -1;
    double hue = high == r   ? std::fmod((g - b) / chroma, 6.0)
                 : high == g ? (b - r) / chroma + 2
                             : (r - g) / chroma + 4;
    hue *= 60;
    return hue < 0 ? hue + 360 : hue;
}

double chromaOf(Rgb colour)
{
    return (std::max({colour.red, colour.green, colour.blue}) -
            std::min({colour.red, colour.green, colour.blue})) /
           255.0;
}

Rgb readableColour(Rgb wanted, Rgb background, Rgb fallback, double least)
{
    return readableColour(wanted, std::span<const Rgb>(&background, 1), fallback, least);
}

Rgb readableColour(Rgb wanted, std::span<const Rgb> backgrounds, Rgb fallback, double least)
{
    if (leastContrast(wanted, backgrounds) >= least)
        return wanted;
    if (chromaOf(wanted) < LeastChroma)
        return fallback;
    const Hsl hsl = toHsl(wanted);
    const double step = 0.5 / 255;
    const std::optional<Rgb> darker = firstReadable(hsl, -step, backgrounds, least);
    const std::optional<Rgb> lighter = firstReadable(hsl, step, backgrounds, least);
    if (darker && lighter) {
        const bool darkerNearer =
            hsl.lightness - toHsl(*darker).lightness <= toHsl(*lighter).lightness - hsl.lightness;
        return darkerNearer ? *darker : *lighter;
    }
    return darker ? *darker : lighter ? *lighter : fallback;
}

Rgb paledTowards(Rgb ink, Rgb paper, double share, double least)
{
    auto mix = [&](int from, int to, double t) {
        return std::clamp(int(std::lround(from + (to - from) * t)), 0, 255);
    };
    // Back towards the ink until the mix reads; the ink at the end.
    for (double t = std::clamp(share, 0.0, 1.0); t > 0; t -= 1.0 / 256) {
        const Rgb shade{mix(ink.red, paper.red, t), mix(ink.green, paper.green, t),
                        mix(ink.blue, paper.blue, t)};
        if (contrastRatio(shade, paper) >= least)
            return shade;
    }
    return ink;
}
