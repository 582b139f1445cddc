/*
 * Builds MediaInfoComponent panels from VLFileInfo records for files made on disk and checks,
 * through the panel's getters, the text each row shows. The files are either empty sparse files of
 * a chosen length or minimal mono PCM WAV files whose silent data is left sparse. Other tests
 * render the panel and measure ink in the caption colour and in white to check columns, fonts,
 * transparency and the two-line cut. One clicks the panel to trigger revealFile. Others open the
 * File Info dialog through showFileInfoWindow for a file or for an AudioPlayer. Creation time is
 * checked against stat and the C library rather than against the framework.
 */
#include "app/Fonts.h"
#include "media/VLFile.h"
#include "player/AudioPlayer.h"
#include "panels/MediaInfoComponent.h"
#include "tests/panels/PanelTestSupport.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace
{
    // inkBounds looks for this colour to find caption pixels; rows of value text are found as
    // white instead.
    const juce::Colour captionColour (0xff5c7a91);
    // The ten row captions; each must exist as a label, use the bold gothic font and fit its label
    // without an ellipsis.
    const juce::StringArray captions{"FILE NAME",   "WHERE",     "CREATED",      "FILE SIZE",    "LENGTH",
                                     "SAMPLE RATE", "BIT DEPTH", "AUDIO FORMAT", "MIC POSITION", "NOTE"};

    /** A file of the given size; large ones are sparse, so they take no room. */
    juce::File fileOfSize (const juce::File& folder, const juce::String& name, std::uintmax_t size)
    {
        auto file = folder.getChildFile (name);
        // Opening with ofstream creates the file or truncates it to zero. resize_file then sets
        // the exact length without writing data, e.g. 3758096384 bytes for the 3.5 GB case.
        std::ofstream (file.getFullPathName ().toStdString (), std::ios::binary).close ();
        std::filesystem::resize_file (file.getFullPathName ().toStdString (), size);
        return file;
    }

    // Writes the low byte first, as WAV headers need: putLE(out, 16, 4) puts 0x10, 0, 0, 0.
    void putLE (std::ofstream& out, std::uint32_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.put ((char)((value >> (8 * i)) & 0xff));
    }

    /** A canonical mono PCM WAV file written byte by byte; its silent data is left sparse. */
    juce::File writeSilentWav (const juce::File& file, std::uint32_t rate, int bits, std::uint32_t frames)
    {
        // One channel, so a frame is bits / 8 bytes: 24 bits gives 3, and 8268750 frames then give
        // 24806250 data bytes.
        const auto blockAlign = (std::uint32_t) (bits / 8);
        const auto dataSize = frames * blockAlign;
        {
            // The inner scope closes the stream, so the 44 header bytes are flushed before
            // resize_file lengthens the file.
            std::ofstream out (file.getFullPathName ().toStdString (), std::ios::binary);
            out.write ("RIFF", 4);
            // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that
            // follow plus the data.
            putLE (out, 36 + dataSize, 4);
            out.write ("WAVEfmt ", 8);
            // A 16-byte fmt chunk, the size for plain PCM.
            putLE (out, 16, 4);
            putLE (out, 1, 2); // PCM
            putLE (out, 1, 2); // channels
            putLE (out, rate, 4);
            // Byte rate is rate times frame size: 44100 × 3 = 132300 in the first test.
            putLE (out, rate * blockAlign, 4);
            putLE (out, blockAlign, 2);
            putLE (out, (std::uint32_t)bits, 2);
            out.write ("data", 4);
            putLE (out, dataSize, 4);
        }
        // The file grows to the 44 header bytes plus the data size. The added bytes are zeros,
        // which is silence for the 16- and 24-bit files written here.
        std::filesystem::resize_file (file.getFullPathName ().toStdString (), 44 + dataSize);
        return file;
    }

    // Only the path is set. Every other field stays as a default-constructed VLFileInfo holds it,
    // until a test overwrites it.
    VLFileInfo infoFor (const juce::File& file)
    {
        VLFileInfo info;
        info.path = file;
        return info;
    }

    /** The ink of one colour inside an area, as a rectangle (empty when there is none). */
    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                    int tolerance = 60)
    {
        // A transparent mask as large as the whole image. Matching pixels are marked black on it,
        // so opaqueBounds returns their bounding box in image coordinates.
        juce::Image mask (juce::Image::ARGB, image.getWidth (), image.getHeight (), true);
        // Clipped so getPixelAt never reads outside the image. The value areas passed below start
        // right of the caption yet are 537 wide, so they run past the right edge.
        area = area.getIntersection (image.getBounds ());
        for (int y = area.getY (); y < area.getBottom (); ++y)
            for (int x = area.getX (); x < area.getRight (); ++x)
                if (looktest::near (image.getPixelAt (x, y), colour, tolerance))
                    mask.setPixelAt (x, y, juce::Colours::black);
        return looktest::opaqueBounds (mask);
    }
} // namespace

TEST (MediaInfoComponent, ShowsARecordingReadFromDisk)
{
    // 44.1 kHz, 24 bits, 187.5 s of one channel: 44 header bytes and 24806250 data bytes.
    paneltest::TempFolder temp;
    // 8268750 frames / 44100 = 187.5 s. The panel truncates this to 00:03:07.
    const auto wav = writeSilentWav (temp.folder.getChildFile ("Field take 3.wav"), 44100, 24, 8268750);
    VLFile recording (wav, false);
    ASSERT_TRUE (recording.hasReader ()) << recording.getReadProblem ();

    MediaInfoComponent panel;
    panel.fill (recording.info);
    EXPECT_EQ (panel.getFileNameText (), "Field take 3.wav");
    EXPECT_EQ (panel.getFolderText (), temp.folder.getFullPathName ());
    // The shown size is the whole file, header included: 44 + 24806250 bytes.
    EXPECT_EQ (panel.getFileSizeText (), "23.7 MB"); // 24806294 / 1048576 = 23.657
    EXPECT_EQ (panel.getLengthText (), "00:03:07");
    EXPECT_EQ (panel.getSampleRateText (), "44.1 kHz");
    EXPECT_EQ (panel.getBitDepthText (), "24-Bit");
    // For a plain WAV read from disk, format and mic position show Unknown and the note stays
    // empty.
    EXPECT_EQ (panel.getAudioFormatText (), "Unknown");
    EXPECT_EQ (panel.getMicPositionText (), "Unknown");
    EXPECT_EQ (panel.getNoteText (), "");
}

TEST (MediaInfoComponent, FileSizesInKilobytesMegabytesAndGigabytes)
{
    struct Case
    {
        std::uintmax_t bytes;
        const char* shown;
    };
    // One unit below a boundary rounds up to 1024.0 of the smaller unit rather than to 1.0 of the
    // next: 1048575 / 1024 = 1023.999 shows "1024.0 KB". Exactly 1024 gives "1.0 KB". One byte is
    // singular, and 1023 stays in bytes.
    const Case cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},
        {2, "2 bytes"},         {1023, "1023 bytes"},
        {1024, "1.0 KB"},       {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
        {5767168, "5.5 MB"},    {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"}, {3758096384u, "3.5 GB"},
    };
    paneltest::TempFolder temp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        MediaInfoComponent panel;
        // Each file is named after its size, so all cases share one folder without clashing.
        panel.fill (infoFor (fileOfSize (temp.folder, juce::String (c.bytes) + ".wav", c.bytes)));
        EXPECT_EQ (panel.getFileSizeText (), c.shown);
    }
}

TEST (MediaInfoComponent, LengthRateAndDepthFormats)
{
    struct Case
    {
        double seconds;
        double rate;
        int bits;
        const char* length;
        const char* rateText;
        const char* depth;
    };
    // Length is truncated, not rounded: 59.999 s shows 00:00:59. Hours neither wrap at 24 nor stop
    // at two digits (360000 s shows 100:00:00). Rates in kHz drop trailing zeros: 48000 gives
    // "48", 44100 gives "44.1", 22050 gives "22.05".
    const Case cases[] = {
        {0.0, 0.0, 0, "00:00:00", "0 kHz", "0-Bit"},
        {59.999, 48000.0, 16, "00:00:59", "48 kHz", "16-Bit"},
        {187.5, 44100.0, 24, "00:03:07", "44.1 kHz", "24-Bit"},
        {3599.9, 88200.0, 32, "00:59:59", "88.2 kHz", "32-Bit"},
        {3600.0, 96000.0, 24, "01:00:00", "96 kHz", "24-Bit"},
        {45296.0, 22050.0, 8, "12:34:56", "22.05 kHz", "8-Bit"},
        {360000.0, 192000.0, 24, "100:00:00", "192 kHz", "24-Bit"},
    };
    paneltest::TempFolder temp;
    // One real 10-byte file serves every case. Length, rate and depth are set by hand, whatever
    // its content.
    const auto file = fileOfSize (temp.folder, "a.wav", 10);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        auto info = infoFor (file);
        info.lengthSeconds = c.seconds;
        info.sampleRate = c.rate;
        // bitDepth is a juce::uint8, hence the cast; every depth here fits in it.
        info.bitDepth = (juce::uint8)c.bits;
        MediaInfoComponent panel;
        panel.fill (info);
        EXPECT_EQ (panel.getLengthText (), c.length);
        EXPECT_EQ (panel.getSampleRateText (), c.rateText);
        EXPECT_EQ (panel.getBitDepthText (), c.depth);
    }
}

TEST (MediaInfoComponent, NamesAndPathsAsWritten)
{
    struct Case
    {
        const char* path;
        FileFormat format;
        MicPosition mic;
        const char* name;
        const char* folder;
        const char* formatText;
        const char* micText;
    };
    // The folder has no trailing slash except at the root, which stays "/". A dot in a folder name
    // (b.c) is kept as written. Each enum maps to its display words, and CustomStereo has no
    // space.
    const Case cases[] = {
        {"/rec/day 1/take.wav", FileFormat::FuMa, MicPosition::Upright, "take.wav", "/rec/day 1", "FuMa", "Upright"},
        {"/take.WAV", FileFormat::AmbisonicsA, MicPosition::UpsideDown, "take.WAV", "/", "Ambisonics A", "Upside Down"},
        {"/a/b.c/d", FileFormat::AmbiX, MicPosition::EndfireInvert, "d", "/a/b.c", "AmbiX", "Endfire Invert"},
        {"/a/x_51ch.wav", FileFormat::Surround, MicPosition::Endfire, "x_51ch.wav", "/a", "Surround", "Endfire"},
        {"/a/y.wav", FileFormat::CustomStereo, MicPosition::Unknown, "y.wav", "/a", "CustomStereo", "Unknown"},
        {"/a/z.wav", FileFormat::Binaural, MicPosition::Unknown, "z.wav", "/a", "Binaural", "Unknown"},
        {"/a/s.wav", FileFormat::Stereo, MicPosition::Unknown, "s.wav", "/a", "Stereo", "Unknown"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // None of these paths exist; name and folder come from the path alone.
        auto info = infoFor (juce::File (c.path));
        info.format = c.format;
        info.micPosition = c.mic;
        MediaInfoComponent panel;
        panel.fill (info);
        EXPECT_EQ (panel.getFileNameText (), c.name);
        EXPECT_EQ (panel.getFolderText (), c.folder);
        EXPECT_EQ (panel.getAudioFormatText (), c.formatText);
        EXPECT_EQ (panel.getMicPositionText (), c.micText);
    }
}

TEST (MediaInfoComponent, CreationTimeIsTheBirthTimeInLocalTimeWithFourBlanks)
{
    paneltest::TempFolder temp;
    const auto file = fileOfSize (temp.folder, "t.wav", 100);
    const auto path = file.getFullPathName ();
    // What coreutils' stat reads through statx: the birth time (0 where the file system keeps none) and the
    // modification and inode-change times, in seconds since the epoch.
    const auto statSeconds = [&path] (const char* format)
    {
        juce::ChildProcess stat;
        // Returns -1 when stat cannot be started. born is then not positive, and the test falls
        // back to the modification time.
        if (!stat.start (juce::StringArray{"stat", "-c", format, path}))
            return (std::time_t)-1;
        return (std::time_t)stat.readAllProcessOutput ().trim ().getLargeIntValue ();
    };
    // %W is the birth time, or 0 where the file system keeps none.
    const auto born = statSeconds ("%W");

    // The inode changes a second later (a new modification time of long ago): its change time is no creation.
    const auto changeFrom = std::max (born, statSeconds ("%Y")) + 1;
    while (std::time (nullptr) < changeFrom)
        juce::Thread::sleep (10);
    juce::ChildProcess touch;
    // Backdates the modification time to a fixed moment. This also moves the inode change time to
    // now.
    ASSERT_TRUE (touch.start (juce::StringArray{"touch", "-m", "-d", "2001-02-03 04:05:06", path}));
    ASSERT_TRUE (touch.waitForProcessToFinish (10000));
    // Confirms that the change time really moved past changeFrom, so it differs from the expected
    // creation time.
    ASSERT_GE (statSeconds ("%Z"), changeFrom);

    MediaInfoComponent panel;
    panel.fill (infoFor (file));

    // Expected from the file system and the C library, not from the framework: the birth time, or the
    // modification time where there is none.
    const auto created = born > 0 ? born : statSeconds ("%Y");
    std::tm local{};
    ASSERT_NE (::localtime_r (&created, &local), nullptr);
    char expected[64]{};
    // Date and time are separated by four spaces, which the regex below also requires. strftime
    // returns 0 if the buffer is too small.
    ASSERT_GT (std::strftime (expected, sizeof (expected), "%Y/%m/%d    %H:%M:%S", &local), 0u);

    const auto shown = panel.getCreatedText ().toStdString ();
    EXPECT_EQ (shown, expected) << (born > 0 ? "birth time" : "no birth time: modification time");
    // Checks the shape of the text on its own, apart from the exact value, which depends on the
    // local time zone.
    EXPECT_TRUE (std::regex_match (shown, std::regex (R"(\d{4}/\d{2}/\d{2} {4}\d{2}:\d{2}:\d{2})"))) << shown;
}

TEST (MediaInfoComponent, CaptionsTranslatedButNamesAndValuesNot)
{
    // Only five entries. Captions without one, such as "WHERE", keep their English text.
    paneltest::ScopedTranslation japanese (juce::CharPointer_UTF8 ("language: Japanese\n"
                                                                   "\"FILE NAME\" = \"ファイル名\"\n"
                                                                   "\"AUDIO FORMAT\" = \"オーディオ形式\"\n"
                                                                   "\"FuMa\" = \"フーマ\"\n"
                                                                   "\"Upright\" = \"正立\"\n"
                                                                   "\"Unknown\" = \"不明\"\n"));
    // The file name and the note equal words that have translations. They still show as written,
    // so values are never looked up in the translation.
    auto info = infoFor (juce::File ("/a/FuMa"));
    info.format = FileFormat::FuMa;
    info.micPosition = MicPosition::Upright;
    info.note = "Unknown";
    MediaInfoComponent panel;
    panel.fill (info);

    const auto texts = paneltest::labelTexts (panel);
    EXPECT_TRUE (texts.contains (juce::CharPointer_UTF8 ("ファイル名")));
    EXPECT_TRUE (texts.contains (juce::CharPointer_UTF8 ("オーディオ形式")));
    EXPECT_TRUE (texts.contains ("WHERE")); // no entry: stays English
    EXPECT_EQ (panel.getFileNameText (), "FuMa");
    EXPECT_EQ (panel.getAudioFormatText (), "FuMa");
    EXPECT_EQ (panel.getMicPositionText (), "Upright");
    EXPECT_EQ (panel.getNoteText (), "Unknown");
}

TEST (MediaInfoComponent, RowsDrawnInTheirColoursAndPlaces)
{
    paneltest::TempFolder temp;
    auto info = infoFor (fileOfSize (temp.folder, "take.wav", 2048));
    info.sampleRate = 48000.0;
    info.bitDepth = 24;
    info.format = FileFormat::FuMa;
    info.micPosition = MicPosition::Upright;
    info.note = "Wind on the ridge";
    MediaInfoComponent panel;
    panel.setSize (537, 480);
    panel.fill (info);
    const auto image = looktest::render (panel);

    // Caption ink is right-aligned in one column from x 15 (as wide as the widest caption needs, unsqueezed), value
    // ink starts at one x right of it; each stays in its 16-pixel row.
    const int rows[] = {51, 83, 135, 169, 202, 253, 286, 320, 352, 403};
    // The first row's caption and value ink set the column end and value start that every row is
    // compared with, within 2 pixels.
    const auto firstCaption = inkBounds (image, {0, rows[0], 537, 16}, captionColour);
    // The search starts at the caption's right edge so caption ink is not counted; inkBounds clips
    // the 537 width.
    const auto firstValue = inkBounds (image, {firstCaption.getRight (), rows[0], 537, 16}, juce::Colours::white);
    for (const auto y : rows)
    {
        SCOPED_TRACE (y);
        const auto caption = inkBounds (image, {0, y, 537, 16}, captionColour);
        ASSERT_FALSE (caption.isEmpty ());
        EXPECT_NEAR (caption.getRight (), firstCaption.getRight (), 2);
        EXPECT_GE (caption.getX (), 15);

        const auto value = inkBounds (image, {caption.getRight (), y, 537, 16}, juce::Colours::white);
        ASSERT_FALSE (value.isEmpty ());
        EXPECT_NEAR (value.getX (), firstValue.getX (), 2);
        // A gap of at least 20 pixels between caption ink and value ink in every row.
        EXPECT_GE (value.getX (), caption.getRight () + 20);
    }
    // Each colour only where it belongs.
    const auto split = firstCaption.getRight () + 10;
    EXPECT_TRUE (inkBounds (image, {0, 0, split, 480}, juce::Colours::white).isEmpty ());
    EXPECT_TRUE (inkBounds (image, {split, 0, 537 - split, 480}, captionColour).isEmpty ());

    // The fixed gothic font at 14 (drawn 16 high): bold captions, plain values.
    for (const auto& caption : captions)
    {
        auto* label = paneltest::labelWithText (panel, caption);
        ASSERT_NE (label, nullptr) << caption;
        // Every caption fits its label at its own width, never cut short with an ellipsis.
        juce::GlyphArrangement drawn;
        // Lays the caption out on one line with 5-pixel margins, allowing the label's own minimum
        // horizontal scale. Rebuilding the text from the glyphs then shows whether any character
        // was dropped or replaced.
        drawn.addFittedText (label->getFont (), caption, 5.0f, 0.0f, (float)label->getWidth () - 10.0f, 16.0f,
                             juce::Justification::centredRight, 1, label->getMinimumHorizontalScale ());
        juce::String drawnText;
        for (int i = 0; i < drawn.getNumGlyphs (); ++i)
            drawnText << juce::String::charToString (drawn.getGlyph (i).getCharacter ());
        EXPECT_EQ (drawnText, caption);
        EXPECT_EQ (label->getFont (), gothicFont (14.0f, juce::Font::bold)) << caption;
    }
    auto* formatLabel = paneltest::labelWithText (panel, "FuMa");
    ASSERT_NE (formatLabel, nullptr);
    EXPECT_EQ (formatLabel->getFont (), gothicFont (14.0f, juce::Font::plain));

    // No background of its own: between the rows the panel is transparent.
    EXPECT_EQ (image.getPixelAt (300, 240).getAlpha (), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha (), 0);
}

TEST (MediaInfoComponent, LongFolderAndNoteCutToTwoLines)
{
    const juce::String longText =
        juce::String::repeatedString ("recorded at dawn on the ridge with wind from the north ", 8);
    // Twelve folder levels and eight repeats of the note line, far longer than one line of the
    // value column.
    auto info = infoFor (juce::File ("/" + juce::String::repeatedString ("deep folder name/", 12) + "take.wav"));
    info.note = longText;
    MediaInfoComponent panel;
    panel.setSize (537, 480);
    panel.fill (info);
    const auto image = looktest::render (panel);

    // Tops of the folder row and the note row, the two values allowed to wrap.
    for (const auto top : {83, 403})
    {
        SCOPED_TRACE (top);
        // The value column starts at x 144. The ink must end by 519, 375 pixels on, and the area
        // reaches 52 pixels down to catch any third line.
        const auto ink = inkBounds (image, {144, top, 393, 52}, juce::Colours::white);
        ASSERT_FALSE (ink.isEmpty ());
        EXPECT_GE (ink.getX (), 144);
        EXPECT_LE (ink.getRight (), 144 + 375);
        // Two lines of a 16-unit font: more than one line's height, nothing in a third line.
        EXPECT_GT (ink.getHeight (), 20);
        // Two 16-unit lines plus a little spacing end by top + 36; ink below would be a third
        // line.
        EXPECT_LE (ink.getBottom (), top + 36);
    }
}

TEST (MediaInfoComponent, PressOnTheFileNameRevealsTheFile)
{
    paneltest::TempFolder temp;
    const auto file = fileOfSize (temp.folder, "reveal me.wav", 64);
    MediaInfoComponent panel;
    panel.setSize (537, 480);
    panel.fill (infoFor (file));
    juce::Array<juce::File> revealed;
    panel.revealFile = [&] (const juce::File& f) { revealed.add (f); };
    paneltest::OnDesktop window (panel);

    // Elsewhere: the caption of the row, the folder text, the size value, an empty spot.
    for (const auto point : {juce::Point<int> (60, 59), juce::Point<int> (200, 90), juce::Point<int> (200, 177),
                             juce::Point<int> (300, 470)})
        paneltest::click (panel, point);
    EXPECT_TRUE (revealed.isEmpty ());

    // On the name, also at the far end of its label beyond the text.
    paneltest::click (panel, {260, 59});
    // x 515 lies past the short name's text but still on its row, so the name label's whole width
    // reacts to a press.
    paneltest::click (panel, {515, 59});
    ASSERT_EQ (revealed.size (), 2);
    // Each press passes the file itself, not its folder.
    EXPECT_EQ (revealed[0], file);
    EXPECT_EQ (revealed[1], file);
}

TEST (MediaInfoComponent, WindowOnlyForAnExistingFile)
{
    paneltest::TempFolder temp;
    // A missing file and a folder both give no window.
    EXPECT_EQ (MediaInfoComponent::showFileInfoWindow (infoFor (temp.folder.getChildFile ("gone.wav"))), nullptr);
    EXPECT_EQ (MediaInfoComponent::showFileInfoWindow (infoFor (temp.folder)), nullptr);

    // The caller owns the returned window; the unique_ptr deletes it when the test ends.
    std::unique_ptr<juce::DialogWindow> window (
        MediaInfoComponent::showFileInfoWindow (infoFor (fileOfSize (temp.folder, "here.wav", 10))));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName (), "File Info");
    EXPECT_EQ (window->getBackgroundColour (), juce::Colour (0xff202428));
    EXPECT_FALSE (window->isResizable ());
    EXPECT_FALSE (window->isUsingNativeTitleBar ());
    auto* content = dynamic_cast<MediaInfoComponent*> (window->getContentComponent ());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getBounds ().getWidth (), 537);
    EXPECT_EQ (content->getBounds ().getHeight (), 480);
    EXPECT_EQ (content->getFileNameText (), "here.wav");
}

TEST (MediaInfoComponent, WindowForThePlayersOpenFile)
{
    paneltest::TempFolder temp;
    const auto wav = writeSilentWav (temp.folder.getChildFile ("open.wav"), 48000, 16, 4800);
    AudioPlayer player;
    // With no file loaded yet there is nothing to show, so there is no window.
    EXPECT_EQ (MediaInfoComponent::showFileInfoWindow (player), nullptr);

    ASSERT_TRUE (player.loadFile (wav.getFullPathName ()));
    std::unique_ptr<juce::DialogWindow> window (MediaInfoComponent::showFileInfoWindow (player));
    ASSERT_NE (window, nullptr);
    auto* content = dynamic_cast<MediaInfoComponent*> (window->getContentComponent ());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getFileNameText (), "open.wav");
    EXPECT_EQ (content->getSampleRateText (), "48 kHz");
    EXPECT_EQ (content->getBitDepthText (), "16-Bit");
    // 4800 frames at 48000 Hz last 0.1 s, which truncates to 00:00:00.
    EXPECT_EQ (content->getLengthText (), "00:00:00");
    // The window is closed before the file is deleted below.
    window.reset ();

    // Deleted behind the player's back: the snapshot would describe nothing, so no window.
    ASSERT_TRUE (wav.deleteFile ());
    // The player still has the file loaded, yet the call returns null once the file is gone from
    // disk.
    EXPECT_EQ (MediaInfoComponent::showFileInfoWindow (player), nullptr);
}

TEST (MediaInfoComponent, Screenshot)
{
    paneltest::TempFolder temp;
    // 75 s at 48 kHz, 3 bytes per frame: 10800044 bytes with the header, so the size row shows
    // about 10.3 MB.
    const auto wav = writeSilentWav (temp.folder.getChildFile ("Q8XT_0042.wav"), 48000, 24, 48000 * 75);
    VLFile recording (wav, false);
    auto info = recording.info;
    info.format = FileFormat::FuMa;
    info.micPosition = MicPosition::Upright;
    info.note = "Dawn chorus by the river, light wind from the north; birds mostly front left.";
    MediaInfoComponent panel;
    panel.setSize (537, 480);
    panel.fill (info);
    // Only saves the rendered dialog as an image; nothing is asserted.
    paneltest::saveArtefact (paneltest::renderOnDialog (panel), "panels-media-info.png");
}
