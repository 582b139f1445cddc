/*
 * Builds the dialog that asks which B-format convention to use. It has two radio toggles with FuMa
 * on by default, OK and Cancel buttons, and a prompt drawn in paint. Each button ends the hosting
 * DialogWindow's modal state through finish. showConvertDialog sizes the content, creates the
 * window, sets up its title bar, enters the modal state and only then runs the loop, so the value
 * given to exitModalState becomes its return value.
 */
#include "library/AmbiConvertDialogComponent.h"

#include "app/Fonts.h"

namespace
{
    // Both toggles share this group id, so turning one on turns the other off.
    constexpr int radioGroup = 5678;
}

AmbiConvertDialogComponent::AmbiConvertDialogComponent ()
    : fumaButton ("FuMa"), ambixButton (TRANS ("AmbiX")), okButton (TRANS ("OK")), cancelButton (TRANS ("Cancel")),
      promptText (TRANS ("SELECT AN AMBISONICS B-FORMAT:"))
{
    // The toggles form a radio group and FuMa starts on, so any state other than FuMa on means
    // AmbiX.
    okButton.onClick = [this] { finish (fumaButton.getToggleState () ? resultFuMa : resultAmbiX); };
    cancelButton.onClick = [this] { finish (resultCancelled); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    for (auto* button : {&fumaButton, &ambixButton})
    {
        button->setRadioGroupId (radioGroup);
        button->setColour (juce::ToggleButton::textColourId, juce::Colour (0xff8c8c8c));
        button->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xbbd75c3d));
        addAndMakeVisible (*button);
    }
    // Sets the default without firing the toggle's click handlers.
    fumaButton.setToggleState (true, juce::dontSendNotification);
}

void AmbiConvertDialogComponent::finish (int result)
{
    // Searches up the parent chain for the hosting window; outside a DialogWindow a click does
    // nothing.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow> ())
        window->exitModalState (result);
}

void AmbiConvertDialogComponent::paint (juce::Graphics& g)
{
    juce::AttributedString prompt;
    prompt.append (promptText, uiFont (15.0f, juce::Font::bold), juce::Colour (0xff5c7a91));
    prompt.setJustification (juce::Justification::horizontallyCentred);
    juce::TextLayout layout;
    layout.createLayout (prompt, (float)getWidth () - 16.0f);
    // Placed so that the first baseline sits at y 32.
    const auto ascent = layout.getNumLines () > 0 ? layout.getLine (0).ascent : 0.0f;
    layout.draw (g, {8.0f, 32.0f - ascent, (float)getWidth () - 16.0f, layout.getHeight ()});
}

void AmbiConvertDialogComponent::resized ()
{
    const auto h = getHeight ();
    // With Cancel hidden, OK is centred: (352 - 44) / 2 = 154; otherwise it sits at 108, left of
    // Cancel at 208.
    const auto okX = cancelButton.isVisible () ? 108 : (getWidth () - 44) / 2;
    okButton.setBounds (okX, h - 42, 44, 26);
    cancelButton.setBounds (208, h - 42, 59, 26);
    fumaButton.setBounds (100, 48, 96, 24);
    ambixButton.setBounds (200, 48, 96, 24);
}

int AmbiConvertDialogComponent::showConvertDialog (AmbiConvertDialogComponent* dialog)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Trevant Velorane");
    options.dialogBackgroundColour = juce::Colour (0xff202428);
    // The window takes ownership of dialog and deletes it.
    options.content.setOwned (dialog);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    dialog->setSize (dialogWidth, dialogHeight);
    // The title bar is settled before the window goes on the screen: changing it later puts the window on the
    // desktop again, and a modal state does not survive that.
    std::unique_ptr<juce::DialogWindow> window (options.create ());
    window->setTitleBarHeight (24);
    window->setTitleBarButtonsRequired (0, false);
    window->enterModalState (true, nullptr, true); // deleted when dismissed
    // The window deletes itself when dismissed, so the unique_ptr gives it up before the loop; the
    // loop returns the value that finish passed to exitModalState.
    return window.release ()->runModalLoop ();
}
