// The band of the waltz; every sample is synthesised here, from sines and seeded noise.
#pragma once

#include "xm_module.hpp"

// XM note 49 (C-4) sounds as middle C on every pitched instrument.
Instrument musette();  // two reeds tuned a little apart, so they beat
Instrument flute();    // a soft, nearly pure voice with a slow vibrato
Instrument harp();     // a plucked string whose overtones die first
Instrument bass();     // a round plucked bass
Instrument brush();    // a short hiss of brushes on a snare
