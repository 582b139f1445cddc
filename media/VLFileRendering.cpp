// The media file's offline renders and the metadata of produced files, on the process-wide
// signal-processing state that playback uses.

#include "media/VLFile.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/LiveOutputSuspension.h"
#include "media/MetadataWriter.h"
#include "media/OfflineRenderer.h"

juce::Result VLFile::exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn,
                                    SampleRange& range, const std::function<void (double)>& progress)
{
    const bool decodedMode = mode == Binaural || mode == Stereo || mode == Surround || mode == CustomStereo;
    if (!decodedMode)
        return juce::Result::fail (juce::translate ("exports are decoded to Binaural, Stereo, 5.1 or custom stereo"));
    if (range.end == range.start)
        return juce::Result::fail (juce::translate ("the range to export is empty")); // live output stays on

    const LiveOutputSuspension suspension;
    return OfflineRenderer (*this, AmbiDsp::shared ()).exportDecoded (dest, mode, correctionFilterOn, range, progress);
}

bool VLFile::convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn)
{
    if (OfflineRenderer::conversionRefusal (info.format, target, info.micPosition, info.n3d).isNotEmpty ())
        return false;

    const LiveOutputSuspension suspension;
    return OfflineRenderer (*this, AmbiDsp::shared ()).convertTo (dest, target, correctionFilterOn).wasOk ();
}

juce::StringPairArray VLFile::makeOutputMetadata (FileFormat target, SampleRange range, bool correctionFilterOn) const
{
    // A recording that already carries the correction passes it on, whether or not the filter ran again.
    return MetadataWriter::make (getMetadata (), info.isFromRecorder (), cuePoints, readIXMLText (), target,
                                 range.start, range.end, correctionFilterOn || info.correctionFilterApplied,
                                 info.micPosition, info.assumed, info.formatOrigin != FormatOrigin::recorderMetadata);
}
