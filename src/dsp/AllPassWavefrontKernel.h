#pragma once

// The wavefront schedule written once for any lane type. Each instruction-set translation unit
// instantiates it with a lane type from its own anonymous namespace, so every instantiation stays
// local to that unit. Lanes hold doubles; the audio blocks stay float. Only plain arithmetic and the
// lane type's operations are used here: nothing that a header could emit out of line and share
// between units built for different instruction sets.
//
// Where everything sits. A row holds every stage output of one step: channel 0's 64 values, then
// channel 1's. Each channel's part is vectorsPerChannel (G) vectors of `width` (W) lanes, and lane l
// of vector j holds stage j + G·l (offsetOf). With W = 4, G = 16:
//
//                lane 0     lane 1     lane 2     lane 3
//   vector 0     stage 0    stage 16   stage 32   stage 48    <- the new sample enters lane 0
//   vector 1     stage 1    stage 17   stage 33   stage 49
//   ...
//   vector 15    stage 15   stage 31   stage 47   stage 63
//
// At step t stage k works on sample t − k, so each stage takes the previous row's output of the stage
// before it: vector j reads vector j − 1 of the previous row lane for lane, and vector 0 reads vector
// G − 1 moved one lane up (stage 15 feeds 16, 31 feeds 32, 47 feeds 48), with the new sample shifted
// into lane 0. Sample n leaves stage m − 1 at step n + m − 1, so its output after m stages is read
// from that row (finalise). The rows form a ring of 64 steps. The coefficients travel with their
// samples in the same layout, in a ring of G vectors per coefficient (ringB0, ringB1; see ringAt).

#include "dsp/AllPassWavefront.h"

// A step must compile into one straight run of vector code; a call per biquad costs several times
// the arithmetic.
#if defined(_MSC_VER) && ! defined(__clang__)
 #define VEERLINE_WAVEFRONT_INLINE __forceinline
#else
 #define VEERLINE_WAVEFRONT_INLINE inline __attribute__ ((always_inline))
#endif

namespace th::wavefront
{

template <typename Lanes>
struct Engine
{
    using V = typename Lanes::V;
    static constexpr int width = Lanes::width;
    static constexpr int numStages = WavefrontState::numStages;
    static constexpr int vectorsPerChannel = numStages / width;
    static constexpr int rowSize = WavefrontState::rowSize;
    static constexpr int channel1 = numStages; // where channel 1's part of a row (and of s1, s2) starts
    static constexpr uint32_t rowMask = (uint32_t) WavefrontState::numRows - 1u;
    static constexpr uint32_t controlMask = (uint32_t) WavefrontState::controlSize - 1u;

    static_assert (numStages % width == 0 && (vectorsPerChannel & (vectorsPerChannel - 1)) == 0);

    // Position of a stage's value within a channel's part of a row.
    static constexpr int offsetOf (int stage) noexcept { return (stage % vectorsPerChannel) * width + stage / vectorsPerChannel; }

    // One transposed direct form II biquad per lane, in JUCE's operation order:
    // y = b0·x + s1; s1 = b1·x − a1·y + s2; s2 = b2·x − a2·y, with b2 = 1, a1 = b1, a2 = b0.
    static VEERLINE_WAVEFRONT_INLINE V biquad (V x, V b0, V b1, V& s1, V& s2) noexcept
    {
        const V y = Lanes::add (Lanes::mul (b0, x), s1);
        s1 = Lanes::add (Lanes::sub (Lanes::mul (b1, x), Lanes::mul (b1, y)), s2);
        s2 = Lanes::sub (x, Lanes::mul (b0, y));
        return y;
    }

    static VEERLINE_WAVEFRONT_INLINE V biquad (V x, V b0, V b1, double* s1, double* s2) noexcept
    {
        V state1 = Lanes::load (s1), state2 = Lanes::load (s2);
        const V y = biquad (x, b0, b1, state1, state2);
        Lanes::store (s1, state1);
        Lanes::store (s2, state2);
        return y;
    }

    // Vector j of both channels, coefficients given.
    template <int Vector>
    static VEERLINE_WAVEFRONT_INLINE void pair (const double* prev, double* cur, double* s1, double* s2, V b0, V b1) noexcept
    {
        constexpr int offset = Vector * width;
        Lanes::store (cur + offset, biquad (Lanes::load (prev + offset - width), b0, b1, s1 + offset, s2 + offset));
        constexpr int offset1 = channel1 + offset;
        Lanes::store (cur + offset1, biquad (Lanes::load (prev + offset1 - width), b0, b1, s1 + offset1, s2 + offset1));
    }

    template <int Vector>
    static VEERLINE_WAVEFRONT_INLINE void uniformFrom (const double* prev, double* cur, double* s1, double* s2, V b0, V b1) noexcept
    {
        if constexpr (Vector < vectorsPerChannel)
        {
            pair<Vector> (prev, cur, s1, s2, b0, b1);
            uniformFrom<Vector + 1> (prev, cur, s1, s2, b0, b1);
        }
    }

    // The first vector of each channel takes the new input and the rotated outputs of the last one.
    static VEERLINE_WAVEFRONT_INLINE void firstPair (const double* prev, double* cur, double* s1, double* s2, V b0, V b1, double x0, double x1) noexcept
    {
        const V in0 = Lanes::shiftIn (Lanes::load (prev + (vectorsPerChannel - 1) * width), x0);
        const V in1 = Lanes::shiftIn (Lanes::load (prev + channel1 + (vectorsPerChannel - 1) * width), x1);
        Lanes::store (cur, biquad (in0, b0, b1, s1, s2));
        Lanes::store (cur + channel1, biquad (in1, b0, b1, s1 + channel1, s2 + channel1));
    }

    static VEERLINE_WAVEFRONT_INLINE const double* previousRow (const double* rows, uint32_t t) noexcept { return rows + ((t - 1u) & rowMask) * (uint32_t) rowSize; }
    static VEERLINE_WAVEFRONT_INLINE double* rowOf (double* rows, uint32_t t) noexcept { return rows + (t & rowMask) * (uint32_t) rowSize; }

    // Step t with the same coefficients in every lane.
    static VEERLINE_WAVEFRONT_INLINE void stepUniform (double* rows, uint32_t t, double* s1, double* s2, V b0, V b1, double x0, double x1) noexcept
    {
        const double* prev = previousRow (rows, t);
        double* cur = rowOf (rows, t);
        firstPair (prev, cur, s1, s2, b0, b1, x0, x1);
        uniformFrom<1> (prev, cur, s1, s2, b0, b1);
    }

    template <int Vector>
    static VEERLINE_WAVEFRONT_INLINE void ringFrom (const double* prev, double* cur, double* s1, double* s2, const double* ringB0, const double* ringB1) noexcept
    {
        if constexpr (Vector < vectorsPerChannel)
        {
            pair<Vector> (prev, cur, s1, s2, Lanes::load (ringB0 + Vector * width), Lanes::load (ringB1 + Vector * width));
            ringFrom<Vector + 1> (prev, cur, s1, s2, ringB0, ringB1);
        }
    }

    // The coefficients of vector j sit at (j − t) mod G of the ring, so they move on with their
    // samples in place; only the wrap from the last vector to the first rotates lanes. The ring is
    // stored twice over, so every entry is written to both copies.
    static VEERLINE_WAVEFRONT_INLINE double* ringAt (double* ring, uint32_t t) noexcept { return ring + ((0u - t) & (uint32_t) (vectorsPerChannel - 1)) * (uint32_t) width; }

    static VEERLINE_WAVEFRONT_INLINE void putRing (double* entry, V v) noexcept
    {
        Lanes::store (entry, v);
        Lanes::store (entry + numStages, v);
    }

    // The first vector's coefficients at step t: the last vector's of step t − 1, one lane on, with
    // the new sample's in lane 0.
    static VEERLINE_WAVEFRONT_INLINE V rotateIn (double* entry, double c) noexcept
    {
        const V v = Lanes::shiftIn (Lanes::load (entry), c);
        putRing (entry, v);
        return v;
    }

    // Step t: stage k of each channel takes sample t − k. x0, x1 and the coefficients enter stage 0.
    static VEERLINE_WAVEFRONT_INLINE void step (double* rows, uint32_t t, double* s1, double* s2, double* ringB0, double* ringB1,
                                                double x0, double x1, double newB0, double newB1) noexcept
    {
        const double* prev = previousRow (rows, t);
        double* cur = rowOf (rows, t);

        double* ring0 = ringAt (ringB0, t);
        double* ring1 = ringAt (ringB1, t);
        const V first0 = rotateIn (ring0, newB0);
        const V first1 = rotateIn (ring1, newB1);
        firstPair (prev, cur, s1, s2, first0, first1, x0, x1);
        ringFrom<1> (prev, cur, s1, s2, ring0, ring1);
    }

    // Two steps at once: vector j runs step t and then step t + 1, which takes vector j − 1's output
    // of step t straight from a register, so the state is loaded and stored once for both steps and
    // the row of step t is only written, never read back. Vector 0 of step t + 1 needs the last vector
    // of step t, so it runs after all the others. carryB0 and carryB1 hand the coefficients on likewise.
    // One channel at a time keeps everything live within 16 registers.
    template <int Vector, bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void twoFrom (const double* prev, double* cur, double* next, double* s1, double* s2,
                                                   const double* ring0, const double* ring1, V& carry, V& carryB0, V& carryB1) noexcept
    {
        if constexpr (Vector < vectorsPerChannel)
        {
            constexpr int offset = Vector * width;
            const V ownB0 = Uniform ? carryB0 : Lanes::load (ring0 + offset);
            const V ownB1 = Uniform ? carryB1 : Lanes::load (ring1 + offset);
            V state1 = Lanes::load (s1 + offset), state2 = Lanes::load (s2 + offset);
            const V y = biquad (Lanes::load (prev + offset - width), ownB0, ownB1, state1, state2);
            Lanes::store (cur + offset, y);
            Lanes::store (next + offset, biquad (carry, carryB0, carryB1, state1, state2));
            Lanes::store (s1 + offset, state1);
            Lanes::store (s2 + offset, state2);
            carry = y;
            carryB0 = ownB0;
            carryB1 = ownB1;
            twoFrom<Vector + 1, Uniform> (prev, cur, next, s1, s2, ring0, ring1, carry, carryB0, carryB1);
        }
    }

    // Steps t and t + 1 for one channel. The first vector of step t takes coefficients firstB0/B1,
    // the others those in the ring (Uniform: firstB0/B1 everywhere); the first vector of step t + 1
    // takes nextFirstB0/B1, which are set here.
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void channelTwo (const double* prev, double* cur, double* next, double* s1, double* s2,
                                                      const double* ring0, const double* ring1, V firstB0, V firstB1,
                                                      double xa, double xb, double nextB0, double nextB1,
                                                      V& nextFirstB0, V& nextFirstB1) noexcept
    {
        V carry = biquad (Lanes::shiftIn (Lanes::load (prev + (vectorsPerChannel - 1) * width), xa), firstB0, firstB1, s1, s2);
        Lanes::store (cur, carry);
        V carryB0 = firstB0, carryB1 = firstB1;
        twoFrom<1, Uniform> (prev, cur, next, s1, s2, ring0, ring1, carry, carryB0, carryB1);

        // carryB0 and carryB1 now hold the last vector's coefficients of step t, which step t + 1 rotates into
        // its first vector along with the last vector's output.
        nextFirstB0 = Uniform ? firstB0 : Lanes::shiftIn (carryB0, nextB0);
        nextFirstB1 = Uniform ? firstB1 : Lanes::shiftIn (carryB1, nextB1);
        Lanes::store (next, biquad (Lanes::shiftIn (carry, xb), nextFirstB0, nextFirstB1, s1, s2));
    }

    // Steps t and t + 1 with the same coefficients in every lane; xa for step t, xb for step t + 1.
    static VEERLINE_WAVEFRONT_INLINE void stepUniformTwo (double* rows, uint32_t t, double* s1, double* s2, V b0, V b1,
                                                          double xa0, double xa1, double xb0, double xb1) noexcept
    {
        const double* prev = previousRow (rows, t);
        double* cur = rowOf (rows, t);
        double* next = rowOf (rows, t + 1u);
        V nextFirstB0, nextFirstB1;
        channelTwo<true> (prev, cur, next, s1, s2, nullptr, nullptr, b0, b1, xa0, xb0, 0.0, 0.0, nextFirstB0, nextFirstB1);
        channelTwo<true> (prev + channel1, cur + channel1, next + channel1, s1 + channel1, s2 + channel1, nullptr, nullptr,
                          b0, b1, xa1, xb1, 0.0, 0.0, nextFirstB0, nextFirstB1);
    }

    // Steps t and t + 1 with the coefficient ring; newB0/B1 enter stage 0 at step t, nextB0/B1 at step t + 1.
    static VEERLINE_WAVEFRONT_INLINE void stepTwo (double* rows, uint32_t t, double* s1, double* s2, double* ringB0, double* ringB1,
                                                   double xa0, double xa1, double xb0, double xb1,
                                                   double newB0, double newB1, double nextB0, double nextB1) noexcept
    {
        const double* prev = previousRow (rows, t);
        double* cur = rowOf (rows, t);
        double* next = rowOf (rows, t + 1u);

        double* ring0 = ringAt (ringB0, t);
        double* ring1 = ringAt (ringB1, t);
        const V firstB0 = rotateIn (ring0, newB0);
        const V firstB1 = rotateIn (ring1, newB1);

        // Both channels read the last vector's coefficients where step t + 1 puts its first ones, so
        // those are stored after the second channel.
        V nextFirstB0, nextFirstB1;
        channelTwo<false> (prev, cur, next, s1, s2, ring0, ring1, firstB0, firstB1, xa0, xb0, nextB0, nextB1, nextFirstB0, nextFirstB1);
        channelTwo<false> (prev + channel1, cur + channel1, next + channel1, s1 + channel1, s2 + channel1, ring0, ring1,
                           firstB0, firstB1, xa1, xb1, nextB0, nextB1, nextFirstB0, nextFirstB1);

        putRing (ringAt (ringB0, t + 1u), nextFirstB0);
        putRing (ringAt (ringB1, t + 1u), nextFirstB1);
    }

    // Where the signal after m stages (m ≥ 1) sits in channel 0's part of a row.
    struct Offsets
    {
        constexpr Offsets() noexcept
        {
            for (int m = 1; m <= numStages; ++m)
                of[m] = (uint32_t) offsetOf (m - 1);
        }
        uint32_t of[numStages + 1] {};
    };
    static constexpr Offsets offsets {};

    static inline void finalise (const WavefrontState& state, float* left, float* right, int n) noexcept
    {
        const auto& control = state.control[(uint32_t) n & controlMask];
        const uint32_t at = state.base + (uint32_t) n;
        const auto lower = (uint32_t) control.lower, upper = (uint32_t) control.upper;

        // The signal after m stages of sample n left stage m − 1 at step n + m − 1; after 0 stages
        // it is the input, still in the buffer. The fade and the gain work on the double values, and
        // the result is rounded to float once.
        const double* upperOut = state.rows + ((at + upper - 1u) & rowMask) * (uint32_t) rowSize + offsets.of[upper];
        double lower0 = left[n], lower1 = right[n];
        if (lower > 0)
        {
            const double* lowerOut = state.rows + ((at + lower - 1u) & rowMask) * (uint32_t) rowSize + offsets.of[lower];
            lower0 = lowerOut[0];
            lower1 = lowerOut[channel1];
        }

        const double gain = control.gain, fraction = control.fraction;
        left[n] = (float) (gain * (lower0 + (upperOut[0] - lower0) * fraction));
        right[n] = (float) (gain * (lower1 + (upperOut[channel1] - lower1) * fraction));
    }

    // Leaving the uniform state: the ring of per-lane coefficients was not kept, but every lane
    // holds the uniform pair.
    static VEERLINE_WAVEFRONT_INLINE void leaveUniform (WavefrontState& state) noexcept
    {
        if (! state.uniform)
            return;

        for (int i = 0; i < 2 * numStages; ++i)
        {
            state.ringB0[i] = state.uniformB0;
            state.ringB1[i] = state.uniformB1;
        }
        state.uniform = false;
    }

    // One step of the real cascade for a sample with this control.
    static inline void advance (WavefrontState& state, uint32_t t, const ChainControl& control, double x0, double x1) noexcept
    {
        if (state.uniform && control.record == state.lastRecord)
        {
            stepUniform (state.rows, t, state.s1, state.s2, Lanes::set1 (state.uniformB0), Lanes::set1 (state.uniformB1), x0, x1);
            return;
        }

        leaveUniform (state);
        step (state.rows, t, state.s1, state.s2, state.ringB0, state.ringB1, x0, x1, control.b0, control.b1);

        state.sameRun = control.record == state.lastRecord ? state.sameRun + 1u : 1u;
        state.lastRecord = control.record;
        if (state.sameRun >= (uint32_t) numStages)
        {
            state.uniform = true;
            state.uniformB0 = control.b0;
            state.uniformB1 = control.b1;
        }
    }

    // Steps t and t + 1 of the real cascade for samples t and t + 1, with controls controlA and controlB.
    static inline void advanceTwo (WavefrontState& state, uint32_t t, const ChainControl& controlA, const ChainControl& controlB,
                                   double xa0, double xa1, double xb0, double xb1) noexcept
    {
        if (state.uniform && controlA.record == state.lastRecord && controlB.record == state.lastRecord)
        {
            stepUniformTwo (state.rows, t, state.s1, state.s2, Lanes::set1 (state.uniformB0), Lanes::set1 (state.uniformB1),
                            xa0, xa1, xb0, xb1);
            return;
        }

        leaveUniform (state);

        // While every lane holds the same coefficients the ring and the uniform step agree, so the
        // ring serves both samples even where one step alone would have turned uniform in between.
        stepTwo (state.rows, t, state.s1, state.s2, state.ringB0, state.ringB1, xa0, xa1, xb0, xb1,
                 controlA.b0, controlA.b1, controlB.b0, controlB.b1);

        state.sameRun = controlA.record == state.lastRecord ? state.sameRun + 1u : 1u;
        state.sameRun = controlB.record == controlA.record ? state.sameRun + 1u : 1u;
        state.lastRecord = controlB.record;
        if (state.sameRun >= (uint32_t) numStages)
        {
            state.uniform = true;
            state.uniformB0 = controlB.b0;
            state.uniformB1 = controlB.b1;
        }
    }

    // Finalising sample i − 63 belongs after step i, but step i + 1 overwrites the row of step
    // i − 63. That row is needed only when the sample's upper stage count is 1 and step i only when
    // it is 64, so the sample is finalised before the pair of steps unless it needs all 64 stages.
    static VEERLINE_WAVEFRONT_INLINE bool finaliseBeforePair (const WavefrontState& state, int n) noexcept
    {
        return n >= 0 && state.control[(uint32_t) n & controlMask].upper < numStages;
    }

    static void run (WavefrontState& state, float* left, float* right, int begin, int end,
                     const ChainControl* control, bool finish) noexcept
    {
        int i = begin;
        for (; i + 1 < end; i += 2)
        {
            auto& controlA = state.control[(uint32_t) i & controlMask];
            auto& controlB = state.control[(uint32_t) (i + 1) & controlMask];
            controlA = control[i - begin];
            controlB = control[i + 1 - begin];

            const int n = i - (numStages - 1);
            const bool early = finaliseBeforePair (state, n);
            if (early)
                finalise (state, left, right, n);

            advanceTwo (state, state.base + (uint32_t) i, controlA, controlB, left[i], right[i], left[i + 1], right[i + 1]);

            if (n >= 0 && ! early)
                finalise (state, left, right, n);
            if (n + 1 >= 0)
                finalise (state, left, right, n + 1);
        }

        if (i < end)
        {
            auto& controlLast = state.control[(uint32_t) i & controlMask];
            controlLast = control[i - begin];
            advance (state, state.base + (uint32_t) i, controlLast, left[i], right[i]);

            // Sample i − 63 has passed every stage now.
            if (i >= numStages - 1)
                finalise (state, left, right, i - (numStages - 1));
        }

        if (finish)
            finishBlock (state, left, right, end);
    }

    // The block's last samples have not reached the stages their fade needs. Run the cascade on
    // from a copy of the state until they have (the lanes beyond the block work on nothing), and
    // leave the real state skewed for the next block.
    static void finishBlock (WavefrontState& state, float* left, float* right, int numSamples) noexcept
    {
        const int first = numSamples > numStages - 1 ? numSamples - (numStages - 1) : 0;
        int lastStep = numSamples - 1;

        for (int n = first; n < numSamples; ++n)
        {
            const int upper = state.control[(uint32_t) n & controlMask].upper;
            const int due = n + (upper > 0 ? upper : 1) - 1;
            lastStep = due > lastStep ? due : lastStep;
        }

        if (lastStep >= numSamples)
        {
            for (int i = 0; i < rowSize; ++i)
            {
                state.s1Copy[i] = state.s1[i];
                state.s2Copy[i] = state.s2[i];
            }
            if (! state.uniform)
                for (int i = 0; i < 2 * numStages; ++i)
                {
                    state.ringB0Copy[i] = state.ringB0[i];
                    state.ringB1Copy[i] = state.ringB1[i];
                }

            const V b0 = Lanes::set1 (state.uniformB0), b1 = Lanes::set1 (state.uniformB1);

            int i = numSamples;
            for (; i < lastStep; i += 2)
            {
                const auto t = state.base + (uint32_t) i;
                const int n = i - (numStages - 1);
                const bool early = finaliseBeforePair (state, n);
                if (early)
                    finalise (state, left, right, n);

                if (state.uniform)
                    stepUniformTwo (state.rows, t, state.s1Copy, state.s2Copy, b0, b1, 0.0, 0.0, 0.0, 0.0);
                else
                    stepTwo (state.rows, t, state.s1Copy, state.s2Copy, state.ringB0Copy, state.ringB1Copy,
                             0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);

                if (n >= 0 && ! early)
                    finalise (state, left, right, n);
                if (n + 1 >= 0)
                    finalise (state, left, right, n + 1);
            }

            if (i == lastStep)
            {
                const auto t = state.base + (uint32_t) i;
                if (state.uniform)
                    stepUniform (state.rows, t, state.s1Copy, state.s2Copy, b0, b1, 0.0, 0.0);
                else
                    step (state.rows, t, state.s1Copy, state.s2Copy, state.ringB0Copy, state.ringB1Copy, 0.0, 0.0, 0.0, 0.0);

                if (i >= numStages - 1)
                    finalise (state, left, right, i - (numStages - 1));
            }
        }

        const int remaining = lastStep - (numStages - 2);
        for (int n = remaining > first ? remaining : first; n < numSamples; ++n)
            finalise (state, left, right, n);
    }
};

} // namespace th::wavefront
