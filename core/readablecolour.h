// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

// A colour as sRGB, each channel 0 to 255.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb &other) const = default;
};

// WCAG 2's least contrast for text of any size.
inline constexpr double ReadableContrast = 4.5;

// WCAG 2's relative luminance, 0 (black) to 1 (white).
double relativeLuminance(Rgb colour);
// WCAG 2's contrast ratio, 1 to 21, the same either way round.
double contrastRatio(Rgb a, Rgb b);
// The hue in degrees, 0 to 360; -1 for a grey, which has none.
double hueOf(Rgb colour);
// How far the colour is from grey: its largest channel less its smallest, 0 to 1.
double chromaOf(Rgb colour);

// The colour `wanted` as it is shown on `background`: itself where it reads
// `least`:1 against it; else the same hue and saturation, darker or lighter,
// whichever comes nearer to it that reads; else `fallback` (the palette's own
// text colour), where every shade that would read has faded to almost grey or
// none reads at all. A grey wanted has no hue to keep, so takes the fallback
// unless it reads as it is.
Rgb readableColour(Rgb wanted, Rgb background, Rgb fallback, double least = ReadableContrast);
// The same, reading on each of `backgrounds`: a face drawn in a gradient.
Rgb readableColour(Rgb wanted, std::span<const Rgb> backgrounds, Rgb fallback,
                   double least = ReadableContrast);

// `share` of the way from `ink` to `paper`, a text shown apart by being paler,
// but no nearer the paper than reads `least`:1 against it; the ink itself
// where even it does not.
Rgb paledTowards(Rgb ink, Rgb paper, double share, double least = ReadableContrast);
