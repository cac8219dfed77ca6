/*
 * Blends two finished noise frames into 16-bit pixels while a third is built in small steps.
 * Update turns elapsed time into steps, runs BuildStep on the spare buffer for each, and rotates
 * the three buffers after the last. The rows composed in the later steps read the lattices made in
 * the earlier ones, so steps must run in order. Until SetPalette is called the speed is zero and
 * the palette is blank.
 */
#include "render/animated_noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/random.h"

namespace {

constexpr int kLatticeSide = 32;
constexpr int kLatticeCells = kLatticeSide * kLatticeSide;
constexpr int kFrameSide = 256;

// Bilinear sum of one octave at cell size `cell` (weights 0..cell on each axis).
int OctaveSum(const std::uint8_t* lattice, int x, int y, int cell) {
    // With cells of 8 pixels the 32 columns span the 256-pixel frame once; with 4 they repeat
    // twice, with 2 four times.
    const int u = (x / cell) % kLatticeSide;
    const int v = (y / cell) % kLatticeSide;
    const int fx = x % cell;
    const int fy = y % cell;
    const int p = kLatticeSide * v + u;
    // The right neighbour of the last column wraps within its row.
    const int q = (u == kLatticeSide - 1) ? p - (kLatticeSide - 1) : p + 1;
    // Wrapping at 1024 joins the last row to the first, so the pattern tiles vertically.
    const int pNext = (p + kLatticeSide) % kLatticeCells;
    const int qNext = (q + kLatticeSide) % kLatticeCells;
    // The weights add up to cell * cell and are not divided out here; ComposePixel allows for
    // that.
    return (lattice[qNext] * fx + lattice[pNext] * (cell - fx)) * fy +
           (lattice[q] * fx + lattice[p] * (cell - fx)) * (cell - fy);
}

} // namespace

CAnimatedNoise::CAnimatedNoise(int /*size*/) {
    // The lattice and composition rules are fixed for 256.
    size_ = kFrameSide;
    // 32 * 32 = 1024 words, one per lattice cell; lattices_ holds four lattices of that size.
    const int words = (size_ / 8) * (size_ / 8);
    palette_ = new std::uint16_t[256]();
    words_ = new std::uint32_t[words]();
    lattices_ = new std::uint8_t[std::size_t(words) * 4]();
    older_ = new std::uint8_t[std::size_t(size_) * size_]();
    newer_ = new std::uint8_t[std::size_t(size_) * size_]();
    building_ = new std::uint8_t[std::size_t(size_) * size_]();
}

CAnimatedNoise::~CAnimatedNoise() {
    delete[] palette_;
    delete[] words_;
    delete[] lattices_;
    delete[] older_;
    delete[] newer_;
    delete[] building_;
}

void CAnimatedNoise::SetPalette(int threshold, int sharpness, float speed) {
    threshold_ = threshold;
    sharpness_ = sharpness;
    speed_ = speed;
    // The constant is about 1/255. With sharpness 128, the first index past the threshold gets
    // alpha 126 or so, stored as 0x7FFF: alpha in the top four bits, white below. Indices up to
    // the threshold get alpha 0.
    const float base = static_cast<float>(sharpness * 0.003921569);
    for (int i = 0; i < 256; ++i) {
        const int exponent = std::max(i - threshold, 0);
        const double v = 255.0 - 255.0 * std::pow(static_cast<double>(base), exponent);
        const int alpha = static_cast<int>(v);
        palette_[i] = static_cast<std::uint16_t>((alpha / 16) * 4096 + 0x0FFF);
    }
}

void CAnimatedNoise::Prime() {
    // Both frames use the same lattices, so one must be complete before the other starts.
    for (int step = 0; step < kSteps; ++step)
        BuildStep(older_, step);
    for (int step = 0; step < kSteps; ++step)
        BuildStep(newer_, step);
}

int CAnimatedNoise::GetBlendWeight() const {
    // Halfway, at counter 8 and fraction 0, this gives 0.5 * 254 + 1 = 128.
    return static_cast<int>((counter_ + fraction_) * 0.0625 * 254 + 1);
}

void CAnimatedNoise::Update(std::uint16_t* destination, float seconds) {
    fraction_ += seconds * speed_;
    while (fraction_ >= 1.0f) {
        fraction_ -= 1.0f;
        BuildStep(building_, counter_);
        // The newer frame becomes the older just as its weight drops from near full back to 1,
        // which keeps the picture continuous.
        if (counter_ == kSteps - 1) {
            std::uint8_t* oldest = older_;
            older_ = newer_;
            newer_ = building_;
            building_ = oldest;
            counter_ = 0;
        } else {
            ++counter_;
        }
    }
    const int w = GetBlendWeight();
    const int pixels = size_ * size_;
    for (int i = 0; i < pixels; ++i)
        destination[i] = palette_[(newer_[i] * w + older_[i] * (256 - w)) >> 8];
}

void COctaveNoise::GenerateLattice(std::uint8_t* lattice) {
    const std::uint32_t k1 = IsaacNextRandom();
    const std::uint32_t k2 = IsaacNextRandom();
    const std::uint32_t k3 = IsaacNextRandom();
    for (int r = 0; r < kLatticeSide; ++r) {
        for (int c = 0; c < kLatticeSide; ++c) {
            const std::uint32_t n = static_cast<std::uint32_t>(r + 57 * c);
            const std::uint32_t m = (n << 13) ^ n;
            // Unsigned wrap-around is intended; 29 bits leave room to add four words without
            // overflow.
            words_[r * kLatticeSide + c] = (m * (m * m * k1 + k2) + k3) & 0x1FFFFFFFu;
        }
    }
    auto word = [this](int k) { return words_[((k % kLatticeCells) + kLatticeCells) % kLatticeCells]; };
    for (int k = 0; k < kLatticeCells; ++k) {
        const std::uint32_t sides = word(k - 1) + word(k + 1) + word(k - 32) + word(k + 32);
        const std::uint32_t corners = word(k - 33) + word(k - 31) + word(k + 31) + word(k + 33);
        // The shares 4/8 + 4/16 + 1/4 make one, so the sum stays below 2^29 and the shift leaves a
        // byte.
        lattice[k] = static_cast<std::uint8_t>(((sides >> 3) + (corners >> 4) + (word(k) >> 2)) >> 21);
    }
}

std::uint8_t COctaveNoise::ComposePixel(const std::uint8_t* lattices, int x, int y) {
    const int s1 = OctaveSum(lattices, x, y, 8);
    const int s2 = OctaveSum(lattices + kLatticeCells, x, y, 4);
    const int s3 = OctaveSum(lattices + 2 * kLatticeCells, x, y, 2);
    const int s4 = lattices[3 * kLatticeCells + kLatticeSide * (y % kLatticeSide) + (x % kLatticeSide)];
    // The octave weights total 120, so four lattices filled with 128 give (15360 - 7168) >> 6 =
    // 128; other values are spread away from that middle.
    const int value = (s1 + 2 * s2 + 4 * s3 + 8 * s4 - 7168) >> 6;
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

void COctaveNoise::BuildStep(std::uint8_t* frame, int step) {
    // Steps 0, 5, 6 and 15 do no work. Step 7 fills rows 0 to 31 and step 14 rows 224 to 255.
    if (step >= 1 && step <= 4) {
        GenerateLattice(lattices_ + (step - 1) * kLatticeCells);
    } else if (step >= 7 && step <= 14) {
        const int first = 32 * (step - 7);
        for (int y = first; y < first + 32; ++y)
            for (int x = 0; x < kFrameSide; ++x)
                frame[kFrameSide * y + x] = ComposePixel(lattices_, x, y);
    }
}
