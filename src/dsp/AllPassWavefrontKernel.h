#pragma once

// The wavefront schedule written once for any lane type. Each instruction-set translation unit
// instantiates it with a lane type from its own anonymous namespace, so every instantiation stays
// local to that unit. Lanes hold doubles; the audio blocks stay float. Only plain arithmetic and the
// lane type's operations are used here: nothing that a header could emit out of line and share
// between units built for different instruction sets.
//
// Each stage is a second-order all-pass in direct form I, y = a2 (x − y2) + a1 (x1 − y1) + x2 with
// a1 = b1 and a2 = b0 of the record: two multiplications and four additions, and no state of its own,
// because its history (x1, x2, y1, y2) is the earlier outputs of itself and of the stage before it.
//
// Where everything sits. A row holds every stage output of one step, channel 0's part and then channel
// 1's. A channel's part starts with a lead vector and then holds vectorsPerChannel (G) vectors of
// `width` (W) lanes, where lane l of vector j holds stage j + G·l (offsetOf). With W = 4, G = 16:
//
//                lane 0     lane 1     lane 2     lane 3
//   lead         input      stage 15   stage 31   stage 47    <- what vector 0 takes at the next step
//   vector 0     stage 0    stage 16   stage 32   stage 48
//   vector 1     stage 1    stage 17   stage 33   stage 49
//   ...
//   vector 15    stage 15   stage 31   stage 47   stage 63
//
// At step t stage k works on sample t − k, so each stage takes the output of the stage before it from
// the row before: vector j reads vector j − 1 of rows t − 1, t − 2 and t − 3 (its x, x1, x2) and itself
// in rows t − 1 and t − 2 (y1, y2). Vector 0 reads the lead vector, which step t writes into row t − 1:
// the last vector of row t − 1 moved one lane up (stage 15 feeds 16, 31 feeds 32, 47 feeds 48) with
// the new sample in lane 0. Sample n leaves stage m − 1 at step n + m − 1, so its output after m stages
// is read from that row (finalise). The rows form a ring of 128 steps: a sample needs steps n … n + 63,
// and finishing a block runs up to 63 steps ahead without touching the three rows the next block reads.
// The coefficients travel with their samples in a ring of G vectors per coefficient (ringB0, ringB1;
// see ringAt).

#include "dsp/AllPassWavefront.h"

// A step must compile into one straight run of vector code; a call per section costs several times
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
    static constexpr int channel1 = WavefrontState::channelSize; // where channel 1's part of a row starts
    static constexpr int lead = WavefrontState::leadSize;        // where vector 0 starts in a channel's part
    static constexpr uint32_t rowMask = (uint32_t) WavefrontState::numRows - 1u;
    static constexpr uint32_t controlMask = (uint32_t) WavefrontState::controlSize - 1u;

    static_assert (numStages % width == 0 && (vectorsPerChannel & (vectorsPerChannel - 1)) == 0);
    static_assert (width <= lead && WavefrontState::numRows >= 2 * numStages);

    // Where vector j (−1 for the lead vector) starts within a channel's part of a row.
    static constexpr int at (int vector) noexcept { return lead + vector * width; }

    // Position of a stage's value within a channel's part of a row.
    static constexpr int offsetOf (int stage) noexcept { return lead + (stage % vectorsPerChannel) * width + stage / vectorsPerChannel; }

    // One all-pass section per lane: ((a2 (x − y2)) + (a1 (x1 − y1))) + x2, in this order everywhere.
    template <typename L = Lanes>
    static VEERLINE_WAVEFRONT_INLINE typename L::V section (typename L::V x, typename L::V x1, typename L::V x2, typename L::V y1,
                                                            typename L::V y2, typename L::V b0, typename L::V b1) noexcept
    {
        return L::addLast (L::add (L::mul (b0, L::sub (x, y2)), L::mul (b1, L::sub (x1, y1))), x2);
    }

    static VEERLINE_WAVEFRONT_INLINE double* rowOf (double* rows, uint32_t t) noexcept { return rows + (t & rowMask) * (uint32_t) WavefrontState::rowSize; }

    template <int Vector, typename F>
    static VEERLINE_WAVEFRONT_INLINE void forVectors (F&& f) noexcept
    {
        if constexpr (Vector < vectorsPerChannel)
        {
            f (Vector);
            forVectors<Vector + 1> (f);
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

    // What step t's vectors take: the ring at step t, with newB0/B1 rotated into the first vector (or,
    // Uniform, uniformB0/B1 everywhere).
    struct Entry
    {
        const double* ring0 = nullptr;
        const double* ring1 = nullptr;
        V first0, first1;
    };

    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE Entry enter (uint32_t t, double* ringB0, double* ringB1, V uniformB0, V uniformB1,
                                                  double newB0, double newB1) noexcept
    {
        if constexpr (Uniform)
            return { nullptr, nullptr, uniformB0, uniformB1 };
        else
            return { ringAt (ringB0, t), ringAt (ringB1, t), rotateIn (ringAt (ringB0, t), newB0), rotateIn (ringAt (ringB1, t), newB1) };
    }

    // Step t for one channel: cur is row t, p1 to p3 rows t − 1 to t − 3 (this channel's parts). The
    // first vector takes firstB0/B1, the others the ring's entries (Uniform: firstB0/B1 everywhere).
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void channelStep (double* cur, double* p1, const double* p2, const double* p3,
                                                       const double* ring0, const double* ring1, V firstB0, V firstB1, double x) noexcept
    {
        const V in = Lanes::shiftIn (Lanes::load (p1 + at (vectorsPerChannel - 1)), x);
        Lanes::store (p1 + at (-1), in);
        Lanes::store (cur + at (0), section (in, Lanes::load (p2 + at (-1)), Lanes::load (p3 + at (-1)), Lanes::load (p1 + at (0)), Lanes::load (p2 + at (0)), firstB0, firstB1));
        forVectors<1> ([&] (int j) {
            const V b0 = Uniform ? firstB0 : Lanes::load (ring0 + j * width);
            const V b1 = Uniform ? firstB1 : Lanes::load (ring1 + j * width);
            Lanes::store (cur + at (j), section (Lanes::load (p1 + at (j - 1)), Lanes::load (p2 + at (j - 1)), Lanes::load (p3 + at (j - 1)), Lanes::load (p1 + at (j)), Lanes::load (p2 + at (j)), b0, b1));
        });
    }

    // Step t: stage k of each channel takes sample t − k. x0, x1 and the coefficients enter stage 0.
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void step (double* rows, uint32_t t, double* ringB0, double* ringB1, V uniformB0, V uniformB1,
                                                double x0, double x1, double newB0, double newB1) noexcept
    {
        double* cur = rowOf (rows, t);
        double* p1 = rowOf (rows, t - 1u);
        const double* p2 = rowOf (rows, t - 2u);
        const double* p3 = rowOf (rows, t - 3u);

        const auto entry = enter<Uniform> (t, ringB0, ringB1, uniformB0, uniformB1, newB0, newB1);
        channelStep<Uniform> (cur, p1, p2, p3, entry.ring0, entry.ring1, entry.first0, entry.first1, x0);
        channelStep<Uniform> (cur + channel1, p1 + channel1, p2 + channel1, p3 + channel1, entry.ring0, entry.ring1,
                              entry.first0, entry.first1, x1);
    }

    // Steps t and t + 1 for one channel: vector j runs step t and then step t + 1, which takes vector
    // j − 1's output of step t and its history straight from registers, so each row value is loaded
    // once for both steps. Vector 0 of step t + 1 needs the last vector of step t, so it runs after all
    // the others. carryB0 and carryB1 hand the coefficients on likewise; nextFirstB0/B1 are set to the
    // first vector's coefficients of step t + 1.
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void channelTwo (double* rowA, double* rowB, double* p1, const double* p2, const double* p3,
                                                      const double* ring0, const double* ring1, V firstB0, V firstB1,
                                                      double xa, double xb, double nextB0, double nextB1,
                                                      V& nextFirstB0, V& nextFirstB1) noexcept
    {
        // Vector 0, step t.
        const V in = Lanes::shiftIn (Lanes::load (p1 + at (vectorsPerChannel - 1)), xa);
        Lanes::store (p1 + at (-1), in);
        V x1 = Lanes::load (p1 + at (0)), x2 = Lanes::load (p2 + at (0)), x3 = Lanes::load (p3 + at (0));
        V carry = section (in, Lanes::load (p2 + at (-1)), Lanes::load (p3 + at (-1)), x1, x2, firstB0, firstB1);
        Lanes::store (rowA + at (0), carry);

        // Vectors 1 … G − 1, both steps. x1 to x3 hold vector j − 1 of rows t − 1 to t − 3.
        V carryB0 = firstB0, carryB1 = firstB1;
        forVectors<1> ([&] (int j) {
            const V ownB0 = Uniform ? carryB0 : Lanes::load (ring0 + j * width);
            const V ownB1 = Uniform ? carryB1 : Lanes::load (ring1 + j * width);
            const V y1 = Lanes::load (p1 + at (j)), y2 = Lanes::load (p2 + at (j));
            const V a = section (x1, x2, x3, y1, y2, ownB0, ownB1);
            Lanes::store (rowA + at (j), a);
            Lanes::store (rowB + at (j), section (carry, x1, x2, a, y1, carryB0, carryB1));
            x3 = Lanes::load (p3 + at (j));
            x2 = y2;
            x1 = y1;
            carry = a;
            carryB0 = ownB0;
            carryB1 = ownB1;
        });

        // Vector 0, step t + 1: the last vector's output of step t one lane on, with xb, and the
        // coefficients likewise.
        nextFirstB0 = Uniform ? firstB0 : Lanes::shiftIn (carryB0, nextB0);
        nextFirstB1 = Uniform ? firstB1 : Lanes::shiftIn (carryB1, nextB1);
        const V inB = Lanes::shiftIn (carry, xb);
        Lanes::store (rowA + at (-1), inB);
        Lanes::store (rowB + at (0), section (inB, in, Lanes::load (p2 + at (-1)), Lanes::load (rowA + at (0)), Lanes::load (p1 + at (0)), nextFirstB0, nextFirstB1));
    }

    // Steps t and t + 1; xa for step t, xb for step t + 1; newB0/B1 enter stage 0 at step t,
    // nextB0/B1 at step t + 1 (Uniform: uniformB0/B1 everywhere).
    template <bool Uniform>
    static VEERLINE_WAVEFRONT_INLINE void stepTwo (double* rows, uint32_t t, double* ringB0, double* ringB1, V uniformB0, V uniformB1,
                                                   double xa0, double xa1, double xb0, double xb1,
                                                   double newB0, double newB1, double nextB0, double nextB1) noexcept
    {
        double* rowA = rowOf (rows, t);
        double* rowB = rowOf (rows, t + 1u);
        double* p1 = rowOf (rows, t - 1u);
        const double* p2 = rowOf (rows, t - 2u);
        const double* p3 = rowOf (rows, t - 3u);

        const auto entry = enter<Uniform> (t, ringB0, ringB1, uniformB0, uniformB1, newB0, newB1);

        // Both channels read the last vector's coefficients where step t + 1 puts its first ones, so
        // those are stored after the second channel.
        V nextFirst0, nextFirst1;
        channelTwo<Uniform> (rowA, rowB, p1, p2, p3, entry.ring0, entry.ring1, entry.first0, entry.first1, xa0, xb0, nextB0, nextB1,
                             nextFirst0, nextFirst1);
        channelTwo<Uniform> (rowA + channel1, rowB + channel1, p1 + channel1, p2 + channel1, p3 + channel1, entry.ring0, entry.ring1,
                             entry.first0, entry.first1, xa1, xb1, nextB0, nextB1, nextFirst0, nextFirst1);

        if constexpr (! Uniform)
        {
            putRing (ringAt (ringB0, t + 1u), nextFirst0);
            putRing (ringAt (ringB1, t + 1u), nextFirst1);
        }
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
        const uint32_t sample = state.base + (uint32_t) n;
        const auto lower = (uint32_t) control.lower, upper = (uint32_t) control.upper;

        // The signal after m stages of sample n left stage m − 1 at step n + m − 1; after 0 stages
        // it is the input, still in the buffer. The fade and the gain work on the double values, and
        // the result is rounded to float once.
        const double* upperOut = state.rows + ((sample + upper - 1u) & rowMask) * (uint32_t) WavefrontState::rowSize + offsets.of[upper];
        double lower0 = left[n], lower1 = right[n];
        if (lower > 0)
        {
            const double* lowerOut = state.rows + ((sample + lower - 1u) & rowMask) * (uint32_t) WavefrontState::rowSize + offsets.of[lower];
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
            step<true> (state.rows, t, nullptr, nullptr, Lanes::set1 (state.uniformB0), Lanes::set1 (state.uniformB1), x0, x1, 0.0, 0.0);
            return;
        }

        leaveUniform (state);
        const V none = Lanes::set1 (0.0);
        step<false> (state.rows, t, state.ringB0, state.ringB1, none, none, x0, x1, control.b0, control.b1);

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
            stepTwo<true> (state.rows, t, nullptr, nullptr, Lanes::set1 (state.uniformB0), Lanes::set1 (state.uniformB1),
                           xa0, xa1, xb0, xb1, 0.0, 0.0, 0.0, 0.0);
            return;
        }

        leaveUniform (state);

        // While every lane holds the same coefficients the ring and the uniform step agree, so the
        // ring serves both samples even where one step alone would have turned uniform in between.
        const V none = Lanes::set1 (0.0);
        stepTwo<false> (state.rows, t, state.ringB0, state.ringB1, none, none, xa0, xa1, xb0, xb1,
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

    // Steps i … i + numSteps − 1 of the block with the uniform coefficients in every lane, one whole step
    // of both channels after the other, the last row held in registers (lanes with room for it only),
    // each followed by the sample it completes. The vectors of a step do not wait on each other, so both
    // channels' sections overlap. Without input the steps run past the block's end with nothing entering.
    template <bool HasInput>
    static VEERLINE_WAVEFRONT_INLINE void uniformSteps (WavefrontState& state, float* left, float* right, int i, int numSteps) noexcept
    {
        const V b0 = Lanes::set1 (state.uniformB0), b1 = Lanes::set1 (state.uniformB1);
        double* rows = state.rows;
        uint32_t t = state.base + (uint32_t) i;
        // Past the block's end there are no samples to point at.
        const float* x0 = HasInput ? left + i : nullptr;
        const float* x1 = HasInput ? right + i : nullptr;
        V last[2][vectorsPerChannel];
        for (int c = 0; c < 2; ++c)
            forVectors<0> ([&] (int j) { last[c][j] = Lanes::load (rowOf (rows, t - 1u) + c * channel1 + at (j)); });

        for (int s = 0; s < numSteps; ++s, ++t)
        {
            double* cur = rowOf (rows, t);
            double* p1 = rowOf (rows, t - 1u);
            const double* p2 = rowOf (rows, t - 2u);
            const double* p3 = rowOf (rows, t - 3u);

            V out[2][vectorsPerChannel];
            for (int c = 0; c < 2; ++c)
            {
                const int o = c * channel1;
                const double x = HasInput ? (double) (c == 0 ? x0 : x1)[s] : 0.0;
                const V in = Lanes::shiftIn (last[c][vectorsPerChannel - 1], x);
                Lanes::store (p1 + o + at (-1), in);
                out[c][0] = section (in, Lanes::load (p2 + o + at (-1)), Lanes::load (p3 + o + at (-1)), last[c][0], Lanes::load (p2 + o + at (0)), b0, b1);
            }

            forVectors<1> ([&] (int j) {
                for (int c = 0; c < 2; ++c)
                {
                    const int o = c * channel1;
                    out[c][j] = section (last[c][j - 1], Lanes::load (p2 + o + at (j - 1)), Lanes::load (p3 + o + at (j - 1)), last[c][j],
                                         Lanes::load (p2 + o + at (j)), b0, b1);
                }
            });

            for (int c = 0; c < 2; ++c)
                forVectors<0> ([&] (int j) {
                    Lanes::store (cur + c * channel1 + at (j), out[c][j]);
                    last[c][j] = out[c][j];
                });

            // The sample this step completes, beside the next step's arithmetic.
            if (i + s >= numStages - 1)
                finalise (state, left, right, i + s - (numStages - 1));
        }
    }

    // Samples i … i + count − 1's controls into the ring, in at most two runs.
    static VEERLINE_WAVEFRONT_INLINE void keepControls (WavefrontState& state, const ChainControl* control, int i, int count) noexcept
    {
        const auto at0 = (uint32_t) i & controlMask;
        const int first = count < (int) (controlMask + 1u - at0) ? count : (int) (controlMask + 1u - at0);
        for (int k = 0; k < first; ++k)
            state.control[at0 + (uint32_t) k] = control[k];
        for (int k = first; k < count; ++k)
            state.control[k - first] = control[k];
    }

    // Steps t … t + numSteps − 1 of a block's finish once every stage in the lower half of the lanes
    // works on nothing: they run on the upper half of each vector only (lanes with a half-width type
    // only). The lower lanes of the rows and lead vectors written here keep what they held; no step or
    // sample reads them before the next block writes them.
    template <typename Half>
    static VEERLINE_WAVEFRONT_INLINE void upperHalfSteps (double* rows, uint32_t t, int numSteps, double b0, double b1) noexcept
    {
        using H = typename Half::V;
        constexpr int half = width / 2;
        static_assert (Half::width == half);
        const H c0 = Half::set1 (b0), c1 = Half::set1 (b1);

        for (int s = 0; s < numSteps; ++s, ++t)
        {
            double* cur = rowOf (rows, t) + half;
            double* p1 = rowOf (rows, t - 1u) + half;
            const double* p2 = rowOf (rows, t - 2u) + half;
            const double* p3 = rowOf (rows, t - 3u) + half;

            for (int c = 0; c < 2; ++c)
            {
                const int o = c * channel1;
                // Lanes half … width − 1 of the lead vector: lanes half − 1 … width − 2 of the last.
                const H in = Half::loadUnaligned (p1 + o + at (vectorsPerChannel - 1) - 1);
                Half::store (p1 + o + at (-1), in);
                H previous = section<Half> (in, Half::load (p2 + o + at (-1)), Half::load (p3 + o + at (-1)), Half::load (p1 + o + at (0)),
                                            Half::load (p2 + o + at (0)), c0, c1);
                Half::store (cur + o + at (0), previous);
                forVectors<1> ([&] (int j) {
                    Half::store (cur + o + at (j), section<Half> (Half::load (p1 + o + at (j - 1)), Half::load (p2 + o + at (j - 1)), Half::load (p3 + o + at (j - 1)), Half::load (p1 + o + at (j)), Half::load (p2 + o + at (j)), c0, c1));
                });
            }
        }
    }

    // Uniform stretches are taken up to this many steps at a time: their controls then never overwrite, in
    // the ring of 128, those of the 63 samples before them that are still to be finished.
    static constexpr int maxStretch = WavefrontState::controlSize - numStages;

    static void run (WavefrontState& state, float* left, float* right, int begin, int end,
                     const ChainControl* control, bool finish) noexcept
    {
        // Sample i − 63 has passed every stage once step i has run. The ring keeps 128 steps, so a pair
        // of steps never overwrites a row that a sample still to be finalised reads.
        int i = begin;
        while (i < end)
        {
            if constexpr (Lanes::holdsRowInRegisters)
                if (state.uniform)
                {
                    const int limit = end - i < maxStretch ? end - i : maxStretch;
                    int stretch = 0;
                    while (stretch < limit && control[i + stretch - begin].record == state.lastRecord)
                        ++stretch;
                    keepControls (state, control + (i - begin), i, stretch);

                    if (stretch > 0)
                    {
                        uniformSteps<true> (state, left, right, i, stretch);
                        i += stretch;
                        continue;
                    }
                }

            if (i + 1 < end)
            {
                auto& controlA = state.control[(uint32_t) i & controlMask];
                auto& controlB = state.control[(uint32_t) (i + 1) & controlMask];
                controlA = control[i - begin];
                controlB = control[i + 1 - begin];

                advanceTwo (state, state.base + (uint32_t) i, controlA, controlB, left[i], right[i], left[i + 1], right[i + 1]);

                const int n = i - (numStages - 1);
                if (n >= 0)
                    finalise (state, left, right, n);
                if (n + 1 >= 0)
                    finalise (state, left, right, n + 1);
                i += 2;
            }
            else
            {
                auto& controlLast = state.control[(uint32_t) i & controlMask];
                controlLast = control[i - begin];
                advance (state, state.base + (uint32_t) i, controlLast, left[i], right[i]);

                if (i >= numStages - 1)
                    finalise (state, left, right, i - (numStages - 1));
                ++i;
            }
        }

        if (finish)
        {
            finishBlock (state, left, right, end);
            clearIfNotFinite (state, state.base + (uint32_t) end - 1u);
        }
    }

    // A stage's memory is its own and the stage before it's last outputs, which a non-finite value
    // never leaves again, so looking at the last three rows once per block finds every one that
    // entered. They are then cleared, as the stages are at the end of the block: the values in flight
    // between stages become zeros, which keep zeroed stages at exactly +0.
    static void clearIfNotFinite (WavefrontState& state, uint32_t lastStep) noexcept
    {
        constexpr int rowSize = WavefrontState::rowSize;
        static_assert (rowSize % (2 * width) == 0);
        const V zero = Lanes::set1 (0.0);
        V probe[2] = { zero, zero };
        for (uint32_t back = 0; back < 3; ++back)
        {
            const double* row = rowOf (state.rows, lastStep - back);
            for (int i = 0; i < rowSize; i += 2 * width)
                for (int k = 0; k < 2; ++k)
                    probe[k] = Lanes::add (probe[k], Lanes::mul (Lanes::load (row + i + k * width), zero));
        }

        alignas (64) double lanes[width];
        Lanes::store (lanes, Lanes::add (probe[0], probe[1]));
        double sum = 0.0;
        for (int l = 0; l < width; ++l)
            sum += lanes[l];

        // Finite values leave a sum of zeros; any non-finite one leaves NaN, which fails both tests.
        if (! (sum <= 0.0 && sum >= 0.0))
            for (uint32_t back = 0; back < 3; ++back)
            {
                double* row = rowOf (state.rows, lastStep - back);
                for (int i = 0; i < rowSize; i += width)
                    Lanes::store (row + i, zero);
            }
    }

    // The block's last samples have not reached the stages their fade needs. Run the cascade on
    // until they have (the lanes beyond the block work on nothing): the rows it writes lie ahead of
    // the block, where the next block writes its own, and the coefficient ring runs on a copy, so the
    // real cascade is left skewed for the next block.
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
            if (! state.uniform)
                for (int i = 0; i < 2 * numStages; ++i)
                {
                    state.ringB0Copy[i] = state.ringB0[i];
                    state.ringB1Copy[i] = state.ringB1[i];
                }

            const V b0 = Lanes::set1 (state.uniformB0), b1 = Lanes::set1 (state.uniformB1);

            int i = numSamples;
            if constexpr (Lanes::holdsRowInRegisters)
                if (state.uniform)
                {
                    // Step numSamples − 1 + s leaves stages below s working on nothing, so from step
                    // numSamples − 1 + numStages / 2 on the upper half of the lanes holds all that is
                    // still needed.
                    const int halfFrom = numSamples - 1 + numStages / 2;
                    const int fullEnd = lastStep + 1 < halfFrom ? lastStep + 1 : halfFrom;
                    while (i < fullEnd)
                    {
                        const int stretch = fullEnd - i < maxStretch ? fullEnd - i : maxStretch;
                        uniformSteps<false> (state, left, right, i, stretch);
                        i += stretch;
                    }

                    if (i <= lastStep)
                    {
                        upperHalfSteps<typename Lanes::Half> (state.rows, state.base + (uint32_t) i, lastStep + 1 - i, state.uniformB0, state.uniformB1);
                        const int firstDone = i - (numStages - 1);
                        for (int n = firstDone > 0 ? firstDone : 0; n <= lastStep - (numStages - 1); ++n)
                            finalise (state, left, right, n);
                        i = lastStep + 1;
                    }
                }

            for (; i < lastStep; i += 2)
            {
                const auto t = state.base + (uint32_t) i;
                if (state.uniform)
                    stepTwo<true> (state.rows, t, nullptr, nullptr, b0, b1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
                else
                    stepTwo<false> (state.rows, t, state.ringB0Copy, state.ringB1Copy, b0, b1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);

                const int n = i - (numStages - 1);
                if (n >= 0)
                    finalise (state, left, right, n);
                if (n + 1 >= 0)
                    finalise (state, left, right, n + 1);
            }

            if (i == lastStep)
            {
                const auto t = state.base + (uint32_t) i;
                if (state.uniform)
                    step<true> (state.rows, t, nullptr, nullptr, b0, b1, 0.0, 0.0, 0.0, 0.0);
                else
                    step<false> (state.rows, t, state.ringB0Copy, state.ringB1Copy, b0, b1, 0.0, 0.0, 0.0, 0.0);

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
