// The media file's offline renders and the metadata of produced files, on the process-wide
// signal-processing state that playback uses.

#include "media/VLFile.h"

#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "media/LiveOutputSuspension.h"
#include "media/MetadataWriter.h"
#include "media/OfflineRenderer.h"

bool VLFile::exportDecoded (const juce::File& dest, FileFormat mode, bool correctionFilterOn, SampleRange& range,
                            const std::function<void (double)>& progress)
{
    const bool decodedMode = mode == Binaural || mode == Stereo || mode == Surround || mode == CustomStereo;
    if (!decodedMode || range.end == range.start)
        return false; // nothing touched, live output stays on

    const LiveOutputSuspension suspension;
    return OfflineRenderer (*this, AmbiDsp::shared ())
        .exportDecoded (dest, mode, correctionFilterOn, range, progress)
        .wasOk ();
}

bool VLFile::convertTo (const juce::File& dest, FileFormat target, bool correctionFilterOn)
{
    if (OfflineRenderer::conversionRefusal (info.format, target, info.micPosition).isNotEmpty ())
        return false;

    const LiveOutputSuspension suspension;
    return OfflineRenderer (*this, AmbiDsp::shared ()).convertTo (dest, target, correctionFilterOn).wasOk ();
}

juce::StringPairArray VLFile::makeOutputMetadata (FileFormat target, SampleRange range, bool correctionFilterOn) const
{
    // A recording that already carries the correction passes it on, whether or not the filter ran again.
    return MetadataWriter::make (getMetadata (), info.isFromRecorder (), cuePoints, readIXMLText (), target,
                                 range.start, range.end, correctionFilterOn || info.correctionFilterApplied,
                                 info.micPosition);
}
