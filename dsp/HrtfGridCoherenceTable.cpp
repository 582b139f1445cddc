// The built-in head's diffuse-field interaural coherence per grid band (HrtfGrid::diffuseCoherence, real parts):
// HrtfGrid::measure of the KEMAR measurements the built-in filters come from (MIT_KEMAR_normal_pinna.sofa at
// 44.1 kHz, as SofaFile reads them), printed by `bench_diffuse_coherence --table`.
#include "dsp/FilterTables.h"

const float hrtfGridCoherenceTable[hrtfGridTableBands] = {
    0.945486903f,   0.945486903f,    0.945486903f,    0.953592181f,    0.953592181f,    0.953592181f,
    0.953592181f,   0.908348858f,    0.908348858f,    0.908348858f,    0.816662669f,    0.816662669f,
    0.726081789f,   0.726081789f,    0.663049281f,    0.53282994f,     0.53282994f,     0.444501668f,
    0.320364088f,   0.165896371f,    0.019691363f,    -0.0789452121f,  -0.153298572f,   -0.213297009f,
    -0.211039856f,  -0.142950371f,   -0.0740758181f,  -0.0123842172f,  0.0495015904f,   0.0400306024f,
    0.00932804309f, -0.0341649838f,  -0.0396472923f,  0.000960438629f, 0.0137855504f,   -0.0118246963f,
    -0.0126848798f, -0.00994558167f, -0.0163590368f,  -0.0126859825f,  -0.00448305998f, -0.00283042388f,
    -0.028970331f,  -0.0440050736f,  -0.0189089086f,  -0.00109586318f, -0.00866685901f, 0.00695883762f,
    0.0100822877f,  0.00572145078f,  0.000191557832f, 0.00199073437f,  0.00254747039f};
