// The file's control forwards to the signal-processing module live apart from the reading code, so that
// tools which only read recordings do not link the signal-processing module.
#include "media/VLFile.h"

#include "dsp/AmbiDsp.h"

void VLFile::setRotation (const std::array<double, 3>& angles)
{
    AmbiDsp::setRotation (angles[0], angles[1], angles[2], (int)info.sampleRate);
}

void VLFile::setCustomStereoAngles (const std::array<double, 4>& angles)
{
    AmbiDsp::setCustomStereoAngles (angles[0], angles[1], angles[2], angles[3], (int)info.sampleRate);
}
