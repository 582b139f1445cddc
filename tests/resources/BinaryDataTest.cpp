// The embedded artwork: every image the program refers to exists under its identifier, decodes, and has the
// pixel size the drawing code relies on (buttons and thumbs are drawn at exactly half size, the About picture
// at its own size with the version label placed on it).

#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace
{
    // One entry per embedded picture: the name it is listed under, the generated bytes and their
    // count, and the pixel size the drawing code expects.
    struct EmbeddedImage
    {
        // Must match the name in BinaryData's named resource list, which NothingElseIsEmbedded
        // compares against.
        const char* identifier;
        // Points into the generated data, which decode reads in place.
        const char* data;
        // Length of data in bytes, handed to the stream as its size.
        int dataSize;
        // Expected decoded width. Buttons and thumbs are drawn at half size, so a 116-pixel
        // pointer appears 58 pixels wide.
        int width;
        // Expected decoded height; it also bounds the pixel scans in the transparency test.
        int height;
    };

    // Naming the symbols here makes a missing or misspelt identifier a build failure of this test.
    const EmbeddedImage catalogue[] = {
        {"AboutBox_png", BinaryData::AboutBox_png, BinaryData::AboutBox_pngSize, 800, 450},
        {"circle_png", BinaryData::circle_png, BinaryData::circle_pngSize, 64, 64},
        {"Custom_LR_L_Pointer_OFF2x_png", BinaryData::Custom_LR_L_Pointer_OFF2x_png,
         BinaryData::Custom_LR_L_Pointer_OFF2x_pngSize, 116, 116},
        {"Custom_LR_L_Pointer_ON2x_png", BinaryData::Custom_LR_L_Pointer_ON2x_png,
         BinaryData::Custom_LR_L_Pointer_ON2x_pngSize, 116, 116},
        {"Custom_LR_R_Pointer_OFF2x_png", BinaryData::Custom_LR_R_Pointer_OFF2x_png,
         BinaryData::Custom_LR_R_Pointer_OFF2x_pngSize, 116, 116},
        {"Custom_LR_R_Pointer_ON2x_png", BinaryData::Custom_LR_R_Pointer_ON2x_png,
         BinaryData::Custom_LR_R_Pointer_ON2x_pngSize, 116, 116},
        {"FileBrowser_AddBtn_DIS_png", BinaryData::FileBrowser_AddBtn_DIS_png,
         BinaryData::FileBrowser_AddBtn_DIS_pngSize, 216, 56},
        {"FileBrowser_AddBtn_HOVER_png", BinaryData::FileBrowser_AddBtn_HOVER_png,
         BinaryData::FileBrowser_AddBtn_HOVER_pngSize, 216, 56},
        {"FileBrowser_AddBtn_OFF_png", BinaryData::FileBrowser_AddBtn_OFF_png,
         BinaryData::FileBrowser_AddBtn_OFF_pngSize, 216, 56},
        {"FileBrowser_AddBtn_ON_png", BinaryData::FileBrowser_AddBtn_ON_png, BinaryData::FileBrowser_AddBtn_ON_pngSize,
         216, 56},
        {"FileBrowser_ConvertBtn_DIS_png", BinaryData::FileBrowser_ConvertBtn_DIS_png,
         BinaryData::FileBrowser_ConvertBtn_DIS_pngSize, 420, 56},
        {"FileBrowser_ConvertBtn_HOVER_png", BinaryData::FileBrowser_ConvertBtn_HOVER_png,
         BinaryData::FileBrowser_ConvertBtn_HOVER_pngSize, 420, 56},
        {"FileBrowser_ConvertBtn_OFF_png", BinaryData::FileBrowser_ConvertBtn_OFF_png,
         BinaryData::FileBrowser_ConvertBtn_OFF_pngSize, 420, 56},
        {"FileBrowser_ConvertBtn_ON_png", BinaryData::FileBrowser_ConvertBtn_ON_png,
         BinaryData::FileBrowser_ConvertBtn_ON_pngSize, 420, 56},
        {"LM0_51_DIS_png", BinaryData::LM0_51_DIS_png, BinaryData::LM0_51_DIS_pngSize, 268, 76},
        {"LM0_51_HOVER_png", BinaryData::LM0_51_HOVER_png, BinaryData::LM0_51_HOVER_pngSize, 268, 76},
        {"LM0_51_OFF_png", BinaryData::LM0_51_OFF_png, BinaryData::LM0_51_OFF_pngSize, 268, 76},
        {"LM0_51_ON_png", BinaryData::LM0_51_ON_png, BinaryData::LM0_51_ON_pngSize, 268, 76},
        {"LM0_Binaural_DIS_png", BinaryData::LM0_Binaural_DIS_png, BinaryData::LM0_Binaural_DIS_pngSize, 268, 76},
        {"LM0_Binaural_HOVER_png", BinaryData::LM0_Binaural_HOVER_png, BinaryData::LM0_Binaural_HOVER_pngSize, 268, 76},
        {"LM0_Binaural_OFF_png", BinaryData::LM0_Binaural_OFF_png, BinaryData::LM0_Binaural_OFF_pngSize, 268, 76},
        {"LM0_Binaural_ON_png", BinaryData::LM0_Binaural_ON_png, BinaryData::LM0_Binaural_ON_pngSize, 268, 76},
        {"LM0_CustomStereo_DIS_png", BinaryData::LM0_CustomStereo_DIS_png, BinaryData::LM0_CustomStereo_DIS_pngSize,
         268, 76},
        {"LM0_CustomStereo_HOVER_png", BinaryData::LM0_CustomStereo_HOVER_png,
         BinaryData::LM0_CustomStereo_HOVER_pngSize, 268, 76},
        {"LM0_CustomStereo_OFF_png", BinaryData::LM0_CustomStereo_OFF_png, BinaryData::LM0_CustomStereo_OFF_pngSize,
         268, 76},
        {"LM0_CustomStereo_ON_png", BinaryData::LM0_CustomStereo_ON_png, BinaryData::LM0_CustomStereo_ON_pngSize, 268,
         76},
        {"LM0_Out_DIS_png", BinaryData::LM0_Out_DIS_png, BinaryData::LM0_Out_DIS_pngSize, 508, 76},
        {"LM0_Out_HOVER_png", BinaryData::LM0_Out_HOVER_png, BinaryData::LM0_Out_HOVER_pngSize, 508, 76},
        {"LM0_Out_OFF_png", BinaryData::LM0_Out_OFF_png, BinaryData::LM0_Out_OFF_pngSize, 508, 76},
        {"LM0_Out_ON_png", BinaryData::LM0_Out_ON_png, BinaryData::LM0_Out_ON_pngSize, 508, 76},
        {"LM0_Stereo_DIS_png", BinaryData::LM0_Stereo_DIS_png, BinaryData::LM0_Stereo_DIS_pngSize, 268, 76},
        {"LM0_Stereo_HOVER_png", BinaryData::LM0_Stereo_HOVER_png, BinaryData::LM0_Stereo_HOVER_pngSize, 268, 76},
        {"LM0_Stereo_OFF_png", BinaryData::LM0_Stereo_OFF_png, BinaryData::LM0_Stereo_OFF_pngSize, 268, 76},
        {"LM0_Stereo_ON_png", BinaryData::LM0_Stereo_ON_png, BinaryData::LM0_Stereo_ON_pngSize, 268, 76},
        {"LMO_Trevant_Logo_png", BinaryData::LMO_Trevant_Logo_png, BinaryData::LMO_Trevant_Logo_pngSize, 232, 32},
        {"NC_5_1_png", BinaryData::NC_5_1_png, BinaryData::NC_5_1_pngSize, 417, 415},
        {"NC_Binaural_png", BinaryData::NC_Binaural_png, BinaryData::NC_Binaural_pngSize, 353, 522},
        {"NC_Stereo_png", BinaryData::NC_Stereo_png, BinaryData::NC_Stereo_pngSize, 389, 219},
        {"PlayIcon_png", BinaryData::PlayIcon_png, BinaryData::PlayIcon_pngSize, 192, 192},
        {"point_mark_png", BinaryData::point_mark_png, BinaryData::point_mark_pngSize, 64, 64},
        {"PropCheckBtn_OFF_png", BinaryData::PropCheckBtn_OFF_png, BinaryData::PropCheckBtn_OFF_pngSize, 48, 48},
        {"PropCheckBtn_ON_png", BinaryData::PropCheckBtn_ON_png, BinaryData::PropCheckBtn_ON_pngSize, 48, 48},
        {"PropRadioBtn_OFF_png", BinaryData::PropRadioBtn_OFF_png, BinaryData::PropRadioBtn_OFF_pngSize, 48, 48},
        {"PropRadioBtn_ON_png", BinaryData::PropRadioBtn_ON_png, BinaryData::PropRadioBtn_ON_pngSize, 48, 48},
        {"SBExportBtn_DIS_png", BinaryData::SBExportBtn_DIS_png, BinaryData::SBExportBtn_DIS_pngSize, 164, 64},
        {"SBExportBtn_HOVER_png", BinaryData::SBExportBtn_HOVER_png, BinaryData::SBExportBtn_HOVER_pngSize, 164, 64},
        {"SBExportBtn_OFF_png", BinaryData::SBExportBtn_OFF_png, BinaryData::SBExportBtn_OFF_pngSize, 164, 64},
        {"SBExportBtn_ON_png", BinaryData::SBExportBtn_ON_png, BinaryData::SBExportBtn_ON_pngSize, 164, 64},
        {"SBPlayBtn_OFF_png", BinaryData::SBPlayBtn_OFF_png, BinaryData::SBPlayBtn_OFF_pngSize, 96, 64},
        {"SBPlayBtn_ON_png", BinaryData::SBPlayBtn_ON_png, BinaryData::SBPlayBtn_ON_pngSize, 96, 64},
        {"SliderScale_Horizontal_png", BinaryData::SliderScale_Horizontal_png,
         BinaryData::SliderScale_Horizontal_pngSize, 448, 56},
        {"SliderScale_Roll_png", BinaryData::SliderScale_Roll_png, BinaryData::SliderScale_Roll_pngSize, 90, 42},
        {"SliderScale_Vertical_png", BinaryData::SliderScale_Vertical_png, BinaryData::SliderScale_Vertical_pngSize, 72,
         448},
        {"tex_b_png", BinaryData::tex_b_png, BinaryData::tex_b_pngSize, 64, 64},
        {"tex_f_png", BinaryData::tex_f_png, BinaryData::tex_f_pngSize, 64, 64},
        {"tex_l_png", BinaryData::tex_l_png, BinaryData::tex_l_pngSize, 64, 64},
        {"tex_r_png", BinaryData::tex_r_png, BinaryData::tex_r_pngSize, 64, 64},
        {"TPSEnergyBtn_DIS_png", BinaryData::TPSEnergyBtn_DIS_png, BinaryData::TPSEnergyBtn_DIS_pngSize, 216, 64},
        {"TPSEnergyBtn_HOVER_png", BinaryData::TPSEnergyBtn_HOVER_png, BinaryData::TPSEnergyBtn_HOVER_pngSize, 216, 64},
        {"TPSEnergyBtn_OFF_png", BinaryData::TPSEnergyBtn_OFF_png, BinaryData::TPSEnergyBtn_OFF_pngSize, 216, 64},
        {"TPSEnergyBtn_ON_png", BinaryData::TPSEnergyBtn_ON_png, BinaryData::TPSEnergyBtn_ON_pngSize, 216, 64},
        {"TPSFocusBtn_OFF_png", BinaryData::TPSFocusBtn_OFF_png, BinaryData::TPSFocusBtn_OFF_pngSize, 399, 64},
        {"TPSFocusBtn_ON_png", BinaryData::TPSFocusBtn_ON_png, BinaryData::TPSFocusBtn_ON_pngSize, 399, 64},
        {"TPSFilterBtn_OFF_png", BinaryData::TPSFilterBtn_OFF_png, BinaryData::TPSFilterBtn_OFF_pngSize, 399, 64},
        {"TPSFilterBtn_ON_png", BinaryData::TPSFilterBtn_ON_png, BinaryData::TPSFilterBtn_ON_pngSize, 399, 64},
        {"TPSThumb_CYAN_png", BinaryData::TPSThumb_CYAN_png, BinaryData::TPSThumb_CYAN_pngSize, 56, 56},
        {"TPSThumb_GREEN_png", BinaryData::TPSThumb_GREEN_png, BinaryData::TPSThumb_GREEN_pngSize, 56, 56},
        {"TPSThumb_H_CYAN_png", BinaryData::TPSThumb_H_CYAN_png, BinaryData::TPSThumb_H_CYAN_pngSize, 56, 56},
        {"TPSThumb_H_GREEN_png", BinaryData::TPSThumb_H_GREEN_png, BinaryData::TPSThumb_H_GREEN_pngSize, 56, 56},
        {"TPSThumb_H_ORNG_png", BinaryData::TPSThumb_H_ORNG_png, BinaryData::TPSThumb_H_ORNG_pngSize, 56, 56},
        {"TPSThumb_ORNG_png", BinaryData::TPSThumb_ORNG_png, BinaryData::TPSThumb_ORNG_pngSize, 56, 56},
        {"TPSThumb_R_CYAN_png", BinaryData::TPSThumb_R_CYAN_png, BinaryData::TPSThumb_R_CYAN_pngSize, 56, 56},
        {"TPSThumb_R_GREEN_png", BinaryData::TPSThumb_R_GREEN_png, BinaryData::TPSThumb_R_GREEN_pngSize, 56, 56},
        {"TPSThumb_R_ORNG_png", BinaryData::TPSThumb_R_ORNG_png, BinaryData::TPSThumb_R_ORNG_pngSize, 56, 56},
        {"TPSTrack_R_png", BinaryData::TPSTrack_R_png, BinaryData::TPSTrack_R_pngSize, 192, 285},
        {"Warning_Icon_png", BinaryData::Warning_Icon_png, BinaryData::Warning_Icon_pngSize, 198, 198},
    };

    // Decodes one entry as PNG. Bytes that are not PNG give an invalid image, which callers catch
    // with isValid.
    juce::Image decode (const EmbeddedImage& e)
    {
        // false: the stream reads the embedded bytes in place rather than keeping its own copy.
        juce::MemoryInputStream in (e.data, (size_t)e.dataSize, false);
        juce::PNGImageFormat png;
        // canUnderstand reads the header and so moves the stream on; the rewind below lets
        // decodeImage start again from the first byte.
        if (!png.canUnderstand (in))
            return {};
        in.setPosition (0);
        // The returned image is compared against the catalogue's width and height by the tests.
        return png.decodeImage (in);
    }
} // namespace

TEST (EmbeddedImages, EveryImageDecodesAtItsSize)
{
    // Each entry must decode and match its catalogue size. SCOPED_TRACE names the entry in every
    // failure.
    for (const auto& e : catalogue)
    {
        SCOPED_TRACE (e.identifier);
        const auto image = decode (e);
        // Checking validity first stops the test before the size checks would compare an empty
        // image.
        ASSERT_TRUE (image.isValid ());
        EXPECT_EQ (image.getWidth (), e.width);
        EXPECT_EQ (image.getHeight (), e.height);
    }
}

TEST (EmbeddedImages, ArtworkIsDrawnOnTransparentBackground)
{
    // Everything but the About picture is laid over panels of different colours, so its corners must not paint.
    for (const auto& e : catalogue)
    {
        // The About picture is skipped here; its opaque label area has its own test.
        if (juce::String (e.identifier) == "AboutBox_png")
            continue;
        SCOPED_TRACE (e.identifier);
        const auto image = decode (e);
        ASSERT_TRUE (image.isValid ());
        // Only an image with an alpha channel can leave the panel colour showing through.
        EXPECT_TRUE (image.hasAlphaChannel ());
        // Both the top-left and the bottom-right corner pixels must be fully transparent.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha (), 0);
        EXPECT_EQ (image.getPixelAt (e.width - 1, e.height - 1).getAlpha (), 0);
        // At least one pixel must have some alpha, so an image transparent everywhere fails. The
        // scan stops at the first such pixel.
        bool anyVisible = false;
        for (int y = 0; y < e.height && !anyVisible; ++y)
            for (int x = 0; x < e.width && !anyVisible; ++x)
                anyVisible = image.getPixelAt (x, y).getAlpha () > 0;
        EXPECT_TRUE (anyVisible) << "blank image";
    }
}

TEST (EmbeddedImages, AboutPictureIsOpaqueUnderTheVersionLabel)
{
    // The version number is written in dark grey at (400, 182, 100, 24): the picture must give it a light,
    // solid ground there.
    const auto* about =
        std::find_if (std::begin (catalogue), std::end (catalogue),
                      [] (const EmbeddedImage& e) { return juce::String (e.identifier) == "AboutBox_png"; });
    // A missing entry stops the test before the end iterator would be dereferenced.
    ASSERT_NE (about, std::end (catalogue));
    const auto image = decode (*about);
    ASSERT_TRUE (image.isValid ());
    // Samples every fourth pixel of the label box, which covers x 400..499 and y 182..205. That
    // gives x = 400, 404, ..., 496 and y = 182, 186, ..., 202: 25 by 6 = 150 points.
    for (int y = 182; y < 206; y += 4)
        for (int x = 400; x < 500; x += 4)
        {
            const auto c = image.getPixelAt (x, y);
            // Each sample must be fully opaque and brighter than 0.7, a light ground for the dark
            // grey text.
            ASSERT_EQ (c.getAlpha (), 255) << x << "," << y;
            ASSERT_GT (c.getPerceivedBrightness (), 0.7f) << x << "," << y;
        }
}

TEST (EmbeddedImages, NothingElseIsEmbedded)
{
    // A set drops duplicates, so equal sizes prove that each identifier is listed only once.
    std::set<juce::String> expected;
    for (const auto& e : catalogue)
        expected.insert (e.identifier);
    ASSERT_EQ (expected.size (), std::size (catalogue));

    std::set<juce::String> embedded;
    // The name list generated with the data. Any picture embedded but left out of the catalogue
    // makes the sets differ.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::namedResourceList[i]);
    // Comparing whole sets reports any name on either side that the other lacks.
    EXPECT_EQ (embedded, expected);
}
