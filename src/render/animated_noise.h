// The slowly changing white noise laid over the global map: two finished
// 256 x 256 noise frames cross-faded through an alpha palette into a 16-bit
// 4-4-4-4 texture while a third frame is built a sixteenth at a time.
#pragma once

#include <cstdint>

class CAnimatedNoise {
public:
    static constexpr int kSteps = 16;

    // Only 256 is supported by the lattice and composition sizes; other sizes
    // are taken as 256.
    explicit CAnimatedNoise(int size);
    virtual ~CAnimatedNoise();
    CAnimatedNoise(const CAnimatedNoise&) = delete;
    CAnimatedNoise& operator=(const CAnimatedNoise&) = delete;

    // One smoothed 32 x 32 noise lattice (1,024 bytes).
    virtual void GenerateLattice(std::uint8_t* lattice) = 0;
    // One sixteenth of the work of building a frame (step 0..15).
    virtual void BuildStep(std::uint8_t* frame, int step) = 0;

    void SetPalette(int threshold, int sharpness, float speed);
    // Builds both finished frames.
    void Prime();
    // Advances the construction by the elapsed time and writes size x size
    // 16-bit pixels, rows back to back.
    void Update(std::uint16_t* destination, float seconds);

    // State, readable for the screen and the tests.
    int GetSize() const { return size_; }
    const std::uint16_t* GetPalette() const { return palette_; }
    const std::uint8_t* GetOlderFrame() const { return older_; }
    const std::uint8_t* GetNewerFrame() const { return newer_; }
    const std::uint8_t* GetLattice(int octave) const { return lattices_ + octave * 1024; }
    float GetFraction() const { return fraction_; }
    int GetCounter() const { return counter_; }
    // For tests that start from a given point of the cycle.
    void SetProgress(int counter, float fraction) {
        counter_ = counter;
        fraction_ = fraction;
    }
    // The blend weight of the newer frame (1..254) at the current progress.
    int GetBlendWeight() const;

protected:
    std::int32_t threshold_ = 0;
    std::int32_t sharpness_ = 0;
    float speed_ = 0.0f;
    std::uint16_t* palette_ = nullptr;
    std::uint32_t* words_ = nullptr;
    std::uint8_t* lattices_ = nullptr;
    std::uint8_t* older_ = nullptr;
    std::uint8_t* newer_ = nullptr;
    std::uint8_t* building_ = nullptr;
    float fraction_ = 0.0f;
    std::int32_t counter_ = 0;
    std::int32_t size_ = 256;
};

// Four octaves of lattice noise from the shared random table, summed with
// halving weights.
class COctaveNoise : public CAnimatedNoise {
public:
    explicit COctaveNoise(int size) : CAnimatedNoise(size) {}

    void GenerateLattice(std::uint8_t* lattice) override;
    void BuildStep(std::uint8_t* frame, int step) override;

    // One composed pixel from the four lattices, for the frame builder and
    // the tests.
    static std::uint8_t ComposePixel(const std::uint8_t* lattices, int x, int y);
};
