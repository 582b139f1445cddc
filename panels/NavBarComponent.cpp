/*
 * Builds the top bar and keeps it in step with the audio device manager and the audio thread. The
 * device button shows the open output's name, refreshed at construction and on every manager
 * change through the listener registered here and removed in the destructor. A press runs
 * getDeviceMenu, which picks and remembers a device type; showDeviceMenu then shows the menu, and
 * selectDevice applies the chosen item. Each mode-button click stores the selected mode in an
 * atomic before broadcasting, and button 0 is switched on by a deferred call after construction.
 */
#include "panels/NavBarComponent.h"

#include "app/Fonts.h"
#include "look/EmbeddedImage.h"

namespace
{
    // Shared by the four mode buttons only, so turning one on turns the other three off.
    constexpr int modeRadioGroup = 56;
    constexpr juce::uint32 barColour = 0xff313840;
    constexpr juce::uint32 deviceTextColour = 0xffb8bbbf;

    /** Artwork families of one button: OFF, HOVER, ON, DIS become normal, over, down, disabled. */
    void setFamily (BRImageButton& button, const juce::String& family)
    {
        // The artwork name joins family and state: family "LM0_Stereo" with state "OFF" gives
        // "LM0_Stereo_OFF_png".
        auto image = [&] (const char* state) { return embeddedImage ((family + "_" + state + "_png").toRawUTF8 ()); };
        button.setImages (image ("OFF"), image ("HOVER"), image ("ON"), image ("DIS"));
    }

    // Linear search by exact type name; the first match wins, and null means the manager offers no
    // such type.
    juce::AudioIODeviceType* typeNamed (juce::AudioDeviceManager& manager, const juce::String& name)
    {
        for (auto* type : manager.getAvailableDeviceTypes ())
            if (type->getTypeName () == name)
                return type;
        return nullptr;
    }
} // namespace

NavBarComponent::NavBarComponent (juce::AudioDeviceManager* deviceManagerToUse) : deviceManager (deviceManagerToUse)
{
    setFamily (deviceButton, "LM0_Out");
    deviceButton.drawsText = true;
    deviceButton.setTextFont (uiFont (14.0f, juce::Font::bold));
    // One colour for every state, so the device name keeps its colour on hover, press and disable.
    for (auto id : {BRImageButton::textColourId, BRImageButton::textColourOverId, BRImageButton::textColourDownId,
                    BRImageButton::textColourDisabledId})
        deviceButton.setColour (id, juce::Colour (deviceTextColour));
    // A placeholder until showOpenDevice below puts in the open device's name.
    deviceButton.setButtonText (TRANS (noDeviceText));
    deviceButton.onClick = [this] { showDeviceMenu (); };
    addAndMakeVisible (deviceButton);

    // Indexed like modeButtons: entry i styles and labels mode button i.
    const char* families[] = {"LM0_Stereo", "LM0_Binaural", "LM0_51", "LM0_CustomStereo"};
    const juce::String captions[] = {TRANS ("STEREO"), TRANS ("BINAURAL"), TRANS ("5.1 SURROUND"), TRANS ("CUSTOM LR")};
    for (size_t i = 0; i < modeButtons.size (); ++i)
    {
        auto& button = modeButtons[i];
        setFamily (button, families[i]);
        // Right of the artwork's icon.
        button.setCaption (captions[i], uiFont (9.0f, juce::Font::bold), {0, 37, 0, 8}, juce::Justification::centred);
        button.setRadioGroupId (modeRadioGroup);
        button.setClickingTogglesState (true);
        // Runs after the click has toggled the button, so getSelectedMode already sees the new
        // radio state. The mode is stored before the change message so the audio thread's copy is
        // current when listeners react.
        button.onClick = [this]
        {
            clickedMode.store (static_cast<int> (getSelectedMode ()), std::memory_order_relaxed);
            sendChangeMessage ();
        };
        addAndMakeVisible (button);
    }

    // With a null manager nothing listens, and the button keeps the no-device text.
    if (deviceManager != nullptr)
        deviceManager->addChangeListener (this);
    // The listener hears only later changes, so the current device is shown now.
    showOpenDevice ();

    // As a click would, but without triggerClick's flash: a flashed button that is disabled before it is painted
    // (the empty library disables all four at once) keeps a 100 ms timer of the framework running for good.
    juce::Component::SafePointer<NavBarComponent> safeThis (this);
    juce::MessageManager::callAsync (
        [safeThis]
        {
            // The SafePointer is null when the bar was deleted before the queued call ran.
            if (safeThis != nullptr)
                safeThis->modeButtons[0].setToggleState (true, juce::sendNotification);
        });
}

NavBarComponent::~NavBarComponent ()
{
    // Unregisters so the manager never calls back into a deleted bar.
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);
}

juce::AudioIODevice* NavBarComponent::getOpenDevice () const
{
    auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice () : nullptr;
    // A device the manager still holds but that is not open counts as none.
    return device != nullptr && device->isOpen () ? device : nullptr;
}

void NavBarComponent::showOpenDevice ()
{
    const auto* device = getOpenDevice ();
    deviceButton.setButtonText (device != nullptr ? device->getName () : juce::String (noDeviceText));
}

void NavBarComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showOpenDevice ();
}

OutputMode NavBarComponent::getSelectedMode () const
{
    // Only buttons 1..3 are checked. Button 0 on and no button on both end in Stereo; button 2 on
    // gives toOutputMode (2).
    for (int i = 1; i <= 3; ++i)
        if (modeButtons[(size_t)i].getToggleState ())
            return toOutputMode (i);
    return OutputMode::Stereo;
}

void NavBarComponent::setModeButtonsEnabled (bool shouldBeEnabled)
{
    for (auto& button : modeButtons)
        button.setEnabled (shouldBeEnabled);
}

juce::AudioIODeviceType* NavBarComponent::findOutputDeviceType (juce::AudioDeviceManager& manager)
{
    // JACK is tried before ALSA. Each candidate is rescanned first and skipped when it lists no
    // output names (false asks for outputs).
    for (const char* name : {"JACK", "ALSA"})
        if (auto* type = typeNamed (manager, name))
        {
            type->scanForDevices ();
            if (!type->getDeviceNames (false).isEmpty ())
                return type;
        }
    return nullptr;
}

juce::PopupMenu NavBarComponent::getDeviceMenu ()
{
    juce::PopupMenu menu;
    if (deviceManager == nullptr)
        return menu;
    // A type found now replaces the remembered one. When none is found the earlier type stays, so
    // the menu can still list it.
    if (auto* found = findOutputDeviceType (*deviceManager))
        deviceType = found;
    if (deviceType == nullptr)
        return menu;

    const auto* open = getOpenDevice ();
    // The tick is given only within the same type, since two types can list devices with the same
    // name.
    const bool openIsOfThisType = open != nullptr && open->getTypeName () == deviceType->getTypeName ();
    // Ids start at 1 because a popup result of 0 means the menu was dismissed.
    int itemId = 1;
    for (const auto& name : deviceType->getDeviceNames (false))
        menu.addItem (itemId++, name, true, openIsOfThisType && name == open->getName ());
    return menu;
}

void NavBarComponent::showDeviceMenu ()
{
    auto menu = getDeviceMenu ();
    // getDeviceMenu leaves deviceType null only when no type was ever found, and then no menu is
    // shown.
    if (deviceType == nullptr)
        return;

    auto& lookAndFeel = getLookAndFeel ();
    // The menu draws with the bar's look-and-feel, given the UI font's typeface.
    lookAndFeel.setDefaultSansSerifTypefaceName (uiFontName ());
    menu.setLookAndFeel (&lookAndFeel);

    juce::Component::SafePointer<NavBarComponent> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options ()
                            .withTargetComponent (&deviceButton)
                            .withTargetScreenArea (deviceButton.getScreenBounds ()),
                        [safeThis] (int result)
                        {
                            // A result of 0 means dismissed; the SafePointer is null when the bar
                            // went away while the menu was open.
                            if (safeThis != nullptr && result != 0)
                                safeThis->selectDevice (result);
                        });
}

void NavBarComponent::selectDevice (int menuResult)
{
    if (deviceManager == nullptr || deviceType == nullptr)
        return;

    // Output channels are read before the type switch, which may change the setup, and are put
    // back below.
    const auto channels = deviceManager->getAudioDeviceSetup ().outputChannels;
    // The menu may list another type than the one the device was opened with (a JACK server started since).
    if (deviceManager->getCurrentAudioDeviceType () != deviceType->getTypeName ())
        deviceManager->setCurrentAudioDeviceType (deviceType->getTypeName (), true);

    // The manager keeps a device whose server went away as if it were open, and would not reopen it for the same
    // setup: closed first, it is opened afresh.
    if (deviceManager->getCurrentAudioDevice () != nullptr && getOpenDevice () == nullptr)
        deviceManager->closeAudioDevice ();

    auto setup = deviceManager->getAudioDeviceSetup ();
    const auto names = deviceType->getDeviceNames (false);
    // Item r names entry r - 1, so item 3 is names[2]. A result outside the list, say after the
    // names changed, keeps the setup's device name.
    if (juce::isPositiveAndBelow (menuResult - 1, names.size ()))
        setup.outputDeviceName = names[menuResult - 1];
    // The saved channels are applied instead of the device's defaults.
    setup.useDefaultOutputChannels = false;
    setup.outputChannels = channels;
    // A device that fails to open is left as the manager decides; no box is shown, but the button says what
    // is open now.
    deviceManager->setAudioDeviceSetup (setup, true);
    // Reads the device back, so a failed open shows the no-device text.
    showOpenDevice ();
}

void NavBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (barColour));
    const auto logo = embeddedImage ("LMO_Trevant_Logo_png");
    // Without the artwork the bar stays a plain fill.
    if (!logo.isValid ())
        return;
    // The logo is drawn at half scale, so positions are given doubled: its right edge lands 16 px
    // from the bar's right and its top 24 px down. A bar 1000 wide and a logo 400 wide give x =
    // 1568, drawn from 784 to 984.
    const int x = (int)(2.0 * getWidth () - logo.getWidth () - 32);
    g.addTransform (juce::AffineTransform::scale (0.5f));
    g.drawImageAt (logo, x, 48);
}

juce::Rectangle<int> NavBarComponent::deviceButtonBounds ()
{
    return {16, 13, 254, 38};
}

juce::Rectangle<int> NavBarComponent::modeButtonBounds (int barWidth, int index)
{
    // Buttons are 134 wide with a 12 px gap (a 146 step), placed relative to the bar's middle.
    // Width 1200 puts button 0 at 372 and button 3 at 810.
    return {barWidth / 2 + 146 * index - 228, 13, 134, 38};
}

void NavBarComponent::resized ()
{
    deviceButton.setBounds (deviceButtonBounds ());
    for (int i = 0; i < 4; ++i)
        modeButtons[(size_t)i].setBounds (modeButtonBounds (getWidth (), i));
}
