#pragma once

#include "dsp/FocusFilter.h"
#include "look/BRImageButton.h"
#include "sphere/SphereComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The toolbar's FOCUS switch with its WIDTH and DEPTH sliders. With the switch on, a click or drag on the sphere
    points the focus there (in the listener's frame, what the filter hears after the rotation) and the sphere shows
    the focus as a ring. The focus is off whenever the panel is made; width and depth come from and go to the user
    settings (SettingsKeys::focusWidth, focusDepth) when the application has them.

    Width in degrees (the full angle passed whole), depth in dB. Message thread only; the filter takes its
    parameters through its atomics. */
class FocusPanel final : public juce::Component
{
public:
    static constexpr double defaultWidth = 30.0, defaultDepth = 18.0;

    FocusPanel (SphereComponent& sphereToSteer, FocusFilter& filterToDrive);
    ~FocusPanel () override;

    bool isFocusOn () const noexcept { return focusButton.getToggleState (); }
    void setFocusOn (bool on);

    /** The focus direction of a scene direction (listener's frame): azimuth left positive and elevation, degrees. */
    static std::pair<float, float> anglesOf (sphere::Vec3 sceneDirection);

    void resized () override;

private:
    void pick (sphere::Vec3 direction);
    void applyParameters ();
    void storeParameters ();
    void setUpSlider (juce::Slider& slider, juce::Label& caption, const juce::String& text, double low, double high,
                      double value, const juce::String& id);

    SphereComponent& sphere;
    FocusFilter& filter;
    sphere::Vec3 direction{0.0f, 0.0f, -1.0f}; // scene coordinates, the front at start

    BRImageButton focusButton;
    juce::Slider widthSlider, depthSlider;
    juce::Label widthCaption, depthCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusPanel)
};
