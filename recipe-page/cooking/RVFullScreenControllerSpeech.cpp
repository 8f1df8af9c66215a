// The controller's speech: what it says and how the text is made speakable, and the spoken commands.
#include "Localized.h"
#include "RVFullScreenContentView.h"
#include "RVFullScreenController.h"
#include "RegexAdditions.h"
#include "RegexKitAdditions.h"
#include "SpeechRecognizer.h"
#include "SpeechSynthesizer.h"

namespace
{

// The word of a fraction's denominator ("quarter", "sixteenths"): every denominator is spoken, so
// "1/16 tsp" never shrinks to "1 tsp".
QString denominatorWord(int denominator, bool plural)
{
    // Indexed directly by the denominator, so slots 0 and 1 are null.
    static const char* const singular[] = { nullptr, nullptr, "half", "third", "quarter", "fifth", "sixth",
        "seventh", "eighth", "ninth", "tenth", "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth",
        "sixteenth", "seventeenth", "eighteenth", "nineteenth", "twentieth" };
    // Same layout as the singular table: one entry per denominator from 2 to 20.
    static const char* const plurals[]
        = { nullptr, nullptr, "halves", "thirds", "quarters", "fifths", "sixths", "sevenths", "eighths",
              "ninths", "tenths", "elevenths", "twelfths", "thirteenths", "fourteenths", "fifteenths",
              "sixteenths", "seventeenths", "eighteenths", "nineteenths", "twentieths" };
    // Only 2 to 20 read the tables, so their null slots are never used; any other denominator
    // takes the "over" form.
    if (denominator >= 2 && denominator <= 20)
        return localized(plural ? plurals[denominator] : singular[denominator]);
    // "over 32", "over 0": said as written rather than left out.
    return localized("over %1").arg(denominator);
}

} // namespace

// Spells out the text for the synthesizer in three passes: degrees, then "W x H" as "W by H", then
// fractions. The returned string always ends with the newline appended here.
QString RVFullScreenController::formattedStringForSpeaking(const QString& text)
{
    using namespace RegexKitAdditions;
    QString spoken = text + u'\n';
    // "350°F" is 350 degrees, the scale unsaid; in "350° for" the f starts a word and stays.
    const QString degrees = RegexAdditions::escapedReferenceString(localized(" degrees"));
    // A degree sign, an optional space and a scale letter that ends a word become the localized "
    // degrees", so "350°F" and "350 °c" lose the letter.
    matchReplaceWithString(spoken, QStringLiteral("\u00B0 ?[FCfc]\\b"), RKReplaceAll, degrees);
    // Any degree sign left over, such as "350° for", is replaced without touching the letter after
    // it.
    matchReplaceWithString(spoken, QStringLiteral("\u00B0"), RKReplaceAll, degrees);
    // "9 x 13" and "9x13" both become "9 by 13".
    matchReplaceWithFormat(spoken, QStringLiteral("(\\d+) ?x ?(\\d+)"), RKReplaceAll,
        QStringLiteral("$1 %1 $2"), { RegexAdditions::escapedReferenceString(localized("by")) });

    // The enumerator's ranges point into this snapshot, while spoken changes length with each
    // replacement. Captures are therefore read here and then located in spoken by searching for
    // the text.
    const QString matched = spoken;
    RKEnumerator fractions
        = matchEnumeratorWithRegex(matched, QStringLiteral("(?:( [aA] )?|(\\d+ )?)(\\d+) ?\\/ ?(\\d+)"));
    for (QList<Range> ranges = fractions.nextRanges(); !ranges.isEmpty(); ranges = fractions.nextRanges()) {
        const auto capture = [&](int i) {
            // A group that did not take part, or is missing from the list, reads as an empty
            // string.
            const Range r = ranges.value(i, Range { Range::NotFound, 0 });
            return r.location == Range::NotFound ? QString() : matched.mid(r.location, r.length);
        };
        const QString article = capture(1);
        const QString whole = capture(2);
        const int numerator = capture(3).toInt();
        const int denominator = capture(4).toInt();
        QString replacement = article;
        if (!whole.isEmpty())
            replacement += whole + (numerator < 2 ? localized("and a") : localized("and ")) + u' ';
        // The numerator is said when the fraction stands alone ("3/4" gives "3 quarters", "1/16"
        // gives "1 sixteenth") or follows a whole number with a numerator of at least 2. After an
        // article it is dropped, so " a 1/2" gives " a half".
        if ((article.isEmpty() && whole.isEmpty()) || (!whole.isEmpty() && numerator >= 2))
            replacement += QString::number(numerator) + u' ';
        replacement += denominatorWord(denominator, numerator >= 2);
        const QString all = capture(0);
        // Each replacement removes the first copy still present, so repeated identical fractions
        // are handled one after another.
        const qsizetype at = spoken.indexOf(all);
        if (at >= 0)
            spoken.replace(at, all.size(), replacement);
    }
    return spoken;
}

// Must stay in step with the string comparisons in speechRecognizerDidRecognizeCommand, since each
// recognized command is matched by its exact text.
QStringList RVFullScreenController::speechCommands()
{
    return { QStringLiteral("Next Direction"), QStringLiteral("Previous Direction"), QStringLiteral("Play"),
        QStringLiteral("Play Recipe"), QStringLiteral("Pause"), QStringLiteral("Stop"),
        QStringLiteral("Exit Fullscreen"), QStringLiteral("Read Ingredients"),
        QStringLiteral("Stop Listening"), QStringLiteral("Start Speaking"), QStringLiteral("Stop Speaking") };
}

void RVFullScreenController::speakText(const QString& text)
{
    // With empty text or no synthesizer, nothing is spoken and nothing is reported.
    if (text.isEmpty() || !m_synthesizer)
        return;
    m_synthesizer->startSpeakingString(formattedStringForSpeaking(text));
}

void RVFullScreenController::speakDirection(qsizetype index)
{
    // A recipe without directions, or an index past them, says nothing.
    if (index < 0 || index >= m_recipe.directions.size())
        return;
    speakText(m_recipe.directions.at(index));
}

void RVFullScreenController::speakIngredients()
{
    // Blank lines between ingredients separate them when spoken.
    speakText(m_recipe.ingredients.join(QStringLiteral("\n\n")));
}

void RVFullScreenController::setupSpeech()
{
    // The recognizer is made only once; later calls keep the existing one and its handlers.
    if (m_recognizer)
        return;
    m_recognizer = m_outlets.makeSpeechRecognizer();
    // The factory may give nothing. setInListeningMode then reports spoken commands as
    // unavailable.
    if (!m_recognizer)
        return;
    // Recognized commands and failures both come back into this controller.
    m_recognizer->setCommandHandler(
        [this](const QString& command) { speechRecognizerDidRecognizeCommand(command); });
    m_recognizer->setFailureHandler([this](const QString& reason) { listeningFailed(reason); });
    m_recognizer->setBlocksOtherRecognizers(true);
    m_recognizer->setListensInForegroundOnly(true);
    // Only the strings from speechCommands are listened for.
    m_recognizer->setCommands(speechCommands());
}

void RVFullScreenController::setInListeningMode(bool listening)
{
    // Asking for the current state does nothing, so listening is never started twice.
    if (listening == m_inListeningMode)
        return;
    if (listening) {
        setupSpeech();
        if (!m_recognizer) {
            listeningFailed(localized("Spoken commands are not available."));
            return;
        }
        m_recognizer->startListening();
        // A start that failed at once has been reported; the mode stays not listening.
        m_inListeningMode = m_recognizer->isListening();
    } else {
        if (m_recognizer)
            m_recognizer->stopListening();
        m_inListeningMode = false;
    }
    updateOverlay();
}

void RVFullScreenController::listeningFailed(const QString& reason)
{
    // Also reached from the recognizer's failure handler at any time, so the overlay must be
    // brought back to not listening here.
    m_inListeningMode = false;
    updateOverlay();
    if (RVFullScreenContentView* view = contentView())
        view->showMessage(localized("Not listening for spoken commands. %1").arg(reason));
}

void RVFullScreenController::listen(Sender)
{
    // The sender is ignored; each call flips listening.
    setInListeningMode(!m_inListeningMode);
}

void RVFullScreenController::speak(Sender)
{
    m_inSpeakingMode = !m_inSpeakingMode;
    if (m_inSpeakingMode) {
        const int index = currentDirectionIndex();
        // The index is taken now, so a later step change does not alter what is spoken. The
        // half-second delay goes through perform, so cancelPerforms drops it.
        perform(0.5, [this, index] { speakDirection(index); });
    } else if (m_synthesizer) {
        // Ongoing speech ends at the next word boundary rather than mid-word.
        m_synthesizer->stopSpeakingAtBoundary(SpeechSynthesizer::Boundary::Word);
    }
    updateOverlay();
}

void RVFullScreenController::speechRecognizerDidRecognizeCommand(const QString& command)
{
    if (command == QStringLiteral("Next Direction")) {
        // Sender::None asks for a partial step where a direction is tall.
        nextStep(Sender::None);
    } else if (command == QStringLiteral("Previous Direction")) {
        previousStep(Sender::None);
    } else if (command == QStringLiteral("Pause") || command == QStringLiteral("Stop")) {
        pause(Sender::Controller);
    } else if (command == QStringLiteral("Play") || command == QStringLiteral("Play Recipe")) {
        play(Sender::Controller);
    } else if (command == QStringLiteral("Exit Fullscreen")) {
        exitFullScreen(Sender::Controller);
    } else if (command == QStringLiteral("Read Ingredients")) {
        speakIngredients();
    } else if (command == QStringLiteral("Stop Listening")) {
        listen(Sender::Controller);
    } else if (command == QStringLiteral("Stop Speaking")) {
        // The check turns the toggle into a set, so saying "Stop Speaking" when already silent
        // does nothing.
        if (m_inSpeakingMode)
            speak(Sender::Controller);
    } else if (command == QStringLiteral("Start Speaking")) {
        // As above: only turns speaking on when it is off.
        if (!m_inSpeakingMode)
            speak(Sender::Controller);
    } else if (m_synthesizer) {
        // Any other text is read back to the cook.
        m_synthesizer->startSpeakingString(localized("Unrecognized Command, %1").arg(command));
    }
}
