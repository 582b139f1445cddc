/*
 * Builds the focus controls and keeps three things in step: the slider values, the FocusFilter's
 * parameters and the sphere's focus ring. Construction, a slider change, a switch toggle and a
 * pick on the sphere each end in applyParameters. That method turns the stored scene direction
 * into azimuth and elevation for the filter and redraws the ring. Slider changes are also written
 * back to the user settings. The sphere's pick handler captures the panel, so it is installed only
 * while focus is on and is cleared in the destructor.
 */
#include "player/FocusPanel.h"

#include "app/AppServices.h"
#include "app/Fonts.h"
#include "app/SettingsKeys.h"
#include "look/EmbeddedImage.h"

#include <cmath>

namespace
{
    juce::PropertiesFile* userSettings ()
    {
        if (auto* properties = getAppProperties ())
            return properties->getUserSettings ();
        return nullptr;
    }

    // A stored value outside the range is clamped, and a non-finite one is replaced by the
    // fallback: for width, 500 reads as 180 and NaN reads as 30.
    double stored (const char* key, double fallback, double low, double high)
    {
        const auto* settings = userSettings ();
        const auto value = settings != nullptr ? settings->getDoubleValue (key, fallback) : fallback;
        return std::isfinite (value) ? juce::jlimit (low, high, value) : fallback;
    }
} // namespace

FocusPanel::FocusPanel (SphereComponent& sphereToSteer, FocusFilter& filterToDrive)
    : sphere (sphereToSteer), filter (filterToDrive)
{
    const auto off = embeddedImage ("TPSFocusBtn_OFF_png");
    focusButton.setComponentID ("focusButton");
    focusButton.setImages (off, off, embeddedImage ("TPSFocusBtn_ON_png"), off);
    // Reads the current state and sets the opposite through setFocusOn, so a click and a
    // programmatic switch take the same path.
    focusButton.onClick = [this] { setFocusOn (!focusButton.getToggleState ()); };
    addAndMakeVisible (focusButton);

    setUpSlider (widthSlider, widthCaption, TRANS ("WIDTH"), 5.0, 180.0,
                 stored (SettingsKeys::focusWidth, defaultWidth, 5.0, 180.0), "focusWidthSlider");
    widthSlider.setTextValueSuffix (juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")));
    setUpSlider (depthSlider, depthCaption, TRANS ("DEPTH"), 3.0, 40.0,
                 stored (SettingsKeys::focusDepth, defaultDepth, 3.0, 40.0), "focusDepthSlider");
    depthSlider.setTextValueSuffix (" dB");

    // Focus starts off whatever the settings say, yet applyParameters still hands the filter the
    // stored width and depth and draws no ring.
    filter.setEnabled (false);
    applyParameters ();
}

FocusPanel::~FocusPanel ()
{
    // The handler captures this, so it must not outlive the panel.
    sphere.setPickHandler (nullptr);
}

void FocusPanel::setUpSlider (juce::Slider& slider, juce::Label& caption, const juce::String& text, double low,
                              double high, double value, const juce::String& id)
{
    slider.setComponentID (id);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // A step of 1.0 keeps width in whole degrees and depth in whole dB.
    slider.setRange (low, high, 1.0);
    // No notification here, so loading a value neither applies nor stores it before the panel is
    // complete.
    slider.setValue (value, juce::dontSendNotification);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 20);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffffb329));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff2b3541));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.onValueChange = [this]
    {
        applyParameters ();
        storeParameters ();
    };
    // Added hidden, because setFocusOn shows the sliders and captions only while focus is on.
    addChildComponent (slider);

    caption.setText (text, juce::dontSendNotification);
    caption.setFont (uiFont (12.0f, juce::Font::bold));
    caption.setColour (juce::Label::textColourId, juce::Colour (0xff6e6e6e));
    caption.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (caption);
}

// Azimuth is atan2 of left over front, and elevation is atan2 of up over the horizontal length.
// For example, (0, 0.7071, -0.7071) gives 0 and 45 degrees, and (1, 0, 0) gives 90 degrees to the
// left.
std::pair<float, float> FocusPanel::anglesOf (sphere::Vec3 d)
{
    // Scene -z is the front, +x the left, +y up.
    return {juce::radiansToDegrees (std::atan2 (d[0], -d[2])),
            juce::radiansToDegrees (std::atan2 (d[1], std::sqrt (d[0] * d[0] + d[2] * d[2])))};
}

void FocusPanel::setFocusOn (bool on)
{
    // Set first, because applyParameters reads isFocusOn from this state when it draws the ring.
    focusButton.setToggleState (on, juce::dontSendNotification);
    for (auto* child :
         std::initializer_list<juce::Component*>{&widthSlider, &depthSlider, &widthCaption, &depthCaption})
        child->setVisible (on);
    applyParameters ();
    // Enabled only after applyParameters, so the filter starts with the current direction, width
    // and depth.
    filter.setEnabled (on);
    if (on)
        sphere.setPickHandler ([this] (sphere::Vec3 d) { pick (d); });
    else
        sphere.setPickHandler (nullptr);
}

void FocusPanel::pick (sphere::Vec3 d)
{
    // The picked direction stays in scene coordinates, and anglesOf converts it each time the
    // parameters are applied.
    direction = d;
    applyParameters ();
}

void FocusPanel::applyParameters ()
{
    const auto [azimuth, elevation] = anglesOf (direction);
    filter.setFocus (azimuth, elevation);
    filter.setWidth ((float)widthSlider.getValue ());
    filter.setDepth ((float)depthSlider.getValue ());
    // The ring takes the half-angle in radians, so a width of 30 degrees gives about 0.262.
    sphere.setFocusRing (isFocusOn (), direction, juce::degreesToRadians ((float)widthSlider.getValue ()) * 0.5f);
}

void FocusPanel::storeParameters ()
{
    // Nothing is stored when the application has no user settings; the sliders still work.
    if (auto* settings = userSettings ())
    {
        settings->setValue (SettingsKeys::focusWidth, widthSlider.getValue ());
        settings->setValue (SettingsKeys::focusDepth, depthSlider.getValue ());
    }
}

void FocusPanel::resized ()
{
    // The switch's artwork is drawn for 200 x 32; narrower, it shrinks in proportion.
    const auto w = juce::jmin (200, getWidth ()), h = w * 32 / 200;
    focusButton.setBounds (0, 0, w, h);
    // Left of the artwork's switch, as the correction filter's caption.
    focusButton.setCaption (TRANS ("FOCUS"), uiFont (9.0f, juce::Font::bold), {0, 0, 0, w * 57 / 200},
                            juce::Justification::centredRight);
    widthCaption.setBounds (0, h + 4, 52, 18);
    widthSlider.setBounds (52, h + 4, getWidth () - 52, 18);
    depthCaption.setBounds (0, h + 24, 52, 18);
    depthSlider.setBounds (52, h + 24, getWidth () - 52, 18);
}
