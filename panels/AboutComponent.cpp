#include "panels/AboutComponent.h"
#include "app/Fonts.h"
#include "dsp/AmbiDsp.h"
#include "dsp/AmbiProcessor.h"
#include "look/EmbeddedImage.h"

AboutComponent::AboutComponent (const juce::String& applicationVersion, const juce::String& hrtfSetName)
{
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4d4c4c));
    versionLabel.setFont (juce::Font ("Arial", "Bold", 20.0f));
    versionLabel.setText (juce::String ("{version}").replace ("{version}", applicationVersion),
                          juce::dontSendNotification);
    addAndMakeVisible (versionLabel);

    // In the UI font, which draws Japanese too, in the grey of the picture's own text.
    hrtfLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4d4c4c));
    hrtfLabel.setFont (uiFont (13.0f, juce::Font::plain));
    hrtfLabel.setText (TRANS ("Binaural:") + " " + (hrtfSetName.isNotEmpty () ? hrtfSetName : TRANS ("Built-in")),
                       juce::dontSendNotification);
    addAndMakeVisible (hrtfLabel);
}

juce::DialogWindow* AboutComponent::showAboutWindow ()
{
    auto* app = juce::JUCEApplicationBase::getInstance ();
    const auto set = AmbiDsp::shared ().hrtfSet ();
    auto content = std::make_unique<AboutComponent> (app != nullptr ? app->getApplicationVersion () : juce::String (),
                                                     set != nullptr ? set->facts ().name : juce::String ());
    content->setSize (800, 450);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release ());
    options.dialogTitle = TRANS ("About");
    options.dialogBackgroundColour = juce::Colour (0xffd3d3d3);
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    auto* window = options.launchAsync ();
    // The framework sizes the window for its own title bar and border before it switches to the native title bar,
    // which needs neither: sized again, the window is exactly the picture, with no strip of background below it.
    if (window != nullptr)
        window->setContentComponentSize (800, 450);
    return window;
}

void AboutComponent::paint (juce::Graphics& g)
{
    if (const auto picture = embeddedImage ("AboutBox_png"); picture.isValid ())
        g.drawImageAt (picture, 0, 0);
}

void AboutComponent::resized ()
{
    // The picture is not scaled, so the label keeps its place on it whatever the window's size.
    versionLabel.setBounds (400, 182, 100, 24);
    // The text's left edge (inside the label's 5-pixel border) lines up with the picture's description at x 306.
    hrtfLabel.setBounds (301, 345, 480, 22);
}
