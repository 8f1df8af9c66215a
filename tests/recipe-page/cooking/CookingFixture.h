/*
 * Provides speech fakes and a gtest fixture that builds an RVFullScreenController from outlet
 * lambdas. The controller creates the synthesizer and recognizer through those outlets, and SetUp
 * keeps non-owning pointers to them, so tests can end speech, feed commands or make listening
 * fail. The activity pulse, screen size and remote start/stop outlets count calls or return
 * fixture fields, and a test may change those fields before calling enter. An observer on the exit
 * notification counts notices and answers by exiting as the recipe page would. TearDown destroys
 * the controller before delivering deferred deletes.
 */
#pragma once

#include "NotificationCenter.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenController.h"
#include "RVFullScreenDirectionView.h"
#include "RVFullScreenOverlayView.h"
#include "ScratchUserDefaults.h"
#include "SpeechRecognizer.h"
#include "SpeechSynthesizer.h"
#include "VirtualClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <memory>

// Speaks nothing; remembers what it was asked and finishes when the test says so.
class FakeSynthesizer : public SpeechSynthesizer
{
public:
    // Records the text and stays speaking until finish or a stop; it always reports success and
    // clears any earlier pause.
    bool startSpeakingString(const QString& text) override
    {
        spoken.append(text);
        speaking = true;
        paused = false;
        return true;
    }
    // A stop ends the utterance through the same path as a natural end, but reports finished as
    // false, and only while something is speaking.
    void stopSpeakingAtBoundary(Boundary) override
    {
        if (speaking)
            finish(false);
    }
    // A pause only takes effect while speaking; pausing when silent leaves paused false.
    void pauseSpeakingAtBoundary(Boundary) override { paused = speaking; }
    void continueSpeaking() override
    {
        // continued counts only resumes of an utterance that was really paused, so a test can tell
        // a resume from a fresh start (which adds to spoken instead).
        if (paused)
            ++continued;
        paused = false;
    }
    bool isSpeaking() const override { return speaking; }
    // Plays the synthesizer's end of speech: clears both flags, then reports to the base class
    // with the given finished flag.
    void finish(bool finished)
    {
        speaking = false;
        paused = false;
        didFinishSpeaking(finished);
    }

    QStringList spoken;
    bool speaking = false;
    bool paused = false;
    int continued = 0;
};

class FakeRecognizer : public SpeechRecognizer
{
public:
    void setCommands(const QStringList& list) override { commandList = list; }
    QStringList commands() const override { return commandList; }
    void setBlocksOtherRecognizers(bool) override { }
    void setListensInForegroundOnly(bool) override { }
    void startListening() override
    {
        // A non-empty startFailure fails the start through didFail and leaves listening false.
        if (!startFailure.isEmpty()) {
            didFail(startFailure);
            return;
        }
        listening = true;
    }
    void stopListening() override { listening = false; }
    bool isListening() const override { return listening; }
    void hear(const QString& command) { didRecognizeCommand(command); }
    // The microphone could not be opened after listening started.
    void fail(const QString& reason)
    {
        listening = false;
        didFail(reason);
    }

    QStringList commandList;
    bool listening = false;
    // Not empty: listening fails at once with this reason.
    QString startFailure;
};

// A cooking controller with fake speech, a counted activity pulse and remote hooks, on a virtual
// clock; the recipe page's answer to the exit notification is played by the fixture.
class CookingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RVFullScreenController::Outlets outlets;
        // The controller owns what this returns; synth and heard point at the latest fakes and are
        // valid only as long as the controller keeps them.
        outlets.makeSpeechSynthesizer = [this] {
            auto synthesizer = std::make_unique<FakeSynthesizer>();
            synth = synthesizer.get();
            return synthesizer;
        };
        outlets.makeSpeechRecognizer = [this] {
            auto recognizer = std::make_unique<FakeRecognizer>();
            heard = recognizer.get();
            return recognizer;
        };
        // Every pulse is counted and returns pulseResult; the tests treat 0 as success and 1 as
        // failure.
        outlets.updateSystemActivity = [this] {
            ++pulses;
            return pulseResult;
        };
        outlets.screenSize = [this] { return screen; };
        outlets.startListeningToRemote = [this] { ++remoteStarts; };
        outlets.stopListeningToRemote = [this] { ++remoteStops; };
        controller = std::make_unique<RVFullScreenController>(std::move(outlets));
        NotificationCenter& center = NotificationCenter::defaultCenter();
        exitObserver = ScopedObserver(center,
            center.addObserver(RVWillExitFullScreenMode, controller.get(), [this](const Notification&) {
                ++exitNotices;
                controller->exitFullScreen(RVFullScreenController::Sender::RecipeController);
            }));
    }

    void TearDown() override
    {
        // The controller goes first, then posted DeferredDelete events are delivered, so widgets
        // queued for deletion are gone before the next test.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Example: recipe(2, 1) has ingredient "1 cup flour" and directions "Step 1 at 350°F." and
    // "Step 2 at 350°F.", each also copied into shownDirections.
    static CookingRecipe recipe(int directions, int ingredients = 3)
    {
        CookingRecipe r;
        r.name = QStringLiteral("Pancakes");
        for (int i = 0; i < ingredients; ++i)
            r.ingredients.append(QStringLiteral("%1 cup flour").arg(i + 1));
        for (int i = 0; i < directions; ++i) {
            r.directions.append(QStringLiteral("Step %1 at 350\u00B0F.").arg(i + 1));
            r.shownDirections.append(r.directions.last());
        }
        return r;
    }

    void enter(const CookingRecipe& r, bool windowed = true)
    {
        ASSERT_TRUE(controller->enterFullScreenForRecipe(r, windowed));
        // Advancing by zero runs whatever the entry scheduled for now.
        clock.advance(0);
    }

    RVFullScreenContentView* content() const { return controller->contentView(); }
    RVFullScreenOverlayView* overlay() const { return content()->overlayView(); }
    int index() const { return content()->currentDirectionIndex(); }

    // A step's scroll (0.5 s) with room for the frames' rounding.
    static constexpr double stepTime = 0.52;

    ScratchUserDefaults defaults;
    VirtualClock clock;
    std::unique_ptr<RVFullScreenController> controller;
    FakeSynthesizer* synth = nullptr;
    FakeRecognizer* heard = nullptr;
    // 1280x1024 by default; tests that need another size set it before enter.
    QSize screen { 1280, 1024 };
    int pulses = 0;
    int pulseResult = 0;
    int remoteStarts = 0;
    int remoteStops = 0;
    int exitNotices = 0;
    ScopedObserver exitObserver;
};
