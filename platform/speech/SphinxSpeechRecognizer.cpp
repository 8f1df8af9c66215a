/*
 * Recognises a fixed list of commands with PocketSphinx. setCommands() builds a decoder whose only
 * search is a JSGF grammar of the commands' words. A capture thread reads the microphone through
 * PulseAudio and decodes while three things hold: listening is on, the app is active (or
 * foreground-only is off), and a decoder exists. updateCapture() is the one place that starts or
 * joins that thread, and it runs whenever any of those changes. m_decoderLock shares the decoder
 * between the capture thread, recognize() and rebuildGrammar(). Commands and failures reach the
 * main thread through RunLoop::postToMain behind a QPointer.
 */
#include "SphinxSpeechRecognizer.h"

#include "Log.h"
#include "RunLoop.h"
#include "SphinxLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>

namespace
{

// modelFolder accepts this folder only when both the acoustic model (en-us/mdef) and the
// dictionary beside it exist.
const char* const modelRoot = "/usr/share/pocketsphinx/model/en-us";

// The dictionary's words of a command's word: itself, or two words it is made of ("fullscreen" is
// "full screen"); empty when neither is known.
QStringList dictionaryWords(const SphinxLibrary& sphinx, ps_decoder_t* decoder, const QString& word)
{
    // Asks the decoder's dictionary for a pronunciation; the returned string is freed at once
    // because only its presence matters.
    const auto known = [&sphinx, decoder](const QString& w) {
        char* pronunciation = sphinx.ps_lookup_word(decoder, w.toUtf8().constData());
        const bool found = pronunciation != nullptr;
        sphinx.ckd_free(pronunciation);
        return found;
    };
    if (known(word))
        return { word };
    // Both parts keep at least two letters. For "fullscreen" (10 letters), splits 2 to 8 are
    // tried, and split 4 gives "full" + "screen". The first split whose halves are both known
    // wins, and a three-letter word is never split.
    for (qsizetype split = 2; split + 2 <= word.size(); ++split) {
        const QString head = word.left(split);
        const QString tail = word.mid(split);
        if (known(head) && known(tail))
            return { head, tail };
    }
    return {};
}

} // namespace

QString SphinxSpeechRecognizer::modelFolder()
{
    const QString folder = QString::fromLatin1(modelRoot);
    return QFileInfo::exists(folder + QStringLiteral("/en-us/mdef"))
            && QFileInfo::exists(folder + QStringLiteral("/cmudict-en-us.dict"))
        ? folder
        : QString();
}

SphinxSpeechRecognizer::SphinxSpeechRecognizer(QObject* parent)
    : QObject(parent)
{
    // Activation changes reach updateCapture, so foreground-only listening pauses and resumes with
    // the app.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
            &SphinxSpeechRecognizer::updateCapture);
    }
}

SphinxSpeechRecognizer::~SphinxSpeechRecognizer()
{
    // Clearing m_listening first makes updateCapture join the capture thread before the decoder
    // that thread uses is freed.
    m_listening = false;
    updateCapture();
    if (m_decoder)
        SphinxLibrary::shared()->ps_free(m_decoder);
}

void SphinxSpeechRecognizer::setCommands(const QStringList& commands)
{
    // The decoder is about to be replaced, so capture stops first. It restarts only if it was
    // running, and startListening reports through the failure handler if the new grammar failed.
    const bool listening = m_listening;
    if (listening)
        stopListening();
    m_commands = commands;
    rebuildGrammar();
    if (listening)
        startListening();
}

void SphinxSpeechRecognizer::rebuildGrammar()
{
    // Held throughout, so recognize() and the capture thread never touch the decoder while it is
    // freed and replaced.
    const std::lock_guard<std::mutex> lock(m_decoderLock);
    QString missing;
    const SphinxLibrary* sphinx = SphinxLibrary::shared(&missing);
    // Everything is reset before any check, so a failure leaves no decoder, no phrases and only
    // the new error. m_decoder stays nullptr until the grammar is fully set, and isReady() and
    // startListening test exactly that.
    if (m_decoder) {
        sphinx->ps_free(m_decoder);
        m_decoder = nullptr;
    }
    m_commandForPhrase.clear();
    m_error.clear();
    if (!sphinx) {
        m_error = QStringLiteral("Speech recognition is not installed (%1).").arg(missing);
        return;
    }
    const QString folder = modelFolder();
    if (folder.isEmpty()) {
        m_error = QStringLiteral("The speech recognition model is not installed (pocketsphinx-en-us).");
        return;
    }
    const QByteArray hmm = (folder + QStringLiteral("/en-us")).toLocal8Bit();
    const QByteArray dict = (folder + QStringLiteral("/cmudict-en-us.dict")).toLocal8Bit();
    // Wide beams: the grammar is tiny, and the default ones drop two-word commands.
    cmd_ln_t* config = sphinx->cmd_ln_init(nullptr, sphinx->ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
        dict.constData(), "-logfn", "/dev/null", "-beam", "1e-80", "-wbeam", "1e-60", "-pbeam", "1e-80",
        nullptr);
    // The config is released whether or not ps_init succeeded.
    ps_decoder_t* decoder = config ? sphinx->ps_init(config) : nullptr;
    if (config)
        sphinx->cmd_ln_free_r(config);
    if (!decoder) {
        m_error = QStringLiteral("The speech recognition model could not be loaded.");
        return;
    }
    QStringList alternatives;
    for (const QString& command : std::as_const(m_commands)) {
        QStringList words;
        // The command is lowercased and split on anything but letters and apostrophes. "Exit
        // Full-Screen" gives "exit", "full" and "screen", joined into the phrase "exit full
        // screen".
        for (const QString& word :
            command.toLower().split(QRegularExpression(QStringLiteral("[^a-z']+")), Qt::SkipEmptyParts)) {
            const QStringList known = dictionaryWords(*sphinx, decoder, word);
            // One unknown word fails the whole grammar, so no command is listened for until the
            // list changes.
            if (known.isEmpty()) {
                m_error = QStringLiteral("The word \"%1\" of the command \"%2\" cannot be recognised.")
                              .arg(word, command);
                sphinx->ps_free(decoder);
                return;
            }
            words += known;
        }
        // A command with no letters at all is left out of the grammar rather than failing it.
        if (words.isEmpty())
            continue;
        const QString phrase = words.join(u' ');
        // When two commands spell the same phrase, the later one wins in the map.
        m_commandForPhrase.insert(phrase, command);
        alternatives.append(QStringLiteral("(%1)").arg(phrase));
    }
    // With no usable command there is no decoder and m_error stays empty, which startListening
    // reports as there being no commands.
    if (alternatives.isEmpty()) {
        sphinx->ps_free(decoder);
        return;
    }
    const QByteArray grammar = QStringLiteral("#JSGF V1.0;\ngrammar commands;\npublic <command> = %1;\n")
                                   .arg(alternatives.join(QStringLiteral(" | ")))
                                   .toUtf8();
    // Built here rather than by ps_set_jsgf_string, which keeps the parsed grammar for good.
    jsgf_t* parsed = sphinx->jsgf_parse_string(grammar.constData(), nullptr);
    jsgf_rule_t* rule = parsed ? sphinx->jsgf_get_public_rule(parsed) : nullptr;
    fsg_model_t* fsg
        = rule ? sphinx->jsgf_build_fsg(parsed, rule, sphinx->ps_get_logmath(decoder), 7.5) : nullptr;
    // The grammar must be registered and also made the active search. The parsed grammar and the
    // FSG are released on every path, so the decoder is the only thing kept.
    const bool set = fsg && sphinx->ps_set_fsg(decoder, "commands", fsg) >= 0
        && sphinx->ps_set_search(decoder, "commands") >= 0;
    if (fsg)
        sphinx->fsg_model_free(fsg);
    if (parsed)
        sphinx->jsgf_grammar_free(parsed);
    if (!set) {
        m_error = QStringLiteral("The command grammar could not be built.");
        sphinx->ps_free(decoder);
        return;
    }
    m_decoder = decoder;
}

QString SphinxSpeechRecognizer::commandForHypothesis(const char* hypothesis) const
{
    if (!hypothesis)
        return {};
    // simplified() collapses the hypothesis's spacing to match the single-space phrases in the
    // map; an empty or unknown hypothesis yields an empty string.
    return m_commandForPhrase.value(QString::fromUtf8(hypothesis).simplified());
}

QString SphinxSpeechRecognizer::recognize(const QVector<qint16>& samples)
{
    // While listening, the capture thread owns the decoder's utterance, so a one-off decode is
    // refused rather than mixed into it.
    if (m_listening || samples.isEmpty())
        return {};
    const std::lock_guard<std::mutex> lock(m_decoderLock);
    // A decoder was made: the libraries are open.
    const SphinxLibrary* sphinx = SphinxLibrary::shared();
    if (!m_decoder || sphinx->ps_start_utt(m_decoder) < 0)
        return {};
    // The whole buffer is passed as one complete utterance, whereas the capture loop feeds pieces.
    sphinx->ps_process_raw(m_decoder, samples.constData(), size_t(samples.size()), FALSE, TRUE);
    sphinx->ps_end_utt(m_decoder);
    int32 score = 0;
    return commandForHypothesis(sphinx->ps_get_hyp(m_decoder, &score));
}

void SphinxSpeechRecognizer::setListensInForegroundOnly(bool foregroundOnly)
{
    m_foregroundOnly = foregroundOnly;
    updateCapture();
}

void SphinxSpeechRecognizer::startListening()
{
    if (m_listening)
        return;
    // Without a decoder, listening never begins and isListening stays false. The reason
    // rebuildGrammar recorded goes to the failure handler, or a default when that reason is empty.
    if (!m_decoder) {
        Log::logf(QStringLiteral("Not listening for commands: %1"), m_error);
        didFail(m_error.isEmpty() ? QStringLiteral("There are no commands to listen for.") : m_error);
        return;
    }
    m_listening = true;
    updateCapture();
}

void SphinxSpeechRecognizer::stopListening()
{
    m_listening = false;
    updateCapture();
}

void SphinxSpeechRecognizer::captureFailed(const QString& reason)
{
    // Stopped since: nothing to report.
    if (!m_listening)
        return;
    // Clearing the flag lets updateCapture join the thread, which has already returned after
    // posting. The failure handler then sees isListening() false.
    m_listening = false;
    updateCapture();
    didFail(reason);
}

void SphinxSpeechRecognizer::updateCapture()
{
    const bool active = !m_foregroundOnly || QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool capture = m_listening && m_decoder && active;
    // A joinable thread means capture is running, or has ended on its own and not yet been joined.
    // Nothing happens when the wanted state already matches.
    if (capture == m_captureThread.joinable())
        return;
    if (capture) {
        m_stopCapture = false;
        m_captureThread = std::thread([this] { this->capture(); });
    } else {
        // The flag is checked once per read, so the join can wait for up to one read of a tenth of
        // a second.
        m_stopCapture = true;
        m_captureThread.join();
    }
}

// The capture thread: reads the microphone in tenths of a second and decodes each utterance as
// speech starts and stops; a recognised command is handed to the main thread.
void SphinxSpeechRecognizer::capture()
{
    // Capture runs only with a decoder: the libraries are open.
    const SphinxLibrary* sphinx = SphinxLibrary::shared();
    pa_sample_spec spec {};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = SampleRate;
    spec.channels = 1;
    int error = 0;
    // Uses the default server and source, and records one mono signed 16-bit stream at SampleRate,
    // as the decoder expects.
    pa_simple* stream = sphinx->pa_simple_new(
        nullptr, "Kitchora", PA_STREAM_RECORD, nullptr, "Spoken commands", &spec, nullptr, nullptr, &error);
    // Posted lambdas may run after the recognizer is destroyed; the QPointer then turns them into
    // no-ops.
    QPointer<SphinxSpeechRecognizer> self(this);
    if (!stream) {
        const QString reason = QString::fromLocal8Bit(sphinx->pa_strerror(error));
        RunLoop::postToMain([self, reason] {
            Log::logf(QStringLiteral("No microphone for spoken commands: %1"), reason);
            if (self)
                self->captureFailed(QStringLiteral("No microphone could be opened (%1).").arg(reason));
        });
        return;
    }
    // 16000 / 10 = 1600 samples, a tenth of a second per blocking read.
    std::vector<qint16> buffer(SampleRate / 10);
    bool inUtterance = false;
    bool started = false;
    while (!m_stopCapture) {
        if (sphinx->pa_simple_read(stream, buffer.data(), buffer.size() * sizeof(qint16), &error) < 0)
            break;
        // The lock is taken only after the read returns, so it is never held while the microphone
        // blocks.
        const std::lock_guard<std::mutex> lock(m_decoderLock);
        // An utterance is opened before the first chunk and again after each one ends.
        if (!started) {
            started = sphinx->ps_start_utt(m_decoder) >= 0;
            if (!started)
                break;
        }
        sphinx->ps_process_raw(m_decoder, buffer.data(), buffer.size(), FALSE, FALSE);
        const bool inSpeech = sphinx->ps_get_in_speech(m_decoder) != 0;
        if (inSpeech)
            inUtterance = true;
        // When speech ends, the utterance is closed and its hypothesis read. Silence with no
        // speech before it keeps feeding the same open utterance.
        if (!inSpeech && inUtterance) {
            sphinx->ps_end_utt(m_decoder);
            int32 score = 0;
            const QString command = commandForHypothesis(sphinx->ps_get_hyp(m_decoder, &score));
            if (!command.isEmpty()) {
                RunLoop::postToMain([self, command] {
                    // Checked again on the main thread, so a command heard just before
                    // stopListening is dropped.
                    if (self && self->m_listening)
                        self->didRecognizeCommand(command);
                });
            }
            inUtterance = false;
            started = false;
        }
    }
    // Leaves the decoder with no open utterance, so the next capture or recognize() can start one.
    if (started)
        sphinx->ps_end_utt(m_decoder);
    sphinx->pa_simple_free(stream);
}
