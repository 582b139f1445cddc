/*
 * Reads the KEMAR head's responses through libmysofa at 44.1 kHz for each of the layout's
 * directions, designs a mirrored filter set from them with the built-in window, and requires the
 * first four designed left-ear filters to equal row 0 of the built-in table float for float.
 */
#include "dsp/BinauralDesign.h"
#include "dsp/FilterTables.h"

#include <gtest/gtest.h>

#include <mysofa.h>

#include <vector>

namespace
{
    constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

    // The KEMAR head's responses for the layout's directions, read as tools/make_filters.cpp reads them.
    std::vector<BinauralDesign::Responses> kemarResponses ()
    {
        int length = 0, err = 0;
        // Opens the file without normalising it at 44.1 kHz; length receives the taps per
        // response.
        MYSOFA_EASY* easy = mysofa_open_no_norm (kemarPath, 44100.0f, &length, &err);
        // An empty result makes the size assertion below fail and print the path.
        if (easy == nullptr)
            return {};
        std::vector<BinauralDesign::Responses> responses;
        for (const auto& u : BinauralDesign::directions ())
        {
            BinauralDesign::Responses r{std::vector<float> (size_t (length)), std::vector<float> (size_t (length))};
            float delayL = 0, delayR = 0;
            mysofa_getfilter_float (easy, float (u[0]), float (u[1]), float (u[2]), r.left.data (), r.right.data (),
                                    &delayL, &delayR);
            responses.push_back (std::move (r));
        }
        mysofa_close (easy);
        return responses;
    }
} // namespace

TEST (BinauralDesign, KemarHeadGivesTheBuiltIn44kHzTableBitForBit)
{
    // The engine's design is the one the built-in tables were written with: same floats, not merely close ones.
    const auto responses = kemarResponses ();
    ASSERT_EQ (responses.size (), size_t (BinauralDesign::loudspeakers)) << "cannot read " << kemarPath;
    const auto designed =
        BinauralDesign::design (44100.0, responses, BinauralDesign::Ears::mirrored, BinauralDesign::builtInWindow ());
    EXPECT_TRUE (designed.mirrored ());
    EXPECT_EQ (designed.rate, 44100.0);
    for (size_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE (c);
        ASSERT_EQ (designed.left[c].size (), 512u);
        std::vector<float> table (binauralFilterTable[0][c], binauralFilterTable[0][c] + binauralTableTaps);
        std::vector<float> padded = designed.left[c];
        // The designed filters have 512 taps; resizing to binauralTableTaps with zeros lets one
        // exact vector comparison cover the table's whole row.
        padded.resize (size_t (binauralTableTaps), 0.0f);
        EXPECT_EQ (padded, table);
    }
}
