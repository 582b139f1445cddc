/*
 * Builds the head tracking controls and keeps them in step with the service's Choice. showChoice
 * copies that choice into the controls without notifications, and every edit (toggle, Return or
 * focus loss in the port field, preset change) runs storeChoice, which reads all controls back
 * into a new Choice, stores it only when it differs and then shows the service's choice again.
 * Preset items carry ids from 1 in the order of HeadTrackingPreset::all(), and both methods rely
 * on that order to map an id to a preset name.
 */
#include "panels/HeadTrackingGroup.h"

#include "app/Fonts.h"
#include "app/HeadTrackingService.h"

HeadTrackingGroup::HeadTrackingGroup (HeadTrackingService* serviceToUse) : service (serviceToUse)
{
    // As the panel's other groups: an accent caption, white rows.
    caption.setText (TRANS ("HEAD TRACKING"), juce::dontSendNotification);
    caption.setFont (uiFont (18.0f, juce::Font::plain));
    caption.setColour (juce::Label::textColourId, juce::Colour (0xff5c7a91));
    for (auto* label : {&portLabel, &presetLabel})
    {
        label->setFont (uiFont (15.0f, juce::Font::plain));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }
    onButton.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    portLabel.setText (TRANS ("UDP port:"), juce::dontSendNotification);
    presetLabel.setText (TRANS ("Preset:"), juce::dontSendNotification);
    onButton.setButtonText (TRANS ("Follow a head tracker (OSC)"));
    onButton.setComponentID ("headTrackingOn");
    // Five digits still allow up to 99999, so storeChoice checks the range.
    portField.setInputRestrictions (5, "0123456789");
    portField.setComponentID ("headTrackingPort");
    presetBox.setComponentID ("headTrackingPreset");
    // Ids start at 1 because a ComboBox reserves 0 for no selection.
    int id = 1;
    for (const auto& preset : HeadTrackingPreset::all ())
        presetBox.addItem (TRANS (preset.displayName), id++);
    recenterButton.setButtonText (TRANS ("Recenter"));
    recenterButton.setComponentID ("headTrackingRecenter");

    // The stored state is shown before any handler is attached.
    showChoice ();
    onButton.onClick = [this] { storeChoice (); };
    // Return and focus loss can both fire for one edit; the second finds nothing changed and
    // stores nothing.
    portField.onReturnKey = [this] { storeChoice (); };
    portField.onFocusLost = [this] { storeChoice (); };
    presetBox.onChange = [this] { storeChoice (); };
    recenterButton.onClick = [this]
    {
        if (service != nullptr)
            service->recenter ();
    };

    for (auto* child : std::initializer_list<juce::Component*>{&caption, &onButton, &portLabel, &portField,
                                                               &presetLabel, &presetBox, &recenterButton})
        addAndMakeVisible (child);
}

void HeadTrackingGroup::showChoice ()
{
    // Without a service a default Choice is shown.
    const auto choice = service != nullptr ? service->choice () : HeadTrackingService::Choice ();
    onButton.setToggleState (choice.on, juce::dontSendNotification);
    portField.setText (juce::String (choice.port), juce::dontSendNotification);
    // When no preset name matches, the box keeps its previous selection.
    for (int i = 0; i < (int)HeadTrackingPreset::all ().size (); ++i)
        if (choice.preset == HeadTrackingPreset::all ()[(size_t)i].name)
            presetBox.setSelectedId (i + 1, juce::dontSendNotification);
}

void HeadTrackingGroup::storeChoice ()
{
    if (service == nullptr)
        return;
    HeadTrackingService::Choice choice;
    choice.on = onButton.getToggleState ();
    // Empty text gives 0 and "70000" exceeds 65535; both keep the port already in use.
    const int port = portField.getText ().getIntValue ();
    choice.port = port >= 1 && port <= 65535 ? port : service->choice ().port;
    // Id 0 (nothing selected) gives -1 and leaves the preset at Choice's default.
    const int index = presetBox.getSelectedId () - 1;
    if (index >= 0 && index < (int)HeadTrackingPreset::all ().size ())
        choice.preset = HeadTrackingPreset::all ()[(size_t)index].name;
    const auto before = service->choice ();
    // Storing only on a change avoids applying the same settings again on repeated events.
    if (choice.on != before.on || choice.port != before.port || choice.preset != before.preset)
        service->store (choice);
    showChoice (); // an unusable port shows the one in use again
}

void HeadTrackingGroup::resized ()
{
    // Fixed places: the two rows sit at y 36 and 72, inside the group's height of 110.
    caption.setBounds (0, 0, 200, 20);
    onButton.setBounds (4, 36, 230, 24);
    portLabel.setBounds (250, 36, 80, 24);
    portField.setBounds (330, 36, 70, 24);
    presetLabel.setBounds (4, 72, 70, 24);
    presetBox.setBounds (76, 72, 290, 24);
    recenterButton.setBounds (380, 72, 100, 24);
}
