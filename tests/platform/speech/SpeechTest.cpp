/*
 * Tests the speech wrappers. The recognizer test renders each cooking command to a WAV file with
 * an external synthesis program and converts it to padded mono 16-bit samples at the recognizer's
 * rate. It expects the exact command text back, and silence must give an empty string. A second
 * test checks that a command containing an unknown word leaves the recognizer not ready and names
 * that word, both in errorString and through the failure handler once listening is attempted. The
 * synthesizer test runs under a VirtualClock to show that an empty utterance reports its finish on
 * a later pass of the run loop, not during the call.
 */
#include "QtSpeechSynthesizer.h"
#include "SphinxSpeechRecognizer.h"
#include "VirtualClock.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

const QStringList cookingCommands = { QStringLiteral("Next Direction"), QStringLiteral("Previous Direction"),
    QStringLiteral("Play"), QStringLiteral("Play Recipe"), QStringLiteral("Pause"), QStringLiteral("Stop"),
    QStringLiteral("Exit Fullscreen"), QStringLiteral("Read Ingredients"), QStringLiteral("Stop Listening"),
    QStringLiteral("Start Speaking"), QStringLiteral("Stop Speaking") };

// The mono 16-bit samples of a WAV file at the recognizer's rate (linear resampling), with half a
// second of silence before and after, as a pause around a spoken command would give.
QVector<qint16> samplesAt16kHz(const QByteArray& wav)
{
    QVector<qint16> out;
    // 44 bytes is the size of a canonical WAV header; anything shorter, or not starting with RIFF,
    // gives an empty vector.
    if (wav.size() < 44 || !wav.startsWith("RIFF"))
        return out;
    // Takes the rate from offset 24, where the canonical layout places it. Channel count and
    // sample width are not checked; the data is read as mono 16-bit.
    const int rate = int(qFromLittleEndian<quint32>(wav.constData() + 24));
    // Chunks begin after the 12-byte RIFF header. Each is a 4-byte id and a 4-byte little-endian
    // size, followed by that many bytes of body.
    qsizetype at = 12;
    QByteArray data;
    while (at + 8 <= wav.size()) {
        const quint32 size = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (wav.mid(at, 4) == "data") {
            data = wav.mid(at + 8, qsizetype(size));
            break;
        }
        at += 8 + qsizetype(size);
    }
    const qsizetype count = data.size() / 2;
    // A zero rate would divide by zero in the resampling below, and no data means there is nothing
    // to convert.
    if (rate <= 0 || count == 0)
        return out;
    const auto sample = [&data](qsizetype i) { return qFromLittleEndian<qint16>(data.constData() + 2 * i); };
    // Half a second of zeros goes before the speech, and the same again after it.
    const int pad = SphinxSpeechRecognizer::SampleRate / 2;
    out.fill(0, pad);
    // The output length scales by SampleRate/rate, so a file recorded at twice SampleRate yields
    // half as many samples.
    const qsizetype resampled = count * SphinxSpeechRecognizer::SampleRate / rate;
    for (qsizetype i = 0; i < resampled; ++i) {
        // Maps the output index back to a fractional input position, whose whole part is k.
        const double position = double(i) * rate / SphinxSpeechRecognizer::SampleRate;
        const auto k = qsizetype(position);
        const double a = sample(k);
        // The last input sample has no right neighbour, so its value is held.
        const double b = k + 1 < count ? sample(k + 1) : a;
        // Linear interpolation: at position 2.25, between samples 100 and 200, the result is 100 +
        // 100 × 0.25 = 125.
        out.append(qint16(a + (b - a) * (position - double(k))));
    }
    out.append(QVector<qint16>(pad, 0));
    return out;
}

} // namespace

TEST(SpeechRecognizerTest, EachCookingCommandSpokenIsRecognised)
{
    const QString speaker = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    // Skips unless both the acoustic model folder and the synthesis executable are present.
    if (SphinxSpeechRecognizer::modelFolder().isEmpty() || speaker.isEmpty())
        GTEST_SKIP() << "needs pocketsphinx-en-us and espeak-ng (scripts/install-deps installs both)";
    SphinxSpeechRecognizer recognizer;
    recognizer.setCommands(cookingCommands);
    // Readiness is known only after setCommands; errorString says why when it fails.
    ASSERT_TRUE(recognizer.isReady()) << recognizer.errorString().toStdString();

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("command.wav"));
    for (const QString& command : cookingCommands) {
        QProcess speak;
        // Each command overwrites the same file, which is then read back and recognized.
        speak.start(speaker,
            { QStringLiteral("-v"), QStringLiteral("en-us+f3"), QStringLiteral("-s"), QStringLiteral("160"),
                QStringLiteral("-w"), file, command });
        ASSERT_TRUE(speak.waitForFinished(30000));
        QFile wav(file);
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        EXPECT_EQ(recognizer.recognize(samplesAt16kHz(wav.readAll())), command);
    }
    // Silence is no command.
    EXPECT_EQ(recognizer.recognize(QVector<qint16>(SphinxSpeechRecognizer::SampleRate, 0)), QString());
}

TEST(SpeechRecognizerTest, ACommandWithAnUnknownWordIsRefusedByName)
{
    if (SphinxSpeechRecognizer::modelFolder().isEmpty())
        GTEST_SKIP() << "needs pocketsphinx-en-us";
    SphinxSpeechRecognizer recognizer;
    recognizer.setCommands({ QStringLiteral("Play"), QStringLiteral("Zqxjv Now") });
    // The unknown word makes the command set unusable. The error mentions it in lower case, while
    // the command spells it capitalised.
    EXPECT_FALSE(recognizer.isReady());
    EXPECT_TRUE(recognizer.errorString().contains(QStringLiteral("zqxjv")));
    // Listening without a grammar hears nothing and reports why to whoever asked.
    QStringList failures;
    recognizer.setFailureHandler([&failures](const QString& reason) { failures.append(reason); });
    recognizer.startListening();
    // startListening does not start, and the failure handler receives exactly one reason, which
    // names the word.
    EXPECT_FALSE(recognizer.isListening());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("zqxjv")));
}

TEST(SpeechSynthesizerTest, NothingToSayFinishesUnspokenAfterTheCall)
{
    // Under the virtual clock the deferred finish can only arrive when the test advances.
    VirtualClock clock;
    QtSpeechSynthesizer synthesizer;
    QList<bool> finishes;
    synthesizer.setFinishedHandler([&finishes](bool finished) { finishes.append(finished); });
    // A whitespace-only string is refused: nothing is spoken and no callback is made during the
    // call.
    EXPECT_FALSE(synthesizer.startSpeakingString(QStringLiteral("  ")));
    EXPECT_FALSE(synthesizer.isSpeaking());
    EXPECT_TRUE(finishes.isEmpty());
    clock.advance(0);
    // On the next pass the handler is called once, with false, because nothing was spoken.
    EXPECT_EQ(finishes, QList<bool>({ false }));
    // Pausing, continuing and stopping while silent change nothing.
    synthesizer.pauseSpeakingAtBoundary(SpeechSynthesizer::Boundary::Word);
    synthesizer.continueSpeaking();
    synthesizer.stopSpeakingAtBoundary(SpeechSynthesizer::Boundary::Word);
    clock.advance(0);
    // The three calls made while silent produce no further callbacks.
    EXPECT_EQ(finishes.size(), 1);
}
