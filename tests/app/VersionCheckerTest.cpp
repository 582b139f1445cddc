#include "app/MakerSite.h"
#include "app/SettingsKeys.h"
#include "app/VeloraneApplication.h"
#include "app/VersionChecker.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/WindowManagerAtoms.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    constexpr const char* runningVersion = "1.2.0.37";

    /** A plain HTTP server on 127.0.0.1 with one fixed answer. It records the request line of every request.
        With answer == false it reads requests and holds their connections open without a word, like a server
        that has stopped responding. */
    class LocalHttpServer final : private juce::Thread
    {
    public:
        struct Reply
        {
            int status = 200;
            std::string body;
            bool answer = true;
        };

        explicit LocalHttpServer (Reply replyToSend) : juce::Thread ("local http"), reply (std::move (replyToSend))
        {
            listening = listener.createListener (0, "127.0.0.1");
            startThread ();
        }

        ~LocalHttpServer () override { stopThread (5000); }

        bool isListening () const { return listening; }

        /** The address of the version text on this server. */
        juce::URL versionTextUrl () const
        {
            return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort ()) +
                              MakerSite::versionTextPath);
        }

        int numRequests () const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return (int)requestLines.size ();
        }

        juce::StringArray getRequestLines () const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return requestLines;
        }

        /** Waits until at least one request has arrived; false when none came within the time. */
        bool waitForRequest (int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            return requestArrived.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                            [this] { return !requestLines.isEmpty (); });
        }

    private:
        void run () override
        {
            std::vector<std::unique_ptr<juce::StreamingSocket>> heldConnections;
            while (!threadShouldExit ())
            {
                if (listener.waitUntilReady (true, 50) != 1)
                    continue;
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection ());
                if (client == nullptr)
                    continue;

                const auto request = readRequestHead (*client);
                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    requestLines.add (request.upToFirstOccurrenceOf ("\r\n", false, false));
                }
                requestArrived.notify_all ();

                if (reply.answer)
                    sendReply (*client);
                else
                    heldConnections.push_back (std::move (client));
            }
        }

        juce::String readRequestHead (juce::StreamingSocket& client) const
        {
            juce::MemoryOutputStream head;
            char buffer[1024];
            while (!threadShouldExit () && !head.toString ().contains ("\r\n\r\n"))
            {
                if (client.waitUntilReady (true, 50) != 1)
                    continue;
                const int numRead = client.read (buffer, (int)sizeof (buffer), false);
                if (numRead <= 0)
                    break;
                head.write (buffer, (size_t)numRead);
            }
            return head.toString ();
        }

        void sendReply (juce::StreamingSocket& client) const
        {
            const std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " Status\r\n" +
                                         "Content-Type: text/plain\r\n" +
                                         "Content-Length: " + std::to_string (reply.body.size ()) + "\r\n" +
                                         "Connection: close\r\n\r\n" + reply.body;
            client.write (response.data (), (int)response.size ());
        }

        const Reply reply;
        juce::StreamingSocket listener;
        bool listening = false;

        mutable std::mutex mutex;
        std::condition_variable requestArrived;
        juce::StringArray requestLines;
    };

    /** The notices that a checker asked to show, in order. */
    struct NoticeLog
    {
        struct Notice
        {
            juce::String title, text;
        };
        std::vector<Notice> notices; // message thread only

        VersionChecker::ShowNotice recorder ()
        {
            return [this] (const juce::String& title, const juce::String& text)
            {
                EXPECT_TRUE (juce::MessageManager::getInstance ()->isThisTheMessageThread ());
                notices.push_back ({title, text});
            };
        }
    };

    /** Runs the message loop until every message posted before this call has been delivered. */
    void deliverPendingMessages ()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        while (!*done)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    }

    /** Runs the message loop until the condition holds or the time is up; answers the condition. */
    template <typename Condition> bool dispatchUntil (Condition condition, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (!condition () && juce::Time::getMillisecondCounter () < deadline)
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
        return condition ();
    }

    /** A port on 127.0.0.1 where nothing listens: connections to it are refused. */
    int closedPort ()
    {
        juce::StreamingSocket probe;
        if (!probe.createListener (0, "127.0.0.1"))
            return 0;
        const int port = probe.getBoundPort ();
        probe.close ();
        return port;
    }

    /** Ends the process with a message when a test does not finish in time: a deadlocked message thread would
        otherwise hang the test until the runner's own time-out, without saying why. */
    class DeadlockWatchdog final
    {
    public:
        explicit DeadlockWatchdog (int timeoutMs)
            : watcher (
                  [this, timeoutMs]
                  {
                      std::unique_lock<std::mutex> lock (mutex);
                      if (!finishedCondition.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                                       [this] { return finished; }))
                      {
                          std::fprintf (stderr, "the test did not finish: the message thread is deadlocked\n");
                          std::_Exit (1);
                      }
                  })
        {
        }

        ~DeadlockWatchdog ()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            finishedCondition.notify_all ();
            watcher.join ();
        }

    private:
        std::mutex mutex;
        std::condition_variable finishedCondition;
        bool finished = false;
        std::thread watcher;
    };

    /** The alert windows open on the desktop. */
    std::vector<juce::AlertWindow*> openAlertWindows ()
    {
        std::vector<juce::AlertWindow*> alerts;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows (); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                alerts.push_back (alert);
        return alerts;
    }

    /** The framework's runtime with its message loop on the test's thread. */
    class VersionCheck : public ::testing::Test
    {
    protected:
        juce::ScopedJuceInitialiser_GUI gui;
    };

    /** As VersionCheck, on an X display (the atoms are made before the framework starts). */
    class VersionCheckOnDisplay : public ::testing::Test
    {
    protected:
        WindowManagerAtoms atoms;
        juce::ScopedJuceInitialiser_GUI gui;
    };
} // namespace

TEST (VersionComparison, DottedNumbersFieldByField)
{
    struct Case
    {
        const char* latest;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        // against the running version
        {"1.2.0.40", "1.2.0.37", true},
        {"1.3", "1.2.0.37", true}, // 1.3.0.0
        {"1.2.0.37", "1.2.0.37", false},
        {"1.2.0.36", "1.2.0.37", false},
        {"1.2.0.4", "1.2.0.37", false},  // 4 < 37, not 12040 > 12037
        {"1.2.0.100", "1.2.0.37", true}, // 100 > 37, not 120100 < 120370
        {"1.2", "1.2.0.37", false},
        {"1.2.0.37.0", "1.2.0.37", false},
        {"1.2.0.37.1", "1.2.0.37", true},
        {"2", "1.2.0.37", true},
        {"0.9.9.99", "1.2.0.37", false},
        {"1.2.1", "1.2.0.37", true},
        {"01.02.00.040", "1.2.0.37", true}, // leading zeros do not change a number
        {"1.2.0.00037", "1.2.0.37", false},
        {"1.2.0.99999999999999999999", "1.2.0.37", true}, // wider than 64 bits
        // two-digit fields compare by value, not as text
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        // not a version: never newer
        {"", "1.2.0.37", false},
        {"<html>Not Found</html>", "1.2.0.37", false},
        {"v1.3", "1.2.0.37", false},
        {"1.3-beta", "1.2.0.37", false},
        {"1..3", "1.2.0.37", false},
        {"1.3.", "1.2.0.37", false},
        {".1.3", "1.2.0.37", false},
        {"1.3 1.4", "1.2.0.37", false},
        {"-2", "1.2.0.37", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.latest) + " against " + c.current);
        EXPECT_EQ (VersionChecker::isNewer (c.latest, c.current), c.newer);
    }
}

TEST_F (VersionCheck, ServerAnswers)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Reply reply;
        const char* expectedText; // nullptr: no notice
    };
    const Case cases[] = {
        {"newer", {200, "1.2.0.40"}, "Version 1.2.0.40 is now available"},
        {"equal", {200, "1.2.0.37"}, nullptr},
        {"older", {200, "1.2.0.36"}, nullptr},
        {"empty", {200, ""}, nullptr},
        {"garbage", {200, "<html><body>It works!</body></html>"}, nullptr},
        {"trailing line break", {200, "1.2.0.40\n"}, "Version 1.2.0.40 is now available"},
        {"white space around", {200, "\r\n  1.3\t\r\n"}, "Version 1.3 is now available"},
        {"longer last field", {200, "1.2.0.100\r\n"}, "Version 1.2.0.100 is now available"},
        {"shorter last field", {200, "1.2.0.4\n"}, nullptr},
        {"server error with a version", {500, "1.3"}, nullptr},
        {"not found with a version", {404, "1.3"}, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server (c.reply);
        ASSERT_TRUE (server.isListening ());
        NoticeLog log;
        {
            VersionChecker checker (server.versionTextUrl (), runningVersion, log.recorder ());
            EXPECT_EQ (checker.getThreadName (), "AsyncURL");
            checker.startThread ();
            ASSERT_TRUE (checker.waitForThreadToExit (VersionChecker::connectionTimeoutMs + 5000));
            deliverPendingMessages ();
        }

        EXPECT_EQ (server.getRequestLines (),
                   juce::StringArray (juce::String ("GET ") + MakerSite::versionTextPath + " HTTP/1.1"));
        if (c.expectedText == nullptr)
        {
            EXPECT_TRUE (log.notices.empty ()) << log.notices.front ().text;
        }
        else
        {
            ASSERT_EQ (log.notices.size (), 1u);
            EXPECT_EQ (log.notices[0].title, "New version available:");
            EXPECT_EQ (log.notices[0].text, c.expectedText);
        }
    }
}

TEST_F (VersionCheck, UnreachableServerEndsWithinTheTimeOut)
{
    LocalHttpServer silentServer ({200, "1.3", false});
    ASSERT_TRUE (silentServer.isListening ());
    const int refusedPort = closedPort ();
    ASSERT_NE (refusedPort, 0);

    struct Case
    {
        const char* name;
        juce::URL url;
    };
    const Case cases[] = {
        {"connection refused",
         juce::URL ("http://127.0.0.1:" + juce::String (refusedPort) + MakerSite::versionTextPath)},
        {"server accepts and never answers", silentServer.versionTextUrl ()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoticeLog log;
        VersionChecker checker (c.url, runningVersion, log.recorder ());
        checker.startThread ();
        // The time-out plus a margin for a loaded machine; a check without a time-out would hang here.
        EXPECT_TRUE (checker.waitForThreadToExit (VersionChecker::connectionTimeoutMs + 3000));
        deliverPendingMessages ();
        EXPECT_TRUE (log.notices.empty ());
    }
    EXPECT_EQ (silentServer.numRequests (), 1) << "the silent server was asked";
}

TEST_F (VersionCheck, NotifySettingDecidesWhetherAnyRequestIsMade)
{
    struct Case
    {
        const char* name;
        const char* stored; // nullptr: key missing
        bool requested;
    };
    const Case cases[] = {
        {"key missing", nullptr, true},
        {"true", "1", true},
        {"false", "0", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LocalHttpServer server ({200, "1.2.0.40"});
        ASSERT_TRUE (server.isListening ());
        juce::PropertySet settings;
        if (c.stored != nullptr)
            settings.setValue (SettingsKeys::notifyNewApp, c.stored);

        NoticeLog log;
        auto checker =
            VersionChecker::startIfEnabled (settings, runningVersion, server.versionTextUrl (), log.recorder ());
        EXPECT_EQ (checker != nullptr, c.requested);
        if (checker != nullptr)
        {
            EXPECT_TRUE (checker->waitForThreadToExit (VersionChecker::connectionTimeoutMs + 5000));
            deliverPendingMessages ();
        }
        // Without a checker there is no thread that could still ask later.
        EXPECT_EQ (server.numRequests (), c.requested ? 1 : 0);
        EXPECT_EQ (log.notices.size (), c.requested ? 1u : 0u);
    }
}

TEST_F (VersionCheck, StoppingDropsTheNoticeAndNeverWaitsForTheMessageThread)
{
    DeadlockWatchdog watchdog (60000);

    // The answer has arrived and the notice is posted, but the program quits before the message loop shows it.
    {
        LocalHttpServer server ({200, "1.2.0.40\n"});
        NoticeLog log;
        auto checker = std::make_unique<VersionChecker> (server.versionTextUrl (), runningVersion, log.recorder ());
        checker->startThread ();
        ASSERT_TRUE (checker->waitForThreadToExit (VersionChecker::connectionTimeoutMs + 5000));
        checker.reset ();
        deliverPendingMessages ();
        EXPECT_EQ (server.numRequests (), 1);
        EXPECT_TRUE (log.notices.empty ()) << "a notice shown after the checker was stopped";
    }

    // The program quits while the request is still waiting for the server.
    {
        LocalHttpServer server ({200, "1.3", false});
        NoticeLog log;
        auto checker = std::make_unique<VersionChecker> (server.versionTextUrl (), runningVersion, log.recorder ());
        checker->startThread ();
        ASSERT_TRUE (server.waitForRequest (5000));
        checker.reset ();
        deliverPendingMessages ();
        EXPECT_TRUE (log.notices.empty ());
    }
}

TEST_F (VersionCheckOnDisplay, DefaultNoticeIsAnInformationBoxThatQuittingDismisses)
{
    if (!atoms.haveDisplay ())
        GTEST_SKIP () << "needs an X display (scripts/run-tests starts one)";
    DeadlockWatchdog watchdog (60000);
    LocalHttpServer server ({200, "1.2.0.40\n"});
    ASSERT_TRUE (server.isListening ());

    // Stopped with the box posted but not yet open: no box ever opens.
    {
        VersionChecker checker (server.versionTextUrl (), runningVersion);
        checker.startThread ();
        ASSERT_TRUE (checker.waitForThreadToExit (VersionChecker::connectionTimeoutMs + 5000));
    }
    deliverPendingMessages ();
    EXPECT_TRUE (openAlertWindows ().empty ());

    // Left to run: the box opens on the message thread, which stays free while the checker posts it.
    VersionChecker checker (server.versionTextUrl (), runningVersion);
    checker.startThread ();
    ASSERT_TRUE (dispatchUntil ([] { return !openAlertWindows ().empty (); }, 20000)) << "no box opened";
    EXPECT_EQ (server.numRequests (), 2);

    const auto alerts = openAlertWindows ();
    ASSERT_EQ (alerts.size (), 1u);
    juce::Component::SafePointer<juce::AlertWindow> box (alerts.front ());
    EXPECT_EQ (box->getName (), "New version available:");
    EXPECT_EQ (box->getDescription (), "New version available:. Version 1.2.0.40 is now available");
    EXPECT_EQ (box->getAlertType (), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (box->getNumButtons (), 1);
    EXPECT_TRUE (box->isCurrentlyModal ());
    EXPECT_TRUE (box->isOnDesktop ());

    // The program quits with the box open: the box is dismissed and the message loop is told to stop.
    VeloraneApplication app;
    app.systemRequestedQuit ();
    EXPECT_TRUE (dispatchUntil ([&] { return juce::MessageManager::getInstance ()->hasStopMessageBeenSent (); }, 5000));
    EXPECT_EQ (box.getComponent (), nullptr) << "the box is deleted when dismissed";
    EXPECT_TRUE (openAlertWindows ().empty ());
}
