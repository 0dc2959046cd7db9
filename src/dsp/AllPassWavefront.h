#pragma once

// Kept free of JUCE on purpose: the instruction-set specific translation units include it, and any
// inline function they instantiated from a shared header could be picked by the linker for every
// caller, carrying AVX instructions onto machines without them.

#include <cstdint>

namespace th
{

// What the chain needs per sample, worked out by the control logic before the sample runs.
struct ChainControl
{
    float b0 = 1.0f, b1 = 0.0f; // shared coefficients (b2 = 1, a1 = b1, a2 = b0)
    int lower = 0, upper = 0;   // stage counts faded between, 0 (the input) to 64
    float fraction = 0.0f;      // weight of the upper stage count
    float gain = 0.0f;
    uint32_t record = 0; // changes whenever b0 and b1 may have changed
};

// Memory of the skewed cascade, in double precision: the float records are promoted where they are
// used, because float arithmetic lets the stages' rounding noise resonate where the poles crowd z = 1
// (low Freq, high Q, high rates) up to a few tens of dB below the signal. Stage k works on sample t − k
// at step t, so all 128 sections of a step are independent and run side by side in SIMD lanes; each
// channel's 64 stages sit in G vectors of W lanes with stage j + G·l in lane l of vector j, which turns
// the hand-over from one stage to the next into a move to the neighbouring vector, with a single lane
// rotation per step. The sections are in direct form I, whose history is the rows themselves (the
// picture is in AllPassWavefrontKernel.h).
struct alignas (64) WavefrontState
{
    static constexpr int numStages = 64;
    static constexpr int leadSize = 8;                       // room for the widest lead vector
    static constexpr int channelSize = leadSize + numStages; // a channel's part of a row
    static constexpr int rowSize = 2 * channelSize;          // both channels
    static constexpr int numRows = 128;                      // steps kept: see AllPassWavefrontKernel.h
    static constexpr int controlSize = 128;                  // a sample's control lives from step n to n + 63

    alignas (64) double rows[numRows * rowSize]; // every stage output of the last 128 steps
    // Coefficients travelling with their samples: a ring of vectors, stored twice over so that a
    // step reads it from any starting vector without wrapping.
    alignas (64) double ringB0[2 * numStages], ringB1[2 * numStages];
    alignas (64) double ringB0Copy[2 * numStages], ringB1Copy[2 * numStages]; // for finishing a block
    ChainControl control[controlSize];
    uint32_t base; // global step of the block's first sample

    // While the last 64 samples all had the same coefficients, every lane has them: the ring is
    // then left alone and the coefficients stay in registers.
    uint32_t lastRecord, sameRun;
    bool uniform;
    double uniformB0, uniformB1;
};

// The all-pass cascade of 2 × 64 stages in a skewed ("wavefront") schedule, bit for bit equal to
// running every stage on every sample in turn in double precision (float in, one rounding to float
// out), and with no added latency: at the end of each block the outputs still missing are finished
// ahead of the block, where the next block's steps then write their own.
class AllPassWavefront
{
public:
    enum class Kernel { portable,
                        sse2,
                        avx2,
                        avx512 };

    AllPassWavefront() noexcept;

    // The fastest kernel this machine runs.
    static Kernel bestKernel() noexcept;
    static bool isSupported (Kernel kernel) noexcept;
    static const char* getName (Kernel kernel) noexcept;

    // Kernels keep their state in different layouts, so switching clears the state.
    void setKernel (Kernel kernel) noexcept;
    Kernel getKernel() const noexcept { return kernel_; }

    // Zero filter state, as after resetting every stage.
    void clear() noexcept;

    // Samples [begin, end) of a block of channels, in place; control holds one entry per sample of the
    // range. The last range of a block must have finish set, and must end at the block's end.
    void process (float* left, float* right, int begin, int end, const ChainControl* control, bool finish) noexcept;

    using RunFunction = void (*) (WavefrontState&, float*, float*, int, int, const ChainControl*, bool) noexcept;

private:
    WavefrontState state_;
    Kernel kernel_ = Kernel::portable;
    RunFunction run_ = nullptr;
};

namespace wavefront
{
void runPortable (WavefrontState&, float*, float*, int, int, const ChainControl*, bool) noexcept;
void runSse2 (WavefrontState&, float*, float*, int, int, const ChainControl*, bool) noexcept;
void runAvx2 (WavefrontState&, float*, float*, int, int, const ChainControl*, bool) noexcept;
void runAvx512 (WavefrontState&, float*, float*, int, int, const ChainControl*, bool) noexcept;
} // namespace wavefront

} // namespace th
