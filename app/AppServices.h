#pragma once

#include "dsp/BinauralRendering.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The process-wide settings store. Created during static initialisation, without storage options until the
    application sets them; deleted by the application's shutdown. Message thread only. */
juce::ApplicationProperties* getAppProperties ();

/** Hands ownership of the process-wide store to the caller (the application object). */
std::unique_ptr<juce::ApplicationProperties> adoptAppProperties ();

/** Called after the adopted store was deleted: the accessor no longer answers the deleted object. */
void forgetAppProperties ();

/** The command manager, created on the first call. */
juce::ApplicationCommandManager* getCommandManager ();

/** Deletes the command manager; the next getCommandManager() makes a new one. */
void deleteCommandManager ();

/** The storage options of the settings file: "Trevant Velorane.settings" in the folder "Trevant Velorane" of the
    user's application-data folder ($XDG_CONFIG_HOME, by default ~/.config, on Linux). Read when called. */
juce::PropertiesFile::Options makeSettingsOptions ();

/** First-start defaults: stores the default library folder when "libraryPath" is missing, and settles
    "language" (a missing value or the placeholder becomes the installer's language). Returns the language. */
juce::String settleStartupSettings (juce::PropertySet& settings);

/** The binaural rendering stored under "binauralRendering": a value BinauralRenderingNames reads, anything else
    (or a missing key) standard. */
BinauralRendering storedBinauralRendering (const juce::PropertySet& settings);

/** Whether the start-up version check runs: "notifyNewApp", a missing key counting as true. */
bool isVersionCheckEnabled (const juce::PropertySet& settings);

/** The default library folder: the user's Documents folder (as JUCE finds it) + "/Trevant Velorane/". */
juce::String defaultLibraryPath ();
