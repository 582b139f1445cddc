/*
 * Keeps a toolbar label in step with the running application's head tracking: a 30 Hz timer calls
 * refresh, which shows the source's text and then hands the head's field matrix to onHead. Both
 * the text and the matrix are reached through the application instance and its head-tracking
 * service, and each falls back to empty text or nothing when either is missing.
 */
#include "player/HeadTrackingStatus.h"

#include "app/HeadTrackingService.h"
#include "app/VeloraneApplication.h"

HeadTrackingStatus::HeadTrackingStatus (std::function<juce::String ()> sourceToUse) : source (std::move (sourceToUse))
{
    setColour (juce::Label::textColourId, juce::Colour (0xffb8bbbf));
    setJustificationType (juce::Justification::centredLeft);
    setComponentID ("headTrackingStatus");
    // Reads once here so text and visibility are right before the first timer tick, about 33 ms
    // later.
    refresh ();
    startTimerHz (30);
}

HeadTrackingStatus::~HeadTrackingStatus ()
{
    stopTimer ();
}

std::function<juce::String ()> HeadTrackingStatus::applicationStatus ()
{
    return []
    {
        auto* app = dynamic_cast<VeloraneApplication*> (juce::JUCEApplicationBase::getInstance ());
        auto* service = app != nullptr ? app->getHeadTracking () : nullptr;
        return service != nullptr ? service->statusText () : juce::String ();
    };
}

std::optional<std::array<float, 9>> HeadTrackingStatus::applicationHead ()
{
    auto* app = dynamic_cast<VeloraneApplication*> (juce::JUCEApplicationBase::getInstance ());
    auto* service = app != nullptr ? app->getHeadTracking () : nullptr;
    // Gives nothing while the receiver is not listening, so the sphere does not turn with an
    // orientation left over from stop.
    if (service == nullptr || !service->getReceiver ().isListening ())
        return std::nullopt;
    return service->getReceiver ().orientation ().fieldMatrix ();
}

void HeadTrackingStatus::refresh ()
{
    const auto text = source != nullptr ? source () : juce::String ();
    setText (text, juce::dontSendNotification);
    // Empty text hides the label, so the read-out disappears while head tracking is off.
    setVisible (text.isNotEmpty ());
    if (onHead != nullptr)
        onHead (applicationHead ());
}
