#include "panels/AboutComponent.h"
#include "look/EmbeddedImage.h"

AboutComponent::AboutComponent (const juce::String& applicationVersion)
{
    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff4d4c4c));
    versionLabel.setFont (juce::Font ("Arial", "Bold", 20.0f));
    versionLabel.setText (juce::String ("{version}").replace ("{version}", applicationVersion),
                          juce::dontSendNotification);
    addAndMakeVisible (versionLabel);
}

juce::DialogWindow* AboutComponent::showAboutWindow ()
{
    auto* app = juce::JUCEApplicationBase::getInstance ();
    auto content = std::make_unique<AboutComponent> (app != nullptr ? app->getApplicationVersion () : juce::String ());
    content->setSize (800, 450);

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release ());
    options.dialogTitle = TRANS ("About");
    options.dialogBackgroundColour = juce::Colour (0xffd3d3d3);
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    return options.launchAsync ();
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
}
