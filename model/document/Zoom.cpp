#include "model/document/Zoom.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Row k is n / 1024 in lowest terms, n the whole number nearest 1024 * 2^(-k/71); rows 15, 50 and
// 61 are rounded down (884, 628, 564). Stored documents and every zoom of the view depend on these
// exact values, so they are written out rather than computed.
constexpr ZOOM_LADDER_ROW kLadder[CZoom::kLadderRows] = {
    {0, 1},    {9, 507},  {8, 251},  {9, 497},  {10, 985}, {10, 975}, {9, 483}, {8, 239},  {10, 947},
    {9, 469},  {10, 929}, {7, 115},  {10, 911}, {9, 451},  {10, 893}, {8, 221}, {8, 219},  {10, 867},
    {10, 859}, {10, 851}, {9, 421},  {9, 417},  {9, 413},  {9, 409},  {9, 405}, {9, 401},  {9, 397},
    {10, 787}, {10, 779}, {8, 193},  {8, 191},  {10, 757}, {10, 749}, {9, 371}, {10, 735}, {7, 91},
    {10, 721}, {9, 357},  {10, 707}, {8, 175},  {10, 693}, {9, 343},  {7, 85},  {10, 673}, {9, 333},
    {8, 165},  {9, 327},  {10, 647}, {10, 641}, {10, 635}, {8, 157},  {9, 311}, {7, 77},   {9, 305},
    {8, 151},  {10, 599}, {10, 593}, {10, 587}, {10, 581}, {4, 9},    {9, 285}, {8, 141},  {10, 559},
    {9, 277},  {8, 137},  {10, 543}, {9, 269},  {8, 133},  {10, 527}, {9, 261}, {10, 517},
};

int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

ZOOM_LADDER_ROW CZoom::LadderRow(int row) {
    return row >= 0 && row < kLadderRows ? kLadder[row] : kLadder[0];
}

ZOOM_SCALE CZoom::ScaleForIndex(int index) {
    ZOOM_SCALE scale{0, 1, 0};
    if (index >= 0) {
        const ZOOM_LADDER_ROW row = kLadder[index % kLadderRows];
        scale.octave = index / kLadderRows;
        scale.multiplier = row.multiplier;
        scale.shift = row.shift;
        return scale;
    }
    // -index in 64 bits: INT_MIN has no positive int.
    const int64_t n = -static_cast<int64_t>(index);
    int64_t q = n / kLadderRows;
    const int k = static_cast<int>(n % kLadderRows);
    int64_t multiplier = 1;
    int32_t shift = 0;
    if (k != 0) {
        const ZOOM_LADDER_ROW row = kLadder[kLadderRows - k];
        multiplier = row.multiplier;
        shift = row.shift - 1;
    }
    // Past 32 bits the doubling is taken out of the fraction shift first, and what is left saturates:
    // no screen shows such enlargements, but a wrapped multiplier would turn them into reductions.
    if (q > 20 || (multiplier << q) > std::numeric_limits<int32_t>::max()) {
        const int64_t cancel = std::min<int64_t>(q, shift);
        q -= cancel;
        shift -= static_cast<int32_t>(cancel);
        multiplier = q > 31 ? std::numeric_limits<int64_t>::max() : multiplier << q;
        q = 0;
    }
    scale.multiplier = Saturate(multiplier << q);
    scale.shift = shift;
    return scale;
}

int32_t CZoom::ScaleLength(int32_t v, const ZOOM_SCALE& scale) {
    const int64_t product = static_cast<int64_t>(v) * scale.multiplier;
    const int64_t shift = static_cast<int64_t>(scale.shift) + scale.octave;
    if (shift <= 0) return Saturate(product);
    if (shift >= 63) return product < 0 ? -1 : 0;
    return Saturate(product >> shift);  // arithmetic, as the display has always rounded
}

int32_t CZoom::ScaleByIndex(int32_t v, int index) {
    return ScaleLength(v, ScaleForIndex(index));
}

double CZoom::IndexToFactor(int index) {
    const ZOOM_SCALE scale = ScaleForIndex(index);
    return std::ldexp(static_cast<double>(scale.multiplier), -(scale.shift + scale.octave));
}

int CZoom::FactorToIndex(double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return kMaxFitIndex;
    const double estimate = -std::log2(factor) * kLadderRows;
    if (estimate > std::numeric_limits<int>::max() / 2) return std::numeric_limits<int>::max() / 2;
    if (estimate < std::numeric_limits<int>::min() / 2) return std::numeric_limits<int>::min() / 2;
    // The table's rounding moves a factor by well under half a step, but the neighbours decide.
    const int guess = static_cast<int>(std::lround(estimate));
    int best = guess;
    double bestError = std::fabs(std::log(IndexToFactor(guess) / factor));
    for (int candidate : {guess - 1, guess + 1}) {
        const double error = std::fabs(std::log(IndexToFactor(candidate) / factor));
        if (error < bestError) {
            best = candidate;
            bestError = error;
        }
    }
    return best;
}
