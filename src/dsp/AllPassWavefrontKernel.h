#pragma once

// The wavefront schedule written once for any lane type. Each instruction-set translation unit
// instantiates it with a lane type from its own anonymous namespace, so every instantiation stays
// local to that unit. Only plain arithmetic and the lane type's operations are used here: nothing
// that a header could emit out of line and share between units built for different instruction sets.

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
    static constexpr int W = Lanes::width;
    static constexpr int N = WavefrontState::numStages;
    static constexpr int G = N / W;                 // vectors per channel
    static constexpr int R = WavefrontState::rowSize;
    static constexpr uint32_t rowMask = (uint32_t) WavefrontState::numRows - 1u;
    static constexpr uint32_t controlMask = (uint32_t) WavefrontState::controlSize - 1u;

    static_assert (N % W == 0 && (G & (G - 1)) == 0);

    // Position of a stage's value within a channel's part of a row.
    static constexpr int offsetOf (int stage) noexcept { return (stage % G) * W + stage / G; }

    // One transposed direct form II biquad per lane, in JUCE's operation order:
    // y = b0·x + s1; s1 = b1·x − a1·y + s2; s2 = b2·x − a2·y, with b2 = 1, a1 = b1, a2 = b0.
    static VEERLINE_WAVEFRONT_INLINE V biquad (V x, V b0, V b1, V& s1, V& s2) noexcept
    {
        const V y = Lanes::add (Lanes::mul (b0, x), s1);
        s1 = Lanes::add (Lanes::sub (Lanes::mul (b1, x), Lanes::mul (b1, y)), s2);
        s2 = Lanes::sub (x, Lanes::mul (b0, y));
        return y;
    }

    static VEERLINE_WAVEFRONT_INLINE V biquad (V x, V b0, V b1, float* s1, float* s2) noexcept
    {
        V a1 = Lanes::load (s1), a2 = Lanes::load (s2);
        const V y = biquad (x, b0, b1, a1, a2);
        Lanes::store (s1, a1);
        Lanes::store (s2, a2);
        return y;
    }

    // Vector j of both channels, coefficients given.
    template <int J>
    static VEERLINE_WAVEFRONT_INLINE void pair (const float* prev, float* cur, float* s1, float* s2, V b0, V b1) noexcept
    {
        constexpr int o = J * W;
        Lanes::store (cur + o, biquad (Lanes::load (prev + o - W), b0, b1, s1 + o, s2 + o));
        Lanes::store (cur + N + o, biquad (Lanes::load (prev + N + o - W), b0, b1, s1 + N + o, s2 + N + o));
    }

    template <int J>
    static VEERLINE_WAVEFRONT_INLINE void uniformFrom (const float* prev, float* cur, float* s1, float* s2, V b0, V b1) noexcept
    {
        if constexpr (J < G)
        {
            pair<J> (prev, cur, s1, s2, b0, b1);
            uniformFrom<J + 1> (prev, cur, s1, s2, b0, b1);
        }
    }

    // The first vector of each channel takes the new input and the rotated outputs of the last one.
    static VEERLINE_WAVEFRONT_INLINE void firstPair (const float* prev, float* cur, float* s1, float* s2, V b0, V b1, float x0, float x1) noexcept
    {
        const V in0 = Lanes::shiftIn (Lanes::load (prev + (G - 1) * W), x0);
        const V in1 = Lanes::shiftIn (Lanes::load (prev + N + (G - 1) * W), x1);
        Lanes::store (cur, biquad (in0, b0, b1, s1, s2));
        Lanes::store (cur + N, biquad (in1, b0, b1, s1 + N, s2 + N));
    }

    static VEERLINE_WAVEFRONT_INLINE const float* previousRow (const float* rows, uint32_t t) noexcept { return rows + ((t - 1u) & rowMask) * (uint32_t) R; }
    static VEERLINE_WAVEFRONT_INLINE float* rowOf (float* rows, uint32_t t) noexcept { return rows + (t & rowMask) * (uint32_t) R; }

    // Step t with the same coefficients in every lane.
    static VEERLINE_WAVEFRONT_INLINE void stepUniform (float* rows, uint32_t t, float* s1, float* s2, V b0, V b1, float x0, float x1) noexcept
    {
        const float* prev = previousRow (rows, t);
        float* cur = rowOf (rows, t);
        firstPair (prev, cur, s1, s2, b0, b1, x0, x1);
        uniformFrom<1> (prev, cur, s1, s2, b0, b1);
    }

    template <int J>
    static VEERLINE_WAVEFRONT_INLINE void ringFrom (const float* prev, float* cur, float* s1, float* s2, const float* cb0, const float* cb1) noexcept
    {
        if constexpr (J < G)
        {
            pair<J> (prev, cur, s1, s2, Lanes::load (cb0 + J * W), Lanes::load (cb1 + J * W));
            ringFrom<J + 1> (prev, cur, s1, s2, cb0, cb1);
        }
    }

    // The coefficients of vector j sit at (j − t) mod G of the ring, so they move on with their
    // samples in place; only the wrap from the last vector to the first rotates lanes. The ring is
    // stored twice over, so every entry is written to both copies.
    static VEERLINE_WAVEFRONT_INLINE float* ringAt (float* ring, uint32_t t) noexcept { return ring + ((0u - t) & (uint32_t) (G - 1)) * (uint32_t) W; }

    static VEERLINE_WAVEFRONT_INLINE void putRing (float* entry, V v) noexcept
    {
        Lanes::store (entry, v);
        Lanes::store (entry + N, v);
    }

    // The first vector's coefficients at step t: the last vector's of step t − 1, one lane on, with
    // the new sample's in lane 0.
    static VEERLINE_WAVEFRONT_INLINE V rotateIn (float* entry, float c) noexcept
    {
        const V v = Lanes::shiftIn (Lanes::load (entry), c);
        putRing (entry, v);
        return v;
    }

    // Step t: stage k of each channel takes sample t − k. x0, x1 and the coefficients enter stage 0.
    static VEERLINE_WAVEFRONT_INLINE void step (float* rows, uint32_t t, float* s1, float* s2, float* cb0, float* cb1,
                             float x0, float x1, float c0, float c1) noexcept
    {
        const float* prev = previousRow (rows, t);
        float* cur = rowOf (rows, t);

        float* ring0 = ringAt (cb0, t);
        float* ring1 = ringAt (cb1, t);
        const V first0 = rotateIn (ring0, c0);
        const V first1 = rotateIn (ring1, c1);
        firstPair (prev, cur, s1, s2, first0, first1, x0, x1);
        ringFrom<1> (prev, cur, s1, s2, ring0, ring1);
    }

    // Two steps at once: vector j runs step t and then step t + 1, which takes vector j − 1's output
    // of step t straight from a register, so the state is loaded and stored once for both steps and
    // the row of step t is only written, never read back. Vector 0 of step t + 1 needs the last vector
    // of step t, so it runs after all the others. k0 and k1 carry the coefficients in the same way.
    // One channel at a time keeps everything live within 16 registers.
    template <int J, bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void twoFrom (const float* prev, float* cur, float* next, float* s1, float* s2,
                                                   const float* ring0, const float* ring1, V& carry, V& k0, V& k1) noexcept
    {
        if constexpr (J < G)
        {
            constexpr int o = J * W;
            const V n0 = Uniform ? k0 : Lanes::load (ring0 + o);
            const V n1 = Uniform ? k1 : Lanes::load (ring1 + o);
            V a1 = Lanes::load (s1 + o), a2 = Lanes::load (s2 + o);
            const V y = biquad (Lanes::load (prev + o - W), n0, n1, a1, a2);
            Lanes::store (cur + o, y);
            Lanes::store (next + o, biquad (carry, k0, k1, a1, a2));
            Lanes::store (s1 + o, a1);
            Lanes::store (s2 + o, a2);
            carry = y;
            k0 = n0;
            k1 = n1;
            twoFrom<J + 1, Uniform> (prev, cur, next, s1, s2, ring0, ring1, carry, k0, k1);
        }
    }

    // Steps t and t + 1 for one channel. The first vector of step t takes coefficients f0, f1, the
    // others those in the ring (Uniform: f0, f1 everywhere); the first vector of step t + 1 takes
    // g0, g1, which are set here.
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void channelTwo (const float* prev, float* cur, float* next, float* s1, float* s2,
                                                      const float* ring0, const float* ring1, V f0, V f1,
                                                      float xa, float xb, float cb0, float cb1, V& g0, V& g1) noexcept
    {
        V carry = biquad (Lanes::shiftIn (Lanes::load (prev + (G - 1) * W), xa), f0, f1, s1, s2);
        Lanes::store (cur, carry);
        V k0 = f0, k1 = f1;
        twoFrom<1, Uniform> (prev, cur, next, s1, s2, ring0, ring1, carry, k0, k1);

        // k0 and k1 now hold the last vector's coefficients of step t, which step t + 1 rotates into
        // its first vector along with the last vector's output.
        g0 = Uniform ? f0 : Lanes::shiftIn (k0, cb0);
        g1 = Uniform ? f1 : Lanes::shiftIn (k1, cb1);
        Lanes::store (next, biquad (Lanes::shiftIn (carry, xb), g0, g1, s1, s2));
    }

    // Steps t and t + 1 with the same coefficients in every lane; xa for step t, xb for step t + 1.
    static VEERLINE_WAVEFRONT_INLINE void stepUniformTwo (float* rows, uint32_t t, float* s1, float* s2, V b0, V b1,
                                                          float xa0, float xa1, float xb0, float xb1) noexcept
    {
        const float* prev = previousRow (rows, t);
        float* cur = rowOf (rows, t);
        float* next = rowOf (rows, t + 1u);
        V g0, g1;
        channelTwo<true> (prev, cur, next, s1, s2, nullptr, nullptr, b0, b1, xa0, xb0, 0.0f, 0.0f, g0, g1);
        channelTwo<true> (prev + N, cur + N, next + N, s1 + N, s2 + N, nullptr, nullptr, b0, b1, xa1, xb1, 0.0f, 0.0f, g0, g1);
    }

    // Steps t and t + 1 with the coefficient ring; ca enter stage 0 at step t, cb at step t + 1.
    static VEERLINE_WAVEFRONT_INLINE void stepTwo (float* rows, uint32_t t, float* s1, float* s2, float* cb0, float* cb1,
                                                   float xa0, float xa1, float xb0, float xb1,
                                                   float ca0, float ca1, float cbb0, float cbb1) noexcept
    {
        const float* prev = previousRow (rows, t);
        float* cur = rowOf (rows, t);
        float* next = rowOf (rows, t + 1u);

        float* ring0 = ringAt (cb0, t);
        float* ring1 = ringAt (cb1, t);
        const V f0 = rotateIn (ring0, ca0);
        const V f1 = rotateIn (ring1, ca1);

        // Both channels read the last vector's coefficients where step t + 1 puts its first ones, so
        // those are stored after the second channel.
        V g0, g1;
        channelTwo<false> (prev, cur, next, s1, s2, ring0, ring1, f0, f1, xa0, xb0, cbb0, cbb1, g0, g1);
        channelTwo<false> (prev + N, cur + N, next + N, s1 + N, s2 + N, ring0, ring1, f0, f1, xa1, xb1, cbb0, cbb1, g0, g1);

        putRing (ringAt (cb0, t + 1u), g0);
        putRing (ringAt (cb1, t + 1u), g1);
    }

    // Where the signal after m stages (m ≥ 1) sits in channel 0's part of a row.
    struct Offsets
    {
        constexpr Offsets() noexcept
        {
            for (int m = 1; m <= N; ++m)
                of[m] = (uint32_t) offsetOf (m - 1);
        }
        uint32_t of[N + 1] {};
    };
    static constexpr Offsets offsets {};

    static inline void finalise (const WavefrontState& st, float* left, float* right, int n) noexcept
    {
        const auto& k = st.control[(uint32_t) n & controlMask];
        const uint32_t at = st.base + (uint32_t) n;
        const auto lower = (uint32_t) k.lower, upper = (uint32_t) k.upper;

        // The signal after m stages of sample n left stage m − 1 at step n + m − 1; after 0 stages
        // it is the input, still in the buffer.
        const float* up = st.rows + ((at + upper - 1u) & rowMask) * (uint32_t) R + offsets.of[upper];
        float lower0 = left[n], lower1 = right[n];
        if (lower > 0)
        {
            const float* lo = st.rows + ((at + lower - 1u) & rowMask) * (uint32_t) R + offsets.of[lower];
            lower0 = lo[0];
            lower1 = lo[N];
        }

        left[n] = k.gain * (lower0 + (up[0] - lower0) * k.fraction);
        right[n] = k.gain * (lower1 + (up[N] - lower1) * k.fraction);
    }

    // Leaving the uniform state: the ring of per-lane coefficients was not kept, but every lane
    // holds the uniform pair.
    static VEERLINE_WAVEFRONT_INLINE void leaveUniform (WavefrontState& st) noexcept
    {
        if (! st.uniform)
            return;

        for (int i = 0; i < 2 * N; ++i)
        {
            st.b0[i] = st.uniformB0;
            st.b1[i] = st.uniformB1;
        }
        st.uniform = false;
    }

    // One step of the real cascade for a sample with control k.
    static inline void advance (WavefrontState& st, uint32_t t, const ChainControl& k, float x0, float x1) noexcept
    {
        if (st.uniform && k.record == st.lastRecord)
        {
            stepUniform (st.rows, t, st.s1, st.s2, Lanes::set1 (st.uniformB0), Lanes::set1 (st.uniformB1), x0, x1);
            return;
        }

        leaveUniform (st);
        step (st.rows, t, st.s1, st.s2, st.b0, st.b1, x0, x1, k.b0, k.b1);

        st.sameRun = k.record == st.lastRecord ? st.sameRun + 1u : 1u;
        st.lastRecord = k.record;
        if (st.sameRun >= (uint32_t) N)
        {
            st.uniform = true;
            st.uniformB0 = k.b0;
            st.uniformB1 = k.b1;
        }
    }

    // Steps t and t + 1 of the real cascade for samples with controls ka and kb.
    static inline void advanceTwo (WavefrontState& st, uint32_t t, const ChainControl& ka, const ChainControl& kb,
                                   float xa0, float xa1, float xb0, float xb1) noexcept
    {
        if (st.uniform && ka.record == st.lastRecord && kb.record == st.lastRecord)
        {
            stepUniformTwo (st.rows, t, st.s1, st.s2, Lanes::set1 (st.uniformB0), Lanes::set1 (st.uniformB1), xa0, xa1, xb0, xb1);
            return;
        }

        leaveUniform (st);

        // While every lane holds the same coefficients the ring and the uniform step agree, so the
        // ring serves both samples even where one step alone would have turned uniform in between.
        stepTwo (st.rows, t, st.s1, st.s2, st.b0, st.b1, xa0, xa1, xb0, xb1, ka.b0, ka.b1, kb.b0, kb.b1);

        st.sameRun = ka.record == st.lastRecord ? st.sameRun + 1u : 1u;
        st.sameRun = kb.record == ka.record ? st.sameRun + 1u : 1u;
        st.lastRecord = kb.record;
        if (st.sameRun >= (uint32_t) N)
        {
            st.uniform = true;
            st.uniformB0 = kb.b0;
            st.uniformB1 = kb.b1;
        }
    }

    // Finalising sample i − 63 belongs after step i, but step i + 1 overwrites the row of step
    // i − 63. That row is needed only when the sample's upper stage count is 1 and step i only when
    // it is 64, so the sample is finalised before the pair of steps unless it needs all 64 stages.
    static VEERLINE_WAVEFRONT_INLINE bool finaliseBeforePair (const WavefrontState& st, int n) noexcept
    {
        return n >= 0 && st.control[(uint32_t) n & controlMask].upper < N;
    }

    static void run (WavefrontState& st, float* left, float* right, int begin, int end,
                     const ChainControl* control, bool finish) noexcept
    {
        int i = begin;
        for (; i + 1 < end; i += 2)
        {
            auto& ka = st.control[(uint32_t) i & controlMask];
            auto& kb = st.control[(uint32_t) (i + 1) & controlMask];
            ka = control[i - begin];
            kb = control[i + 1 - begin];

            const int n = i - (N - 1);
            const bool early = finaliseBeforePair (st, n);
            if (early)
                finalise (st, left, right, n);

            advanceTwo (st, st.base + (uint32_t) i, ka, kb, left[i], right[i], left[i + 1], right[i + 1]);

            if (n >= 0 && ! early)
                finalise (st, left, right, n);
            if (n + 1 >= 0)
                finalise (st, left, right, n + 1);
        }

        if (i < end)
        {
            auto& k = st.control[(uint32_t) i & controlMask];
            k = control[i - begin];
            advance (st, st.base + (uint32_t) i, k, left[i], right[i]);

            // Sample i − 63 has passed every stage now.
            if (i >= N - 1)
                finalise (st, left, right, i - (N - 1));
        }

        if (finish)
            finishBlock (st, left, right, end);
    }

    // The block's last samples have not reached the stages their fade needs. Run the cascade on
    // from a copy of the state until they have (the lanes beyond the block work on nothing), and
    // leave the real state skewed for the next block.
    static void finishBlock (WavefrontState& st, float* left, float* right, int numSamples) noexcept
    {
        const int first = numSamples > N - 1 ? numSamples - (N - 1) : 0;
        int lastStep = numSamples - 1;

        for (int n = first; n < numSamples; ++n)
        {
            const int upper = st.control[(uint32_t) n & controlMask].upper;
            const int due = n + (upper > 0 ? upper : 1) - 1;
            lastStep = due > lastStep ? due : lastStep;
        }

        if (lastStep >= numSamples)
        {
            for (int i = 0; i < R; ++i)
            {
                st.s1Copy[i] = st.s1[i];
                st.s2Copy[i] = st.s2[i];
            }
            if (! st.uniform)
                for (int i = 0; i < 2 * N; ++i)
                {
                    st.b0Copy[i] = st.b0[i];
                    st.b1Copy[i] = st.b1[i];
                }

            const V b0 = Lanes::set1 (st.uniformB0), b1 = Lanes::set1 (st.uniformB1);

            int i = numSamples;
            for (; i < lastStep; i += 2)
            {
                const auto t = st.base + (uint32_t) i;
                const int n = i - (N - 1);
                const bool early = finaliseBeforePair (st, n);
                if (early)
                    finalise (st, left, right, n);

                if (st.uniform)
                    stepUniformTwo (st.rows, t, st.s1Copy, st.s2Copy, b0, b1, 0.0f, 0.0f, 0.0f, 0.0f);
                else
                    stepTwo (st.rows, t, st.s1Copy, st.s2Copy, st.b0Copy, st.b1Copy, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);

                if (n >= 0 && ! early)
                    finalise (st, left, right, n);
                if (n + 1 >= 0)
                    finalise (st, left, right, n + 1);
            }

            if (i == lastStep)
            {
                const auto t = st.base + (uint32_t) i;
                if (st.uniform)
                    stepUniform (st.rows, t, st.s1Copy, st.s2Copy, b0, b1, 0.0f, 0.0f);
                else
                    step (st.rows, t, st.s1Copy, st.s2Copy, st.b0Copy, st.b1Copy, 0.0f, 0.0f, 0.0f, 0.0f);

                if (i >= N - 1)
                    finalise (st, left, right, i - (N - 1));
            }
        }

        const int remaining = lastStep - (N - 2);
        for (int n = remaining > first ? remaining : first; n < numSamples; ++n)
            finalise (st, left, right, n);
    }
};

} // namespace th::wavefront
