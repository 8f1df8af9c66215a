/*
 * Builds HTTP requests against one base URL and turns them into queued operations. The constructor
 * fills a map of default headers, and requestWithMethod copies that map into every request it
 * builds. Parameters go into the query string for GET, HEAD and DELETE, and into the body for
 * other methods, shaped by the parameter encoding. HTTPRequestOperationWithRequest picks an
 * operation type from the registered classes, newest first, and attaches the caller's blocks.
 * runPath and the verb helpers chain these two steps and hand the result to the operation queue,
 * while batch enqueueing wraps each operation's completion block to report progress and one final
 * completion on the main run loop.
 */
#include "AFHTTPClient.h"

#include "AFQueryStringComponent.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>

// Accept-Language lists the system UI languages in QLocale's order and then en-us at weight 0.8,
// so languages de-DE and fr give "de-DE, fr, en-us;q=0.8". The User-Agent falls back to "unknown"
// when no application version is set.
AFHTTPClient::AFHTTPClient(QUrl baseURL)
    : m_baseURL(std::move(baseURL))
{
    setDefaultHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    const QStringList languages = QLocale::system().uiLanguages();
    setDefaultHeader(QStringLiteral("Accept-Language"),
        QStringLiteral("%1, en-us;q=0.8").arg(languages.join(QStringLiteral(", "))));
    QString version = QCoreApplication::applicationVersion();
    setDefaultHeader(QStringLiteral("User-Agent"),
        QStringLiteral("%1/%2 (%3)")
            .arg(QCoreApplication::applicationName(), version.isEmpty() ? QStringLiteral("unknown") : version,
                QStringLiteral("unknown")));
}

AFHTTPClient::~AFHTTPClient() = default;

std::unique_ptr<AFHTTPClient> AFHTTPClient::clientWithBaseURL(const QUrl& baseURL)
{
    return std::make_unique<AFHTTPClient>(baseURL);
}

// An empty value removes the header instead of storing an empty one, so passing an empty value is
// how a caller drops a default. Only requests built afterwards see the change, because
// requestWithMethod copies the map when it builds each request.
void AFHTTPClient::setDefaultHeader(const QString& header, const QString& value)
{
    if (value.isEmpty())
        m_defaultHeaders.remove(header);
    else
        m_defaultHeaders.insert(header, value);
}

void AFHTTPClient::setAuthorizationHeaderWithUsername(const QString& username, const QString& password)
{
    // Basic scheme: "username:password" as UTF-8, then Base64. For example, user "a" with password
    // "b" gives the bytes "a:b" and the header "Basic YTpi".
    const QByteArray credentials = QStringLiteral("%1:%2").arg(username, password).toUtf8();
    setDefaultHeader(QStringLiteral("Authorization"),
        QStringLiteral("Basic %1").arg(QString::fromLatin1(credentials.toBase64())));
}

void AFHTTPClient::setAuthorizationHeaderWithToken(const QString& token)
{
    // Uses the same header key as the Basic form, so setting a token replaces any username and
    // password header, and the reverse.
    setDefaultHeader(QStringLiteral("Authorization"), QStringLiteral("Token token=\"%1\"").arg(token));
}

void AFHTTPClient::clearAuthorizationHeader()
{
    m_defaultHeaders.remove(QStringLiteral("Authorization"));
}

QUrl AFHTTPClient::URLForPath(const QString& path) const
{
    return m_baseURL.resolved(QUrl(path, QUrl::TolerantMode));
}

URLRequest AFHTTPClient::requestWithMethod(
    const QByteArray& method, const QString& path, const QVariantMap& parameters)
{
    URLRequest request;
    request.url = URLForPath(path);
    request.method = method;
    request.headers = m_defaultHeaders;
    request.timeoutInterval = kRequestTimeout;
    // Without parameters, the request gets no body and no Content-Type; only the URL, method,
    // default headers and timeout are set.
    if (parameters.isEmpty())
        return request;

    const QString query = AFQueryStringFromParametersWithEncoding(parameters);
    // The method comparison is exact, so a lowercase "get" takes the body branch. The '?' test
    // runs on the encoded URL, so a path that already has a query gets '&': /s?a=1 with {b: 2}
    // becomes /s?a=1&b=2.
    if (method == "GET" || method == "HEAD" || method == "DELETE") {
        const QString absolute = QString::fromUtf8(request.url.toEncoded());
        const QString joined = absolute
            + (absolute.contains(QLatin1Char('?')) ? QStringLiteral("&%1") : QStringLiteral("?%1"))
                  .arg(query);
        request.url = QUrl::fromEncoded(joined.toUtf8(), QUrl::TolerantMode);
        return request;
    }
    const QString charset = QStringLiteral("utf-8");
    // Every other method carries the parameters in the body, with a Content-Type that matches the
    // client's parameter encoding; the charset is always declared as utf-8.
    switch (m_parameterEncoding) {
    case FormURLParameterEncoding:
        request.setValueForHTTPHeaderField(
            QStringLiteral("application/x-www-form-urlencoded; charset=%1").arg(charset),
            QStringLiteral("Content-Type"));
        request.body = query.toUtf8();
        break;
    case JSONParameterEncoding: {
        request.setValueForHTTPHeaderField(
            QStringLiteral("application/json; charset=%1").arg(charset), QStringLiteral("Content-Type"));
        const QJsonDocument document = QJsonDocument::fromVariant(QVariant(parameters));
        // If the map cannot become a JSON document, the body stays empty while the JSON
        // Content-Type is still set.
        if (!document.isNull())
            request.body = document.toJson(QJsonDocument::Compact);
        break;
    }
    case PropertyListParameterEncoding:
        request.setValueForHTTPHeaderField(
            QStringLiteral("application/x-plist; charset=%1").arg(charset), QStringLiteral("Content-Type"));
        request.body = PropertyList::dataWithPropertyList(QVariant(parameters), PropertyList::Format::Xml);
        break;
    }
    return request;
}

URLRequest AFHTTPClient::multipartFormRequestWithMethod(
    const QByteArray& method, const QString& path, const QVariantMap& parameters, const BodyBlock& block)
{
    // Built with no parameters so that requestWithMethod adds neither a query nor a body; the
    // parameters become form parts below instead.
    URLRequest request = requestWithMethod(method, path, {});
    AFMultipartFormData formData;
    // Each flattened key/value pair becomes one part. Byte arrays go in raw, and other values go
    // in as their text description. A part whose bytes come out empty is dropped.
    for (const AFQueryStringComponent& component : AFQueryStringComponentsFromParameters(parameters)) {
        const QByteArray body = component.value().typeId() == QMetaType::QByteArray
            ? component.value().toByteArray()
            : AFParameterDescription(component.value()).toUtf8();
        if (!body.isEmpty())
            formData.appendPartWithFormData(body, component.key());
    }
    // The caller's block runs after the parameter parts are added, so the parts it appends follow
    // them in the body.
    if (block)
        block(formData);
    request.setValueForHTTPHeaderField(
        QStringLiteral("multipart/form-data; boundary=%1").arg(AFMultipartFormData::boundary()),
        QStringLiteral("Content-Type"));
    // The body is taken only after the block has run, so it holds everything the block appended.
    request.body = formData.data();
    return request;
}

std::shared_ptr<AFHTTPRequestOperation> AFHTTPClient::HTTPRequestOperationWithRequest(
    const URLRequest& request, SuccessBlock success, FailureBlock failure)
{
    std::shared_ptr<AFHTTPRequestOperation> operation;
    // Registered classes are tried from the last registered back to the first, and the first whose
    // canProcessRequest accepts the request builds the operation. A later registration therefore
    // wins for requests that both accept. Names with no entry in m_classes are skipped.
    for (qsizetype i = m_classNames.size() - 1; i >= 0 && !operation; --i) {
        const auto found = m_classes.constFind(m_classNames.at(i));
        if (found != m_classes.cend() && found->canProcessRequest(request))
            operation = found->make(request);
    }
    // Falls back to the plain HTTP operation when no registered class accepts the request.
    if (!operation)
        operation = std::make_shared<AFHTTPRequestOperation>(request);
    operation->setQueuePriority(AFURLConnectionOperation::Low);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
    return operation;
}

void AFHTTPClient::enqueueHTTPRequestOperation(const std::shared_ptr<AFURLConnectionOperation>& operation)
{
    m_operationQueue.addOperation(operation);
}

void AFHTTPClient::enqueueBatchOfHTTPRequestOperations(
    const QList<std::shared_ptr<AFHTTPRequestOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion)
{
    // An empty batch still reports completion, with an empty list, posted to the main run loop
    // rather than called inline. Progress is never called in this case.
    if (operations.isEmpty()) {
        if (completion)
            RunLoop::postToMain([completion] { completion({}); });
        return;
    }
    // A countdown shared by all wrappers of this batch. Each wrapper decrements it once, and the
    // batch completion fires when it reaches zero.
    auto remaining = std::make_shared<qsizetype>(operations.size());
    for (const auto& operation : operations) {
        // The operation's existing completion block, where the success and failure blocks live, is
        // captured and run first inside the wrapper, so they are not lost. All wrappers are
        // installed before the second loop enqueues anything, so none can finish unwrapped.
        std::function<void()> own = operation->completionBlock();
        operation->setCompletionBlock([own, remaining, operations, progress, completion] {
            if (own)
                own();
            // Posted after the operation's own blocks, which its completion posts first.
            RunLoop::postToMain([remaining, operations, progress, completion] {
                // Counts operations whose isFinished is true when this posted call runs, which can
                // exceed the number of wrappers run so far; with 3 operations, the first report
                // may already read 2 of 3.
                const qsizetype finished = std::count_if(operations.cbegin(), operations.cend(),
                    [](const auto& operation) { return operation->isFinished(); });
                if (progress)
                    progress(finished, operations.size());
                if (--*remaining == 0 && completion)
                    completion(operations);
            });
        });
    }
    for (const auto& operation : operations)
        enqueueHTTPRequestOperation(operation);
}

void AFHTTPClient::enqueueBatchOfHTTPRequestOperationsWithRequests(
    const QList<URLRequest>& requests, BatchProgressBlock progress, BatchCompletionBlock completion)
{
    QList<std::shared_ptr<AFHTTPRequestOperation>> operations;
    for (const URLRequest& request : requests)
        operations.append(HTTPRequestOperationWithRequest(request, nullptr, nullptr));
    enqueueBatchOfHTTPRequestOperations(operations, std::move(progress), std::move(completion));
}

// Only HTTP operations whose URL path equals path exactly are cancelled. The path is compared with
// the resolved URL's path, so it must be the full path, such as "/api/users", not the relative
// "users" given to getPath. An empty method matches every method.
void AFHTTPClient::cancelAllHTTPOperationsWithMethod(const QByteArray& method, const QString& path)
{
    for (const auto& operation : m_operationQueue.operations()) {
        if (!dynamic_cast<AFHTTPRequestOperation*>(operation.get()))
            continue;
        const URLRequest& request = operation->request();
        if (request.url.path() == path && (method.isEmpty() || request.method == method))
            operation->cancel();
    }
}

void AFHTTPClient::runPath(const QByteArray& method, const QString& path, const QVariantMap& parameters,
    SuccessBlock success, FailureBlock failure)
{
    // Builds the request and enqueues it at once; success or failure is delivered through the
    // operation's completion blocks.
    const URLRequest request = requestWithMethod(method, path, parameters);
    enqueueHTTPRequestOperation(
        HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure)));
}

void AFHTTPClient::getPath(
    const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    runPath(QByteArrayLiteral("GET"), path, parameters, std::move(success), std::move(failure));
}

void AFHTTPClient::postPath(
    const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    runPath(QByteArrayLiteral("POST"), path, parameters, std::move(success), std::move(failure));
}

void AFHTTPClient::putPath(
    const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    runPath(QByteArrayLiteral("PUT"), path, parameters, std::move(success), std::move(failure));
}

void AFHTTPClient::deletePath(
    const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    runPath(QByteArrayLiteral("DELETE"), path, parameters, std::move(success), std::move(failure));
}

void AFHTTPClient::patchPath(
    const QString& path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    runPath(QByteArrayLiteral("PATCH"), path, parameters, std::move(success), std::move(failure));
}

QString AFHTTPClient::description() const
{
    QStringList headers;
    for (auto it = m_defaultHeaders.cbegin(); it != m_defaultHeaders.cend(); ++it) {
        // The Authorization header is left out, so the credentials do not appear in the text.
        if (it.key() != QLatin1String("Authorization"))
            headers.append(QStringLiteral("%1 = %2").arg(it.key(), it.value()));
    }
    return QStringLiteral(
        "<AFHTTPClient: 0x%1, baseURL: %2, defaultHeaders: {%3}, registeredOperationClasses: (%4), "
        "operationQueue: %5 operations>")
        .arg(QString::number(quintptr(this), 16), m_baseURL.toString(), headers.join(QStringLiteral("; ")),
            m_classNames.join(QStringLiteral(", ")), QString::number(m_operationQueue.operationCount()));
}
