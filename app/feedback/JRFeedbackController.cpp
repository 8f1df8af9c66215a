/*
 * Runs a single feedback dialog, held in s_shared and reused by showFeedback until it closes. Each
 * of the three sections keeps its own text as a fragment in m_sectionStrings. The fragment is
 * saved whenever the user switches sections or submits. Submit sets m_sending, gets the system
 * profile (read on a worker thread, or a suppression text), and postFeedback posts the form to
 * feedbackURL. replyFinished judges only the reply held in m_reply, and finishSending either
 * closes the dialog or restores editing and shows the problem through the presenter. closeFeedback
 * aborts any pending reply, forgets the dialog and deletes it later.
 */
#include "JRFeedbackController.h"

#include "JRSystemProfile.h"
#include "KitchoraController.h"
#include "Localized.h"
#include "Log.h"
#include "Presenter.h"
#include "UserDefaults.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

// A QPointer, so it reads null once the dialog has been deleted and the next showFeedback builds a
// fresh one.
QPointer<JRFeedbackController> JRFeedbackController::s_shared;

namespace
{

// The three section prompts joined by separator; sectionsOfTemplate cuts them apart again in Bug,
// Feature, Support order.
QString templateText()
{
    return localized("Describe the problem: what you did, what you expected to happen and what happened "
                     "instead.\n\n")
        + JRFeedbackController::separator
        + localized("Describe the feature you would like, and how it would help you.\n\n")
        + JRFeedbackController::separator + localized("Ask your question; we answer by e-mail.\n\n");
}

} // namespace

JRFeedbackController* JRFeedbackController::showFeedback(Presenter& presenter)
{
    if (!s_shared)
        s_shared = new JRFeedbackController(presenter);
    // Checked on every showing, since the address setting may have changed while the form stayed
    // open.
    s_shared->refreshAddress();
    s_shared->show();
    s_shared->raise();
    s_shared->activateWindow();
    return s_shared;
}

JRFeedbackController* JRFeedbackController::sharedController()
{
    return s_shared;
}

QString JRFeedbackController::feedbackType(int section)
{
    static const std::array<QString, 3> names { QStringLiteral("BUG"), QStringLiteral("FEATURE"),
        QStringLiteral("SUPPORT") };
    // Any other number, such as -1 or 3, gives an empty string.
    return section >= 0 && section < 3 ? names[size_t(section)] : QString();
}

std::array<QString, 3> JRFeedbackController::sectionsOfTemplate(const QString& text)
{
    std::array<QString, 3> sections;
    // For example, "A" + separator + "B" gives {"A", "B", ""}. Text without a separator goes whole
    // into section 0, and anything after a third separator stays in section 2.
    const qsizetype first = text.indexOf(separator);
    if (first < 0) {
        sections[0] = text;
        return sections;
    }
    sections[0] = text.left(first);
    // The search starts past the end of the first separator, so the same separator is not found
    // twice.
    const qsizetype second = text.indexOf(separator, first + separator.size());
    if (second < 0) {
        sections[1] = text.mid(first + separator.size());
        return sections;
    }
    sections[1] = text.mid(first + separator.size(), second - first - separator.size());
    sections[2] = text.mid(second + separator.size());
    return sections;
}

JRFeedbackController::JRFeedbackController(Presenter& presenter, QWidget* parent)
    : QDialog(parent)
    , m_presenter(presenter)
{
    m_network = new QNetworkAccessManager(this);
    m_sectionControl = new QTabBar;
    m_sectionControl->addTab(tr("Bug Report"));
    m_sectionControl->addTab(tr("Feature Request"));
    m_sectionControl->addTab(tr("Support"));
    m_sectionControl->setExpanding(false);
    // Connected only after the tabs exist, so adding the first tab (which makes it current) does
    // not call switchSectionAction.
    connect(m_sectionControl, &QTabBar::currentChanged, this, &JRFeedbackController::switchSectionAction);
    m_textView = new QTextEdit;
    m_textView->setAcceptRichText(false);
    m_includeHardwareDetailsCheckbox = new QCheckBox(tr("Include hardware and system details"));
    m_includeHardwareDetailsCheckbox->setChecked(true);
    m_includeEmailAddressCheckbox = new QCheckBox(tr("Include my e-mail address:"));
    m_emailAddressComboBox = new QComboBox;
    m_emailAddressComboBox->setEditable(true);
    m_emailAddressComboBox->setMinimumWidth(220);
    m_progress = new QProgressBar;
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(120);
    m_progress->hide();
    m_submitButton = new QPushButton(tr("Submit"));
    m_submitButton->setDefault(true);
    connect(m_submitButton, &QPushButton::clicked, this, &JRFeedbackController::submitAction);
    auto* cancel = new QPushButton(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &JRFeedbackController::cancelAction);

    auto* email = new QHBoxLayout;
    email->addWidget(m_includeEmailAddressCheckbox);
    email->addWidget(m_emailAddressComboBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progress);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_submitButton);
    m_noAddressNotice = new QLabel(
        localized("Feedback cannot be sent yet: this copy of Kitchora has no address to send it to."));
    m_noAddressNotice->setWordWrap(true);
    m_noAddressNotice->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_noAddressNotice);
    layout->addWidget(m_sectionControl, 0, Qt::AlignHCenter);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_includeHardwareDetailsCheckbox);
    layout->addLayout(email);
    layout->addLayout(buttons);
    resize(560, 420);
    // Called last because it fills the text view and the combo box built above.
    windowDidLoad();
}

void JRFeedbackController::windowDidLoad()
{
    // The program's own name: the process may run under another (a test, a renamed binary).
    setWindowTitle(tr("Kitchora Feedback"));
    const std::array<QString, 3> sections = sectionsOfTemplate(templateText());
    for (size_t i = 0; i < sections.size(); ++i)
        m_sectionStrings[i] = QTextDocumentFragment::fromPlainText(sections[i]);
    showSection(Bug);
    // The desktop keeps no card of the user's own; the conventional variable names the address.
    const QString address = qEnvironmentVariable("EMAIL").trimmed();
    if (!address.isEmpty()) {
        m_emailAddressComboBox->addItem(address);
        m_emailAddressComboBox->setCurrentIndex(0);
    } else {
        // An index of -1 leaves the editable address field blank rather than showing an empty
        // item.
        m_emailAddressComboBox->setCurrentIndex(-1);
    }
}

void JRFeedbackController::refreshAddress()
{
    const bool configured = !feedbackURL().isEmpty();
    m_noAddressNotice->setVisible(!configured);
    // Left alone while sending, so a send in progress keeps Submit disabled.
    if (!m_sending)
        m_submitButton->setEnabled(configured);
    m_submitButton->setToolTip(configured ? QString() : m_noAddressNotice->text());
}

void JRFeedbackController::showSection(int section)
{
    m_textView->clear();
    QTextCursor cursor(m_textView->document());
    cursor.insertFragment(m_sectionStrings[size_t(section)]);
    cursor.movePosition(QTextCursor::Start);
    // The caret starts one line down from the top, below the first line of the section's prompt.
    cursor.movePosition(QTextCursor::Down);
    m_textView->setTextCursor(cursor);
}

void JRFeedbackController::storeCurrentSection()
{
    // The whole document is kept, so switching back to this section restores the user's edits.
    m_sectionStrings[size_t(m_currentSection)] = QTextDocumentFragment(m_textView->document());
}

void JRFeedbackController::switchSectionAction(int section)
{
    // Also ends the loop when the setCurrentIndex below emits currentChanged: the nested call
    // finds m_currentSection already equal to section and returns.
    if (section < 0 || section > Support || section == m_currentSection)
        return;
    // Must run before m_currentSection changes, or the text would be stored in the new section's
    // slot.
    storeCurrentSection();
    m_currentSection = section;
    if (m_sectionControl->currentIndex() != section)
        m_sectionControl->setCurrentIndex(section);
    showSection(section);
    if (section == Support)
        m_includeEmailAddressCheckbox->setChecked(true);
}

void JRFeedbackController::submitAction()
{
    if (m_sending)
        return;
    // formFields reads m_sectionStrings, not the text view, so the visible edits are saved first.
    storeCurrentSection();
    m_sending = true;
    m_textView->setReadOnly(true);
    m_submitButton->setEnabled(false);
    m_progress->show();
    if (!m_includeHardwareDetailsCheckbox->isChecked()) {
        postFeedback(QStringLiteral("<systemProfile suppressed>"));
        return;
    }
    // Reading the profile touches files: off the main thread, and back to it with the text.
    QPointer<JRFeedbackController> self(this);
    QThread* thread = QThread::create([self] {
        const QString profile = JRSystemProfile::systemProfile();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, profile] {
                // Runs on the main thread. Posts only if the dialog still exists, has not been
                // cancelled or finished, and has not already sent a request.
                if (self && self->m_sending && !self->m_reply)
                    self->postFeedback(profile);
            },
            Qt::QueuedConnection);
    });
    // The worker thread deletes itself once the profile has been read and handed back.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void JRFeedbackController::cancelAction()
{
    closeFeedback();
}

QUrl JRFeedbackController::feedbackURL()
{
    QString address = UserDefaults::standardUserDefaults().stringForKey(JRFeedbackURL);
    if (address.trimmed().isEmpty())
        address = KitchoraController::infoValueForKey(JRFeedbackURL).toString();
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

postForm::Fields JRFeedbackController::formFields(const QString& systemProfile) const
{
    // currentText, so an address the user typed counts as well as the one from the environment.
    const QString email = m_includeEmailAddressCheckbox->isChecked() ? m_emailAddressComboBox->currentText()
                                                                     : QStringLiteral("<email suppressed>");
    return {
        { QStringLiteral("feedbackType"), feedbackType(m_currentSection) },
        { QStringLiteral("feedback"), m_sectionStrings[size_t(m_currentSection)].toPlainText() },
        { QStringLiteral("email"), email },
        { QStringLiteral("appName"), KitchoraController::processName() },
        { QStringLiteral("bundleID"), bundleIdentifier },
        { QStringLiteral("version"), KitchoraController::buildVersion() },
        { QStringLiteral("systemProfile"), systemProfile },
    };
}

void JRFeedbackController::postFeedback(const QString& systemProfile)
{
    const QUrl url = feedbackURL();
    // The address is read again at send time, so a setting cleared while the profile was being
    // read is caught here.
    if (url.isEmpty()) {
        finishSending(false,
            localized("Feedback cannot be sent yet: this copy of Kitchora has no address to send it to. "
                      "Nothing was sent; your text is kept."));
        return;
    }
    const postForm::Request request = postForm::requestWithURLPostForm(url, formFields(systemProfile));
    QNetworkReply* reply = m_network->post(request.request, request.body);
    // Marks the request that counts; replyFinished ignores any other reply and closeFeedback
    // aborts this one.
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void JRFeedbackController::replyFinished(QNetworkReply* reply)
{
    // Every reply is deleted later, including replies that arrive too late to decide anything.
    reply->deleteLater();
    // A reply to an earlier attempt decides nothing.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    // Reads as 0 when the reply carries no HTTP status, which fails the 2xx test.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        finishSending(true, QString());
        return;
    }
    const QString reason = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                    : QStringLiteral("HTTP %1").arg(status);
    Log::logf(QStringLiteral("-[JRFeedback connection:didFailWithError:%1]"), reason);
    finishSending(false,
        localized("Your feedback could not be sent (%1). Your text is kept; please try again later.")
            .arg(reason));
}

void JRFeedbackController::finishSending(bool sent, const QString& problem)
{
    m_sending = false;
    if (sent) {
        closeFeedback();
        return;
    }
    // Editing and Submit come back; refreshAddress may then disable Submit again if the address
    // has gone.
    m_textView->setReadOnly(false);
    m_submitButton->setEnabled(true);
    m_progress->hide();
    refreshAddress();
    Error error;
    error.domain = QStringLiteral("JRFeedbackController");
    error.code = 1;
    error.localizedDescription = problem;
    m_presenter.presentError(error);
}

void JRFeedbackController::closeFeedback()
{
    if (QNetworkReply* reply = m_reply.data()) {
        // m_reply is cleared before abort, so the finished signal that abort causes is treated as
        // stale in replyFinished.
        m_reply = nullptr;
        reply->abort();
    }
    m_sending = false;
    hide();
    if (s_shared == this)
        s_shared = nullptr;
    // Deferred because closeFeedback runs inside this dialog's own handlers, such as a button
    // click or a reply's finished signal.
    deleteLater();
}

void JRFeedbackController::reject()
{
    closeFeedback();
}

void JRFeedbackController::closeEvent(QCloseEvent* event)
{
    // The close box behaves like Cancel: the event is accepted and the dialog is forgotten and
    // deleted.
    event->accept();
    closeFeedback();
}
