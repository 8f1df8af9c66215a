/*
 * Runs one HTTP request on a process-wide QNetworkAccessManager and tracks it through the states
 * Ready, Executing, Paused and Finished, with allowedTransition deciding which changes take
 * effect. start sends the request and connects reply signals to handlers that hold only a weak
 * pointer. Reply data is read in chunks into an output device, an in-memory buffer unless
 * setOutputStream supplied one, and is counted against a maximum response length. Success, error,
 * cancel and the size limit all end in finish, which posts the finish notification, runs the
 * completion block once, then notifies state observers. The operation must be owned by a
 * std::shared_ptr; otherwise weak_from_this is empty and no reply handler ever runs.
 */
#include "AFURLConnectionOperation.h"

#include "AFNetworkingErrors.h"
#include "NotificationCenter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <cmath>

using namespace AFNetworkingErrors;

namespace
{

QPointer<QNetworkAccessManager>& sharedManager()
{
    // QPointer becomes null once the manager is deleted, which lets networkManager build a fresh
    // one on the next call.
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

// Ends the transport while the application still exists, so that Qt's network thread and the
// objects it keeps are taken down in order rather than cut off at exit.
void releaseNetworkManager()
{
    delete sharedManager().data();
    // Replies handed to deleteLater are deleted now, while the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One transport for the process, on the main thread; Qt runs its sockets on a thread of its own.
QNetworkAccessManager* networkManager()
{
    QPointer<QNetworkAccessManager>& manager = sharedManager();
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Redirects are followed except those that go from https to http.
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // The static initialiser registers the cleanup routine once per process, even if the
        // manager is later rebuilt.
        static const bool cleanupAdded = [] {
            qAddPostRoutine(releaseNetworkManager);
            return true;
        }();
        (void)cleanupAdded;
    }
    return manager;
}

// Ready may pause, start, or finish only when cancelled. Executing may pause or finish, Finished
// is final, and Paused may only go back to Ready. setState ignores a rejected change silently, so
// finish() on a Ready, uncancelled operation does nothing.
bool allowedTransition(
    AFURLConnectionOperation::State from, AFURLConnectionOperation::State to, bool cancelled)
{
    using State = AFURLConnectionOperation::State;
    switch (from) {
    case State::Ready:
        return to == State::Paused || to == State::Executing || (to == State::Finished && cancelled);
    case State::Executing:
        return to == State::Paused || to == State::Finished;
    case State::Finished:
        return false;
    case State::Paused:
        return to == State::Ready;
    default:
        return true;
    }
}

} // namespace

AFURLConnectionOperation::AFURLConnectionOperation(URLRequest request)
    : m_request(std::move(request))
{
    // Starts with memory output, so the reply collects in m_responseData unless setOutputStream
    // replaces the device before the transfer.
    resetMemoryOutput();
    m_state = State::Ready;
}

AFURLConnectionOperation::~AFURLConnectionOperation()
{
    // m_stopping is set first so that no handler acts on the dying reply. The reply is released
    // with deleteLater because it may be inside one of its own signals.
    if (m_reply) {
        m_stopping = true;
        QObject::disconnect(m_reply, nullptr, m_reply, nullptr); // ours only; Qt keeps its own
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString AFURLConnectionOperation::stateName(State state)
{
    // Values outside the four states are named "state".
    switch (state) {
    case State::Paused:
        return QStringLiteral("isPaused");
    case State::Ready:
        return QStringLiteral("isReady");
    case State::Executing:
        return QStringLiteral("isExecuting");
    case State::Finished:
        return QStringLiteral("isFinished");
    default:
        return QStringLiteral("state");
    }
}

void AFURLConnectionOperation::setState(State state)
{
    // A rejected transition returns before anything is posted, so notifications and observers see
    // only real changes. On Finished, the order is: finish notification, completion block, then
    // observers. The block is moved out and cleared before it runs, so it runs at most once, even
    // if it re-enters setState.
    if (!allowedTransition(m_state, state, m_cancelled))
        return;
    m_state = state;
    // Observers may drop the last other owner; stay alive until done.
    const std::shared_ptr<AFURLConnectionOperation> keep = weak_from_this().lock();
    if (state == State::Executing)
        NotificationCenter::defaultCenter().postNotificationName(
            AFNetworkingOperationDidStartNotification, this);
    if (state == State::Finished) {
        NotificationCenter::defaultCenter().postNotificationName(
            AFNetworkingOperationDidFinishNotification, this);
        if (std::function<void()> block = std::move(m_completionBlock)) {
            m_completionBlock = nullptr;
            block();
        }
    }
    notifyStateObservers();
}

void AFURLConnectionOperation::notifyStateObservers()
{
    const std::shared_ptr<AFURLConnectionOperation> keep = weak_from_this().lock();
    // Iterates over a copy so an observer that adds observers does not invalidate the loop. keep
    // holds the operation alive if an observer drops its last owner.
    const auto observers = m_stateObservers;
    for (const auto& observer : observers)
        observer(*this);
}

void AFURLConnectionOperation::setCompletionBlock(std::function<void()> block)
{
    m_completionBlock = std::move(block);
}

void AFURLConnectionOperation::addStateObserver(std::function<void(AFURLConnectionOperation&)> observer)
{
    m_stateObservers.push_back(std::move(observer));
}

void AFURLConnectionOperation::resetMemoryOutput()
{
    auto buffer = std::make_unique<QBuffer>();
    // Opened for writing now, so data can be stored even before takeResponseHead sees a head.
    buffer->open(QIODevice::WriteOnly);
    m_output = std::move(buffer);
    m_outputIsMemory = true;
}

void AFURLConnectionOperation::setOutputStream(std::unique_ptr<QIODevice> output)
{
    // A null device is ignored and the current output kept. With a caller's device, m_responseData
    // is not filled at the end.
    if (!output)
        return;
    m_output = std::move(output);
    m_outputIsMemory = false;
}

void AFURLConnectionOperation::start()
{
    // Only a Ready operation starts. A cancelled Ready operation still starts, then finishes at
    // once in operationDidStart.
    if (!isReady())
        return;
    setState(State::Executing);
    operationDidStart();
}

void AFURLConnectionOperation::operationDidStart()
{
    // Cancelled before starting: finishes with a Cancelled error without touching the network.
    if (m_cancelled) {
        m_connectionError
            = makeError(NSURLErrorDomain, Cancelled, QStringLiteral("cancelled"), m_request.url);
        finish();
        return;
    }
    // A URL with no scheme, such as an unresolved "users", fails with BadURL before any request is
    // made.
    if (!m_request.url.isValid() || m_request.url.scheme().isEmpty()) {
        failConnection(makeError(NSURLErrorDomain, BadURL, QStringLiteral("bad URL"), m_request.url));
        return;
    }
    QNetworkRequest request(m_request.url);
    for (auto it = m_request.headers.cbegin(); it != m_request.headers.cend(); ++it) {
        // The transport asks for compressed replies itself and undoes the compression; naming
        // the encoding here would hand the compressed bytes through.
        if (it.key().compare(QLatin1String("Accept-Encoding"), Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    // The timeout is in seconds and is rounded up to milliseconds: 2.5 gives 2500, and 0.0004
    // gives 1. Zero or a negative value sets no transfer timeout.
    if (m_request.timeoutInterval > 0)
        request.setTransferTimeout(int(std::ceil(m_request.timeoutInterval * 1000.0)));
    // Cleared because a pause or an earlier failure leaves it set, and resume comes back through
    // here.
    m_stopping = false;
    m_reply = networkManager()->sendCustomRequest(request, m_request.method, m_request.body);
    // The transport stops reading from the socket while this much waits unread, so a reply
    // grows in memory only as fast as it is taken and counted here.
    m_reply->setReadBufferSize(kReadBufferSize);
    connectReply();
}

// The reply is the context object of every connection, so disconnect(m_reply, nullptr, m_reply,
// nullptr) elsewhere removes exactly these handlers. Each handler locks a weak pointer and does
// nothing once the operation is gone.
void AFURLConnectionOperation::connectReply()
{
    QNetworkReply* reply = m_reply;
    std::weak_ptr<AFURLConnectionOperation> weak = weak_from_this();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [weak] {
        if (auto self = weak.lock())
            self->takeResponseHead();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [weak] {
        if (auto self = weak.lock())
            self->readAvailable();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [weak](qint64 received, qint64) {
        auto self = weak.lock();
        // Checks the running total against the maximum even when the server sent no
        // Content-Length, so an oversized reply fails without waiting for it to end.
        if (self && !self->m_stopping && received > self->m_maximumResponseLength)
            self->failTooLarge();
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [weak](qint64 sent, qint64 total) {
        auto self = weak.lock();
        if (self && self->m_uploadProgress && sent > 0)
            self->m_uploadProgress(sent, sent, total);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak] {
        if (auto self = weak.lock())
            self->replyFinished();
    });
}

void AFURLConnectionOperation::takeResponseHead()
{
    // Called on metaDataChanged and again from readAvailable and replyFinished; it returns until a
    // status code exists. The stored response is replaced each time, but the output is opened and
    // didReceiveResponse called only when the head is new, meaning the first one or one with a
    // different status code. A declared length above the maximum fails before any body is read; a
    // missing length is recorded as -1.
    if (!m_reply || m_stopping)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const bool first = !m_response || m_response->statusCode != status.toInt();
    URLResponse response;
    response.url = m_reply->url();
    response.statusCode = status.toInt();
    for (const auto& pair : m_reply->rawHeaderPairs())
        response.headers.insert(QString::fromLatin1(pair.first), QString::fromLatin1(pair.second));
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    response.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    m_response = std::move(response);
    if (m_response->expectedContentLength > m_maximumResponseLength) {
        failTooLarge();
        return;
    }
    if (first) {
        if (m_output && !m_output->isOpen())
            m_output->open(QIODevice::WriteOnly);
        didReceiveResponse();
    }
}

void AFURLConnectionOperation::readAvailable()
{
    if (!m_reply || m_stopping)
        return;
    // If data arrives before metadata, the head is taken first so that progress can report the
    // expected length.
    if (!m_response)
        takeResponseHead();
    // The transport's read buffer limit is advisory: when this thread falls behind, more than one
    // buffer may be waiting. Taking it a buffer at a time stops the count, and the copy, just past
    // the maximum whatever the transport holds.
    while (m_reply && !m_stopping && m_reply->isOpen()) {
        const QByteArray chunk = m_reply->read(kReadBufferSize);
        if (chunk.isEmpty())
            return;
        // The count is checked before writing, so the chunk that crosses the limit is never
        // stored. With a limit of 100, after 80 bytes a 30-byte chunk makes 110 and fails, leaving
        // 80 bytes written.
        m_totalBytesRead += chunk.size();
        if (m_totalBytesRead > m_maximumResponseLength) {
            failTooLarge();
            return;
        }
        // A short write counts as a failure, the same as having no output device.
        if (!m_output || m_output->write(chunk) != chunk.size()) {
            failConnection(makeError(NSURLErrorDomain, CannotWriteToFile,
                QStringLiteral("The reply could not be stored."), m_request.url));
            return;
        }
        if (m_downloadProgress)
            m_downloadProgress(
                chunk.size(), m_totalBytesRead, m_response ? m_response->expectedContentLength : -1);
    }
}

Error AFURLConnectionOperation::errorForReply() const
{
    const QNetworkReply::NetworkError code = m_reply->error();
    const QUrl url = m_request.url;
    const bool haveStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // An HTTP error status is a reply like any other; the HTTP checks judge it.
    const bool statusError
        = (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError)
        || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
    if (code == QNetworkReply::NoError || (haveStatus && statusError))
        return {};
    const QString text = m_reply->errorString();
    switch (code) {
    // Our own aborts disconnect the handlers first, so a cancellation seen here comes from the
    // transport, which cancels a reply when its transfer timeout runs out.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return makeError(NSURLErrorDomain, TimedOut, QStringLiteral("The request timed out."), url);
    case QNetworkReply::ConnectionRefusedError:
        return makeError(NSURLErrorDomain, CannotConnectToHost, text, url);
    case QNetworkReply::HostNotFoundError:
        return makeError(NSURLErrorDomain, CannotFindHost, text, url);
    case QNetworkReply::RemoteHostClosedError:
        return makeError(NSURLErrorDomain, NetworkConnectionLost, text, url);
    case QNetworkReply::SslHandshakeFailedError:
        return makeError(NSURLErrorDomain, SecureConnectionFailed, text, url);
    case QNetworkReply::ProtocolUnknownError:
        return makeError(NSURLErrorDomain, UnsupportedURL, text, url);
    default:
        // If a status line was received, the connection failed mid-reply; otherwise the cause is
        // unknown.
        return makeError(NSURLErrorDomain, haveStatus ? NetworkConnectionLost : Unknown, text, url);
    }
}

void AFURLConnectionOperation::replyFinished()
{
    if (!m_reply || m_stopping)
        return;
    const std::shared_ptr<AFURLConnectionOperation> keep = weak_from_this().lock();
    // Takes the head, drains the remaining data, then judges the error. Either of the first two
    // steps can fail the operation and set m_stopping, which is checked after each step.
    takeResponseHead();
    if (m_stopping)
        return;
    readAvailable();
    if (m_stopping)
        return;
    const Error error = errorForReply();
    if (!error.isNull()) {
        failConnection(error);
        return;
    }
    if (m_outputIsMemory)
        m_responseData = static_cast<QBuffer*>(m_output.get())->data();
    if (m_output)
        m_output->close();
    // deleteLater because this runs inside the reply's finished signal.
    m_reply->deleteLater();
    m_reply = nullptr;
    finish();
}

void AFURLConnectionOperation::failConnection(const Error& error)
{
    // Records the error, aborts and releases the reply as the destructor does, closes the output
    // and finishes. Bytes already in a memory buffer are not copied into m_responseData.
    const std::shared_ptr<AFURLConnectionOperation> keep = weak_from_this().lock();
    m_connectionError = error;
    if (m_reply) {
        m_stopping = true;
        QObject::disconnect(m_reply, nullptr, m_reply, nullptr); // ours only; Qt keeps its own
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_output)
        m_output->close();
    finish();
}

void AFURLConnectionOperation::failTooLarge()
{
    // The limit is formatted in traditional 1024-based units with no decimals, so 10485760 reads
    // "10 MB". When the URL has no host, the whole URL names the source.
    const QString limit
        = QLocale::c().formattedDataSize(m_maximumResponseLength, 0, QLocale::DataSizeTraditionalFormat);
    const QString host = m_request.url.host().isEmpty() ? m_request.url.toString() : m_request.url.host();
    failConnection(makeError(NSURLErrorDomain, DataLengthExceedsMaximum,
        QStringLiteral("The reply from %1 is larger than %2, the most the program takes from a web service.")
            .arg(host, limit),
        m_request.url));
}

void AFURLConnectionOperation::finish()
{
    setState(State::Finished);
}

void AFURLConnectionOperation::cancel()
{
    // With a reply in flight, the operation fails at once with a Cancelled error. Otherwise only
    // the flag is set, and the operation finishes when it is started.
    if (isFinished() || m_cancelled)
        return;
    m_cancelled = true;
    if (m_reply)
        failConnection(makeError(NSURLErrorDomain, Cancelled, QStringLiteral("cancelled"), m_request.url));
    else
        notifyStateObservers(); // a queue starts a cancelled operation at once, so it can finish
}

void AFURLConnectionOperation::pause()
{
    // Allowed from Ready or Executing; willPause is called only when executing. The reply is
    // aborted without recording an error, and the finish notification is posted although the state
    // is Paused.
    if (isPaused() || isFinished() || m_cancelled)
        return;
    const std::shared_ptr<AFURLConnectionOperation> keep = weak_from_this().lock();
    if (isExecuting())
        willPause();
    setState(State::Paused);
    if (m_reply) {
        m_stopping = true;
        QObject::disconnect(m_reply, nullptr, m_reply, nullptr); // ours only; Qt keeps its own
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    NotificationCenter::defaultCenter().postNotificationName(
        AFNetworkingOperationDidFinishNotification, this);
}

void AFURLConnectionOperation::resume()
{
    // Goes from Paused to Ready and then through start, which sends the whole request again.
    if (!isPaused())
        return;
    setState(State::Ready);
    willResume();
    start();
}

QString AFURLConnectionOperation::responseString() const
{
    // Decodes with the charset named by the response when Qt has a decoder for it; otherwise, or
    // with no response, as UTF-8.
    const QString name = m_response ? m_response->textEncodingName() : QString();
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(m_responseData);
    }
    return QString::fromUtf8(m_responseData);
}

QString AFURLConnectionOperation::description() const
{
    return QStringLiteral("<%1: %2, state: %3, cancelled: %4 request: %5, response: %6>")
        .arg(typeName(), QStringLiteral("0x%1").arg(quintptr(this), 0, 16), stateName(m_state),
            m_cancelled ? QStringLiteral("YES") : QStringLiteral("NO"), m_request.url.toString(),
            m_response ? QString::number(m_response->statusCode) : QStringLiteral("(null)"));
}
