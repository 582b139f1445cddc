#include "app/VeloraneApplication.h"

START_JUCE_APPLICATION (VeloraneApplication)
