/*
 * An HTTP client for the web recipe service: it builds paths and parameters for recipe, picture,
 * search and account calls and sends them through the AFHTTPClient base. Most calls go through
 * standardCommunicationOfType, which refuses to send without a usable base address, adds a hashed
 * request ID to writes and retries up to kTries times. It does not retry a POST that may have
 * arrived, or a reply over the size limit. Picture and permalink fetches use httpGetURL's own
 * retry loop, and picture upload sends one multipart request. Every request needs the base address
 * set at construction, and the regkey is created and stored the first time it is needed.
 */
#include "QLMKitchoraCloudAgent.h"

#include "AFNetworkingErrors.h"
#include "AFPropertyListRequestOperation.h"
#include "Base64.h"
#include "InputBudget.h"
#include "IsEmpty.h"
#include "Log.h"
#include "RunLoop.h"
#include "URIQuery.h"
#include "UUID.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>

namespace
{

// Appended after the regkey and username before hashing; changing it changes every request ID
// sent.
constexpr QLatin1String kRequestIDSalt("brinypike");
const QString kUsernameKey = QStringLiteral("user[username]");
const QString kRegkeyKey = QStringLiteral("user[regkey]");
const QString kRequestIDKey = QStringLiteral("user[requestID]");
const QString kSearchFlagKey = QStringLiteral("recipe[searchFlag]");

// A function-local static, so the provider exists before first use. It is empty until set, and
// username() then reads the defaults.
std::function<QString()>& usernameProvider()
{
    static std::function<QString()> provider;
    return provider;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("QLMKitchoraCloudAgent", text);
}

// A reply over the budget would be as large the next time: asking again only reads it again.
bool worthAnotherTry(const Error& error)
{
    // Only this one length error stops retries; every other failure is tried again while tries
    // remain.
    return !(error.domain == NSURLErrorDomain && error.code == AFNetworkingErrors::DataLengthExceedsMaximum);
}

} // namespace

// Usable only with a valid http or https address that has a host. Otherwise every request fails
// soon with notConfiguredError, and an empty address from configuredBaseURL gives false.
QLMKitchoraCloudAgent::QLMKitchoraCloudAgent(const QUrl& baseURL)
    : AFHTTPClient(baseURL)
    , m_configured(baseURL.isValid() && !baseURL.host().isEmpty()
          && (baseURL.scheme() == QLatin1String("http") || baseURL.scheme() == QLatin1String("https")))
{
    // Replies are read by the property-list operation class.
    registerHTTPOperationClass<AFPropertyListRequestOperation>();
}

QLMKitchoraCloudAgent::~QLMKitchoraCloudAgent()
{
    *m_alive = false;
}

QLMKitchoraCloudAgent& QLMKitchoraCloudAgent::sharedCloudAgent()
{
    // Made once, on the first call, and never deleted, so references to it stay valid until the
    // process ends.
    static QLMKitchoraCloudAgent* agent = newCloudAgent().release();
    return *agent;
}

std::unique_ptr<QLMKitchoraCloudAgent> QLMKitchoraCloudAgent::newCloudAgent()
{
    return std::make_unique<QLMKitchoraCloudAgent>(configuredBaseURL());
}

QUrl QLMKitchoraCloudAgent::configuredBaseURL()
{
    const QString text
        = UserDefaults::standardUserDefaults().stringForKey(KitchoraCloudExpectedBaseURL).trimmed();
    // A blank, invalid or host-less text, or a scheme other than http or https, yields an empty
    // address, which the constructor marks as not configured.
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    // recipeAddress joins paths to this text directly. Without the slash, a base path "/api"
    // followed by "recipes" would read "/apirecipes".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

QString QLMKitchoraCloudAgent::username()
{
    // A set provider takes precedence over the stored name.
    if (usernameProvider())
        return usernameProvider()();
    return UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("KROnlineUsername"));
}

void QLMKitchoraCloudAgent::setUsernameProvider(std::function<QString()> provider)
{
    usernameProvider() = std::move(provider);
}

QString QLMKitchoraCloudAgent::regkey()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QString key = defaults.stringForKey(KitchoraCloudRegkey);
    // The first call creates and stores a UUID; every later call returns that same key.
    if (isEmpty(key)) {
        key = UUID::mg_stringWithNewUUID();
        defaults.setObject(key, KitchoraCloudRegkey);
    }
    return key;
}

QString QLMKitchoraCloudAgent::hashedRequestIDForUsername(const QString& username, const QString& regkey)
{
    const QByteArray text = (regkey + username + kRequestIDSalt).toUtf8();
    // MD5 gives 16 bytes, which Base64 writes as 24 characters ending in "==".
    return Base64::base64EncodedString(QCryptographicHash::hash(text, QCryptographicHash::Md5));
}

QString QLMKitchoraCloudAgent::redacted(QString text)
{
    const QString key = UserDefaults::standardUserDefaults().stringForKey(KitchoraCloudRegkey);
    if (!key.isEmpty()) {
        text.replace(key, QStringLiteral("<account key>"));
        // The key can appear percent-escaped inside an address, so both forms are replaced.
        text.replace(URIQuery::encodePercentEscapesPerRFC2396(key), QStringLiteral("<account key>"));
    }
    return text;
}

QString QLMKitchoraCloudAgent::idText(const QVariant& recipeID)
{
    // A variant that does not convert gives an empty string, which becomes an empty path segment.
    return recipeID.toString();
}

Error QLMKitchoraCloudAgent::notConfiguredError()
{
    return Error { errorDomain(), NotConfiguredError, tr("No web recipe service is configured."), {} };
}

void QLMKitchoraCloudAgent::failSoon(const Failure& failure, const Error& error)
{
    if (!failure)
        return;
    // The failure is posted, so it never runs before the caller's request call has returned.
    RunLoop::postToMain([failure, error] { failure(error); });
}

void QLMKitchoraCloudAgent::failForGood(const Failure& failure, const Error& failed)
{
    // Callers log what they get: the account key in a failing address stays out of it.
    Error error = failed;
    error.localizedDescription = redacted(error.localizedDescription);
    // Only string values of userInfo are redacted; other values pass through unchanged.
    for (auto it = error.userInfo.begin(); it != error.userInfo.end(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            it.value() = redacted(it.value().toString());
    }
    // The caller's failure runs first, then the general handler; both get the redacted error.
    if (failure)
        failure(error);
    if (m_generalFailureHandler)
        m_generalFailureHandler(error);
}

// --- The retrying path ---

void QLMKitchoraCloudAgent::standardGetPath(
    const QString& path, const QVariantMap& parameters, Success success, Failure failure)
{
    // Each path starts with kTries and no previous error.
    standardCommunicationOfType(
        GetMethod, path, parameters, std::move(success), std::move(failure), kTries, {});
}

void QLMKitchoraCloudAgent::standardPostPath(
    const QString& path, const QVariantMap& parameters, Success success, Failure failure)
{
    standardCommunicationOfType(
        PostMethod, path, parameters, std::move(success), std::move(failure), kTries, {});
}

void QLMKitchoraCloudAgent::standardPutPath(
    const QString& path, const QVariantMap& parameters, Success success, Failure failure)
{
    standardCommunicationOfType(
        PutMethod, path, parameters, std::move(success), std::move(failure), kTries, {});
}

// retryCounter counts down with each failed try, and error carries the last failure. For example,
// when a try with counter 1 fails, the call repeats with 0, which reports that failure through
// failForGood without sending.
void QLMKitchoraCloudAgent::standardCommunicationOfType(int method, const QString& path,
    const QVariantMap& parameters, Success success, Failure failure, int retryCounter, const Error& error)
{
    if (!m_configured) {
        failSoon(failure, notConfiguredError());
        return;
    }
    // Only GET, POST and PUT are sent; any other value fails soon.
    if (method != GetMethod && method != PostMethod && method != PutMethod) {
        failSoon(failure,
            Error { errorDomain(), BadRequestMethodError,
                tr("The request method %1 is not known.").arg(method), {} });
        return;
    }
    if (retryCounter <= 0) {
        failForGood(failure, error);
        return;
    }
    QVariantMap sent = parameters;
    // The request ID is added only to a POST or PUT that carries both username and regkey and has
    // no ID yet; changeUsername supplies its own.
    if (method != GetMethod && !sent.contains(kRequestIDKey) && sent.contains(kUsernameKey)
        && sent.contains(kRegkeyKey)) {
        sent.insert(kRequestIDKey,
            hashedRequestIDForUsername(
                sent.value(kUsernameKey).toString(), sent.value(kRegkeyKey).toString()));
    }

    // Callbacks hold only a weak pointer and do nothing once it can no longer be locked, so a
    // destroyed agent is not called back into.
    std::weak_ptr<bool> alive = m_alive;
    auto onSuccess = [success](AFHTTPRequestOperation&, const QVariant& reply) {
        if (success)
            success(reply);
    };
    // The block keeps the original parameters, not sent; a retry computes the same request ID
    // again.
    auto onFailure = [this, alive, method, path, parameters, success, failure, retryCounter](
                         AFHTTPRequestOperation& operation, const Error& failed) {
        if (!alive.lock())
            return;
        // A write that may have arrived is not sent again, so the service never gets it twice.
        if ((method == PostMethod && AFNetworkingErrors::mayHaveReachedService(failed))
            || !worthAnotherTry(failed)) {
            failForGood(failure, failed);
            return;
        }
        // The logged description goes through redacted, because the failing address can contain
        // the regkey.
        Log::logf(QStringLiteral("Retry counter #%1, %2"), retryCounter, redacted(operation.description()));
        standardCommunicationOfType(method, path, parameters, success, failure, retryCounter - 1, failed);
    };
    switch (method) {
    case GetMethod:
        getPath(path, sent, onSuccess, onFailure);
        break;
    case PostMethod:
        postPath(path, sent, onSuccess, onFailure);
        break;
    // Only PUT reaches this branch after the method check above.
    default:
        putPath(path, sent, onSuccess, onFailure);
        break;
    }
}

void QLMKitchoraCloudAgent::httpGetURL(const QUrl& url, Success success, Failure failure, bool highPriority)
{
    httpGetURL(url, std::move(success), std::move(failure), kTries, {}, highPriority);
}

// The address is used as given, with kRequestTimeout and a high or low queue priority.
void QLMKitchoraCloudAgent::httpGetURL(const QUrl& url, Success success, Failure failure, int retryCounter,
    const Error& error, bool highPriority)
{
    if (!m_configured) {
        failSoon(failure, notConfiguredError());
        return;
    }
    if (retryCounter <= 0) {
        failForGood(failure, error);
        return;
    }
    URLRequest request;
    request.url = url;
    request.timeoutInterval = kRequestTimeout;
    auto operation = std::make_shared<AFHTTPRequestOperation>(request);
    operation->setQueuePriority(
        highPriority ? AFURLConnectionOperation::High : AFURLConnectionOperation::Low);
    std::weak_ptr<bool> alive = m_alive;
    operation->setCompletionBlockWithSuccess(
        [success](AFHTTPRequestOperation&, const QVariant& reply) {
            if (success)
                success(reply);
        },
        [this, alive, url, success, failure, retryCounter, highPriority](
            AFHTTPRequestOperation&, const Error& failed) {
            // A failure not worth another try passes 0, so the next call reports it at once. Once
            // the agent is gone, the failure block is not called.
            if (alive.lock())
                httpGetURL(url, success, failure, worthAnotherTry(failed) ? retryCounter - 1 : 0, failed,
                    highPriority);
        });
    enqueueHTTPRequestOperation(operation);
}

QUrl QLMKitchoraCloudAgent::recipeAddress(const QVariant& recipeID, const QString& last) const
{
    // The base address ends in "/", so the segments follow it directly.
    const QString base = QString::fromUtf8(baseURL().toEncoded());
    // "/", "?" and "#" in the ID are escaped as well, so the ID stays one path segment; the base
    // string already ends in "/".
    return QUrl(base
            + QStringLiteral("recipes/%1/%2")
                  .arg(URIQuery::encodePercentEscapesPerRFC2396ButNot(
                           idText(recipeID), QString(), QStringLiteral("/?#")),
                      last),
        QUrl::TolerantMode);
}

// --- Operations ---

void QLMKitchoraCloudAgent::searchForTerms(
    const QStringList& terms, quint64 page, Success success, Failure failure)
{
    // If no query string can be built, the search goes out with an empty query part.
    const std::optional<QString> query = URIQuery::stringWithQueryDictionary(
        { { kUsernameKey, username() }, { QStringLiteral("page"), page } });
    // Each term is escaped whole, "&" and "," included, so only the joining commas stay.
    QStringList escapedTerms;
    for (const QString& term : terms)
        escapedTerms.append(
            URIQuery::encodePercentEscapesPerRFC2396ButNot(term, QString(), QStringLiteral("+=;&,")));
    const QString path = QStringLiteral("search.xml?%1&query=%2")
                             .arg(query.value_or(QString()), escapedTerms.join(QLatin1Char(',')));
    // Long pages are trimmed before success sees them.
    auto kept = [success = std::move(success)](const QVariant& reply) {
        if (success)
            success(keptSearchResults(reply));
    };
    standardGetPath(path, {}, std::move(kept), std::move(failure));
}

QVariant QLMKitchoraCloudAgent::keptSearchResults(const QVariant& reply)
{
    // The engine looks each result up in the library: a page of a hundred thousand would hold
    // the window for seconds, so only the first results of a page are kept.
    if (reply.typeId() != QMetaType::QVariantList || reply.toList().size() <= InputBudget::kWebSearchResults)
        return reply;
    Log::logf(QStringLiteral("Search reply of %1 results; keeping the first %2"), reply.toList().size(),
        InputBudget::kWebSearchResults);
    return reply.toList().mid(0, InputBudget::kWebSearchResults);
}

void QLMKitchoraCloudAgent::recipeForRecipeID(const QVariant& recipeID, Success success, Failure failure)
{
    standardGetPath(QStringLiteral("recipes/%1.xml")
                        .arg(URIQuery::encodePercentEscapesPerRFC2396ButNot(
                            idText(recipeID), QString(), QStringLiteral("/?#"))),
        {}, std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::recipesForRecipeIDs(
    const QVariantList& recipeIDs, Success success, Failure failure)
{
    // In pages, so no address grows with the number of results.
    const qsizetype perRequest = InputBudget::kWebResultIdentifiersPerRequest;
    qsizetype from = 0;
    // The IDs go out in pages of perRequest, each with its own success or failure call: 2N+1 IDs
    // in pages of N make three requests. An empty list still sends one request, with an empty
    // "ids" value.
    do {
        QStringList ids;
        for (const QVariant& recipeID : recipeIDs.mid(from, perRequest))
            ids.append(URIQuery::encodePercentEscapesPerRFC2396ButNot(
                idText(recipeID), QString(), QStringLiteral("+=;&,")));
        standardGetPath(
            QStringLiteral("recipes.xml?ids=%1").arg(ids.join(QLatin1Char(','))), {}, success, failure);
        from += perRequest;
    } while (from < recipeIDs.size());
}

void QLMKitchoraCloudAgent::imageForRecipeID(
    const QVariant& recipeID, Success success, Failure failure, bool highPriority)
{
    // Picture fetches use httpGetURL, so they get its timeout and priority.
    httpGetURL(recipeAddress(recipeID, QStringLiteral("image")), std::move(success), std::move(failure),
        highPriority);
}

void QLMKitchoraCloudAgent::imageForPath(const QString& path, Success success, Failure failure)
{
    httpGetURL(URLForPath(path), std::move(success), std::move(failure), false);
}

void QLMKitchoraCloudAgent::permalinkForRecipeID(const QVariant& recipeID, Success success, Failure failure)
{
    // Low priority. The reply bytes are the permalink text that the recipe mapper reads.
    httpGetURL(
        recipeAddress(recipeID, QStringLiteral("permalink")), std::move(success), std::move(failure), false);
}

void QLMKitchoraCloudAgent::uploadImageData(const QByteArray& data, int imageType, const QVariant& recipeID,
    Success success, ImageUploadFailure failure)
{
    // If not configured, the failure is posted with no operation.
    if (!m_configured) {
        if (failure)
            RunLoop::postToMain([failure] { failure(nullptr, notConfiguredError()); });
        return;
    }
    const QString name = username();
    const QString key = regkey();
    // This request bypasses standardCommunicationOfType, so the request ID is added here.
    const QVariantMap parameters {
        { kUsernameKey, name },
        { kRegkeyKey, key },
        { kRequestIDKey, hashedRequestIDForUsername(name, key) },
    };
    QString extension;
    QString contentType;
    // For an unknown type, the extension and content type stay empty and the upload is still sent.
    switch (imageType) {
    case JPEGImage:
        extension = QStringLiteral("jpg");
        contentType = QStringLiteral("image/jpeg");
        break;
    case PNGImage:
        extension = QStringLiteral("png");
        contentType = QStringLiteral("image/png");
        break;
    case JPEG2000Image:
        extension = QStringLiteral("jp2");
        contentType = QStringLiteral("image/jp2");
        break;
    default:
        Log::logf(QStringLiteral("Invalid image type %1"), QStringLiteral("uploadImageData"));
        break;
    }
    const URLRequest request = multipartFormRequestWithMethod(QByteArrayLiteral("POST"),
        QStringLiteral("recipes/%1/image.xml").arg(idText(recipeID)), parameters,
        [&](AFMultipartFormData& form) {
            form.appendPartWithFileData(data, QStringLiteral("recipe[image]"),
                QStringLiteral("image.%1").arg(extension), contentType);
        });
    auto operation = std::make_shared<AFHTTPRequestOperation>(request);
    // The lowest priority, so other requests go ahead of pictures.
    operation->setQueuePriority(AFURLConnectionOperation::VeryLow);
    std::weak_ptr<bool> alive = m_alive;
    operation->setCompletionBlockWithSuccess(
        [success](AFHTTPRequestOperation&, const QVariant& reply) {
            if (success)
                success(reply);
        },
        [this, alive, failure](AFHTTPRequestOperation& failed, const Error& error) {
            if (failure)
                failure(&failed, error);
            if (alive.lock() && m_generalFailureHandler)
                m_generalFailureHandler(error);
        });
    enqueueHTTPRequestOperation(operation);
}

void QLMKitchoraCloudAgent::uploadRecipePlist(
    const QVariantMap& plist, bool searchFlag, Success success, Failure failure)
{
    // Of the plist only the card text is sent, trimmed; the single fields are not sent.
    const QVariantMap parameters {
        { kUsernameKey, username() },
        { kRegkeyKey, regkey() },
        { QStringLiteral("recipe[vrcText]"), plist.value(QStringLiteral("vrcText")).toString().trimmed() },
        { kSearchFlagKey, searchFlag },
    };
    // A POST, so a failure that may have reached the service is not sent again.
    standardPostPath(QStringLiteral("recipes.xml"), parameters, std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::setSearchFlag(
    bool searchFlag, const QVariant& recipeID, Success success, Failure failure)
{
    const QVariantMap parameters {
        { kUsernameKey, username() },
        { kRegkeyKey, regkey() },
        { kSearchFlagKey, searchFlag },
    };
    // A PUT, so it is retried like a GET.
    standardPutPath(QStringLiteral("recipes/%1.xml").arg(idText(recipeID)), parameters, std::move(success),
        std::move(failure));
}

void QLMKitchoraCloudAgent::setRating(
    const QVariant& rating, const QVariant& recipeID, Success success, Failure failure)
{
    // The service reads a rating under the sharing flag's key; the path says it is a rating.
    const QVariantMap parameters {
        { kUsernameKey, username() },
        { kRegkeyKey, regkey() },
        { kSearchFlagKey, rating },
    };
    standardPostPath(QStringLiteral("/recipes/%1/rate.xml").arg(idText(recipeID)), parameters,
        std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::usernameForRegkey(const QString& regkey, Success success, Failure failure)
{
    // The regkey is escaped together with "/", "?", "#" and ";", so it stays one path segment.
    standardGetPath(
        QStringLiteral("users/%1.xml")
            .arg(URIQuery::encodePercentEscapesPerRFC2396ButNot(regkey, QString(), QStringLiteral("/?#;"))),
        {}, std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::usernameForCurrentRegkey(Success success, Failure failure)
{
    usernameForRegkey(regkey(), std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::createUsername(
    const QString& username, const QString& regkey, Success success, Failure failure)
{
    standardPostPath(QStringLiteral("users.xml"), { { kUsernameKey, username }, { kRegkeyKey, regkey } },
        std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::useCurrentRegKeyToCreateUserName(
    const QString& username, Success success, Failure failure)
{
    createUsername(username, regkey(), std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::changeUsername(const QString& oldUsername, const QString& newUsername,
    const QString& regkey, Success success, Failure failure)
{
    // No regkey parameter is sent, so the ID is computed here from the old username and the
    // regkey.
    const QVariantMap parameters {
        { QStringLiteral("user[currentUsername]"), oldUsername },
        { QStringLiteral("user[newUsername]"), newUsername },
        { kRequestIDKey, hashedRequestIDForUsername(oldUsername, regkey) },
    };
    standardPutPath(
        QStringLiteral("users/%1.xml")
            .arg(URIQuery::encodePercentEscapesPerRFC2396ButNot(regkey, QString(), QStringLiteral("/?#;"))),
        parameters, std::move(success), std::move(failure));
}

void QLMKitchoraCloudAgent::changeToUsernameFromOldUsername(
    const QString& oldUsername, Success success, Failure failure)
{
    // The new name is whatever username() gives now, so it must be stored or provided before this
    // call.
    changeUsername(oldUsername, username(), regkey(), std::move(success), std::move(failure));
}
