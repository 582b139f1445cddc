#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
    /** The test runner's main thread is the message thread, as the application's is. */
    class MessageThreadEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp () override { juce::MessageManager::getInstance (); }
        void TearDown () override
        {
            juce::DeletedAtShutdown::deleteAll ();
            juce::MessageManager::deleteInstance ();
        }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace
