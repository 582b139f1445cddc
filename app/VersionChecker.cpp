#include "app/VersionChecker.h"
#include "app/AppServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace
{
    /** The fields of a dotted version number, or nothing when the text is not one: one or more fields of decimal
        digits only, separated by single dots. */
    std::optional<juce::StringArray> versionFields (const juce::String& text)
    {
        auto fields = juce::StringArray::fromTokens (text, ".", {});
        if (fields.isEmpty ())
            return std::nullopt;
        for (const auto& field : fields)
            if (field.isEmpty () || !field.containsOnly ("0123456789"))
                return std::nullopt;
        return fields;
    }

    /** Compares two strings of decimal digits by value, whatever their length (no overflow): < 0, 0 or > 0. */
    int compareDecimal (const juce::String& a, const juce::String& b)
    {
        const auto significantA = a.trimCharactersAtStart ("0");
        const auto significantB = b.trimCharactersAtStart ("0");
        if (significantA.length () != significantB.length ())
            return significantA.length () < significantB.length () ? -1 : 1;
        return significantA.compare (significantB);
    }
} // namespace

VersionChecker::VersionChecker (juce::URL urlToFetch, juce::String runningVersion, ShowNotice showNoticeFunction)
    : juce::Thread ("AsyncURL"), url (std::move (urlToFetch)), currentVersion (std::move (runningVersion)),
      showNotice (std::move (showNoticeFunction))
{
}

VersionChecker::~VersionChecker ()
{
    noticeWanted->store (false);
    cancelFetch ();
    // A cancelled request ends within one network poll (about a second); the margin only guards a stuck resolver.
    stopThread (connectionTimeoutMs + 2000);
}

std::unique_ptr<VersionChecker> VersionChecker::startIfEnabled (const juce::PropertySet& settings,
                                                                const juce::String& currentVersion, juce::URL url,
                                                                ShowNotice showNotice)
{
    if (!isVersionCheckEnabled (settings))
        return nullptr;
    auto checker = std::make_unique<VersionChecker> (std::move (url), currentVersion, std::move (showNotice));
    checker->startThread ();
    return checker;
}

bool VersionChecker::isNewer (const juce::String& latest, const juce::String& current)
{
    const auto latestFields = versionFields (latest);
    const auto currentFields = versionFields (current);
    if (!latestFields || !currentFields)
        return false;

    const int numFields = juce::jmax (latestFields->size (), currentFields->size ());
    for (int i = 0; i < numFields; ++i)
    {
        // StringArray answers an empty string past its end; compareDecimal reads that as 0.
        if (const int order = compareDecimal ((*latestFields)[i], (*currentFields)[i]); order != 0)
            return order > 0;
    }
    return false;
}

juce::String VersionChecker::noticeText (const juce::String& latest)
{
    return TRANS ("Version") + " " + latest + " " + TRANS ("is now available");
}

void VersionChecker::showNoticeBox (const juce::String& title, const juce::String& text)
{
    juce::NativeMessageBox::showAsync (juce::MessageBoxOptions ()
                                           .withIconType (juce::MessageBoxIconType::InfoIcon)
                                           .withTitle (title)
                                           .withMessage (text)
                                           .withButton (TRANS ("OK")),
                                       nullptr);
}

void VersionChecker::run ()
{
    const auto latest = fetchLatest ();
    if (threadShouldExit () || !isNewer (latest, currentVersion))
        return;
    postNotice (latest);
}

juce::String VersionChecker::fetchLatest ()
{
    juce::WebInputStream stream (url, false);
    stream.withConnectionTimeout (connectionTimeoutMs);
    {
        // Registered before the stop flag is read, so a stop either finds the stream to cancel or is seen here.
        const juce::ScopedLock lock (streamLock);
        if (threadShouldExit ())
            return {};
        activeStream = &stream;
    }

    juce::String body;
    if (stream.connect (nullptr) && !stream.isError () && stream.getStatusCode () == 200)
        body = stream.readEntireStreamAsString ();

    const juce::ScopedLock lock (streamLock);
    activeStream = nullptr;
    // Servers usually end the text with a line break.
    return body.trim ();
}

void VersionChecker::postNotice (const juce::String& latest)
{
    juce::MessageManager::callAsync (
        [wanted = noticeWanted, show = showNotice, latest]
        {
            if (wanted->load ())
                show (TRANS ("New version available:"), noticeText (latest));
        });
}

void VersionChecker::cancelFetch ()
{
    signalThreadShouldExit ();
    const juce::ScopedLock lock (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel ();
}
