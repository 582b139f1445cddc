#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "media/VLFileDelegate.h"

#include <deque>
#include <functional>

/** The user's part in the convert flow's modal windows (the convention dialog, the framework's own save dialog
    and alert windows), played from a timer while the flow runs its modal loops. */
namespace modaluser
{
    /** Plays the user's part in modal windows: each step waits until the topmost modal component is of its
        kind, acts on it once, and hands over to the next step. Also samples the live-output gate meanwhile. */
    class ModalUser final : private juce::Timer
    {
    public:
        using Step = std::function<bool (juce::Component&)>; // true when it acted

        ModalUser () { startTimer (10); }
        ~ModalUser () override { stopTimer (); }

        void then (Step step) { steps.push_back (std::move (step)); }
        bool isDone () const { return steps.empty (); }

        bool outputWasEverOff = false;
        bool outputWasOffInChooser = false;
        int chooserOpenings = 0;

    private:
        void timerCallback () override
        {
            outputWasEverOff = outputWasEverOff || !audioOutputEnabled.load ();
            auto* modal = juce::ModalComponentManager::getInstance ()->getModalComponent (0);
            if (modal == nullptr || steps.empty ())
                return;
            if (dynamic_cast<juce::FileChooserDialogBox*> (modal) != nullptr && modal != lastChooser)
            {
                lastChooser = modal;
                ++chooserOpenings;
                outputWasOffInChooser = !audioOutputEnabled.load ();
            }
            if (juce::Time::getMillisecondCounter () > deadline)
            {
                // A step that never finds its window: close the modal one so the test ends and fails instead of
                // hanging.
                ADD_FAILURE () << "a modal step timed out";
                steps.clear ();
                modal->exitModalState (0);
                return;
            }
            if (steps.front () (*modal))
                steps.pop_front ();
        }

        std::deque<Step> steps;
        juce::Component* lastChooser = nullptr;
        const juce::uint32 deadline = juce::Time::getMillisecondCounter () + 10000;
    };

    template <typename T> T* findChild (juce::Component& parent, std::function<bool (T&)> accept = {})
    {
        if (auto* c = dynamic_cast<T*> (&parent); c != nullptr && (!accept || accept (*c)))
            return c;
        for (auto* child : parent.getChildren ())
            if (auto* found = findChild<T> (*child, accept))
                return found;
        return nullptr;
    }

    /** In the framework's own save dialog: checks the suggestion, types the destination and presses Save (or
        Cancel when dest is empty). */
    inline ModalUser::Step saveAs (juce::File dest, juce::File* suggestion = nullptr)
    {
        return [dest, suggestion] (juce::Component& modal)
        {
            if (dynamic_cast<juce::FileChooserDialogBox*> (&modal) == nullptr)
                return false;
            auto* browser = findChild<juce::FileBrowserComponent> (modal);
            if (browser == nullptr)
                return false;
            if (suggestion != nullptr)
                *suggestion = browser->getSelectedFile (0);
            const auto label = dest == juce::File () ? TRANS ("Cancel") : TRANS ("Save");
            auto* button = findChild<juce::TextButton> (modal, [label] (juce::TextButton& b)
                                                        { return b.getButtonText () == label; });
            if (button == nullptr)
                return false;
            if (dest != juce::File ())
                browser->setFileName (dest.getFullPathName ());
            button->triggerClick ();
            return true;
        };
    }

    /** Answers an alert window; remembers its title. */
    inline ModalUser::Step answerAlert (int answer, juce::String* title = nullptr)
    {
        return [answer, title] (juce::Component& modal)
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (&modal);
            if (alert == nullptr)
                return false;
            if (title != nullptr)
                *title = alert->getName ();
            alert->exitModalState (answer);
            return true;
        };
    }

} // namespace modaluser
