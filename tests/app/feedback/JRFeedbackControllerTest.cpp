/*
 * Tests the multipart form builder, the splitting of the feedback template and the feedback form.
 * The builder is checked byte for byte and for the shape of its boundaries, and the template is
 * checked for how it is cut into sections. The form is driven against a local WebServiceStub whose
 * address the fixture stores in the defaults under JRFeedbackURL. The form tests check the fields
 * sent, the handling of failed replies and of a missing or unusable address, the text kept for
 * each section, replies arriving after a form was closed, and the system profile.
 */
#include "JRFeedbackController.h"

#include "EventLoopWait.h"
#include "JRSystemProfile.h"
#include "KitchoraController.h"
#include "RecordingPresenter.h"
#include "ScratchUserDefaults.h"
#include "WebServiceStub.h"
#include "postForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace
{

// The value of one text part of a multipart body.
QString partValue(const QByteArray& body, const QByteArray& name)
{
    // The part is found by its Content-Disposition line; the value starts after the blank line
    // that ends the part's headers and runs up to the next CRLF "--" boundary line.
    const QByteArray head = "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
    qsizetype start = body.indexOf(head);
    // An absent part yields a marker rather than an empty string, so a missing field cannot pass
    // for an empty value.
    if (start < 0)
        return QStringLiteral("<missing>");
    // Plus 4 skips the CRLF CRLF itself; in the body below, the part named feedbackType gives
    // "BUG".
    start = body.indexOf("\r\n\r\n", start) + 4;
    const qsizetype end = body.indexOf("\r\n--", start);
    return QString::fromUtf8(body.mid(start, end - start));
}

TEST(postFormTest, BodyAndHeadersAreByteExact)
{
    // A fixed boundary makes the body predictable; the third field is raw bytes including a zero
    // byte.
    const postForm::Request request = postForm::requestWithURLPostForm(QUrl("http://127.0.0.1/feedback"),
        { { "feedbackType", QStringLiteral("BUG") }, { "feedback", QStringLiteral("Crème\r\nbrûlée") },
            { "raw", QByteArray("\x00\x01", 2) } },
        "x-mime-boundary-B");
    // The body opens with a CRLF before the first boundary and closes with the boundary followed
    // by "--"; text parts are marked as UTF-8 plain text, and the byte-array part has no
    // Content-Type line.
    const QByteArray expected = "\r\n--x-mime-boundary-B\r\n"
                                "Content-Disposition: form-data; name=\"feedbackType\"\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                "BUG"
                                "\r\n--x-mime-boundary-B\r\n"
                                "Content-Disposition: form-data; name=\"feedback\"\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                                "Cr\xc3\xa8me\r\nbr\xc3\xbbl\xc3\xa9"
                                "e"
                                "\r\n--x-mime-boundary-B\r\n"
                                "Content-Disposition: form-data; name=\"raw\"\r\n"
                                "\r\n"
        + QByteArray("\x00\x01", 2) + "\r\n--x-mime-boundary-B--\r\n";
    EXPECT_EQ(request.body, expected);
    EXPECT_EQ(request.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
        "multipart/form-data; boundary=x-mime-boundary-B");
    // Content-Length is the exact size of the expected body.
    EXPECT_EQ(request.request.rawHeader("Content-Length"), QByteArray::number(expected.size()));
}

TEST(postFormTest, BoundariesNeedNoQuotesAndDiffer)
{
    const QString one = postForm::newBoundary();
    // RFC 2045 token characters that RFC 2046 also allows in a boundary: no ":", "/", "=" or "?".
    EXPECT_TRUE(QRegularExpression("^x-mime-boundary-[A-Za-z0-9-]{36}$").match(one).hasMatch())
        << one.toStdString();
    EXPECT_LE(one.size(), 70);
    // Two calls must give different boundaries.
    EXPECT_NE(one, postForm::newBoundary());
}

TEST(JRFeedbackTemplateTest, TheTemplateIsCutAtTheSeparators)
{
    // The separator is a line of two dashes with a blank line on each side; missing sections are
    // empty, and anything past the third separator stays inside the third section, as in the last
    // case, where "c", the separator and "d" form section three.
    const struct {
        const char* text;
        std::array<QString, 3> sections;
    } cases[] = {
        { "bug\n\n--\n\nfeature\n\n--\n\nsupport", { "bug", "feature", "support" } },
        { "bug\n\n--\n\nfeature", { "bug", "feature", "" } },
        { "only", { "only", "", "" } },
        { "a\n\n--\n\nb\n\n--\n\nc\n\n--\n\nd", { "a", "b", "c\n\n--\n\nd" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JRFeedbackController::sectionsOfTemplate(QString::fromUtf8(c.text)), c.sections) << c.text;
}

class JRFeedbackControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test's form posts to the stub, which answers "thanks" unless a test changes the
        // route.
        stub.route("POST", "/feedback", WebServiceStub::Reply::text("thanks"));
        defaults.defaults().setObject(stub.baseURL().resolved(QUrl("feedback")).toString(), JRFeedbackURL);
    }

    void TearDown() override
    {
        // Closes any form still open, flushes the deleteLater calls so the shared controller is
        // really gone, and lets the stub finish its requests before it is destroyed.
        if (JRFeedbackController* form = JRFeedbackController::sharedController())
            form->closeFeedback();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stub.settle();
    }

    JRFeedbackController* openForm()
    {
        JRFeedbackController* form = JRFeedbackController::showFeedback(presenter);
        // Both boxes are cleared, so a plain submit sends the suppressed placeholders for the
        // email and the hardware profile.
        form->includeHardwareDetailsCheckbox()->setChecked(false);
        form->includeEmailAddressCheckbox()->setChecked(false);
        return form;
    }

    // The form counts as closed once no shared controller exists.
    static bool closed() { return JRFeedbackController::sharedController() == nullptr; }

    ScratchUserDefaults defaults;
    RecordingPresenter presenter;
    WebServiceStub stub;
};

TEST_F(JRFeedbackControllerTest, SuppressedDetailsAreSentAndA2xxReplyClosesTheForm)
{
    JRFeedbackController* form = openForm();
    EXPECT_EQ(form->windowTitle(), "Kitchora Feedback");
    form->textView()->setPlainText("It crashed.");
    form->submitAction();
    // A 2xx reply closes the form; waitUntil polls until then.
    ASSERT_TRUE(waitUntil(closed));
    ASSERT_EQ(stub.requests().size(), 1);
    const WebServiceStub::Request& request = stub.requests().first();
    EXPECT_EQ(request.path(), "/feedback");
    EXPECT_TRUE(request.header("Content-Type").startsWith("multipart/form-data; boundary=x-mime-boundary-"));
    EXPECT_EQ(partValue(request.body, "feedbackType"), "BUG");
    EXPECT_EQ(partValue(request.body, "feedback"), "It crashed.");
    // The cleared boxes send placeholders instead of the address and the profile.
    EXPECT_EQ(partValue(request.body, "email"), "<email suppressed>");
    EXPECT_EQ(partValue(request.body, "systemProfile"), "<systemProfile suppressed>");
    EXPECT_EQ(partValue(request.body, "appName"), KitchoraController::processName());
    EXPECT_EQ(partValue(request.body, "bundleID"), JRFeedbackController::bundleIdentifier);
    EXPECT_TRUE(presenter.errors.isEmpty());
}

TEST_F(JRFeedbackControllerTest, AFailedReplyIsShownAndTheTextKept)
{
    // A redirect counts as failure just like server and client errors; each one must be shown,
    // keep the text and unlock the form.
    for (const int status : { 500, 302, 404 }) {
        SCOPED_TRACE(status);
        stub.failNext(1, WebServiceStub::Reply::text("no", "text/plain", status));
        JRFeedbackController* form = openForm();
        form->textView()->setPlainText("Please add timers.");
        // The count before submitting, so the wait below ends on this round's error and not an
        // earlier one.
        const int errors = int(presenter.errors.size());
        form->submitAction();
        // The text is locked while the request is in flight, and unlocked again once the failure
        // is shown.
        EXPECT_TRUE(form->textView()->isReadOnly());
        ASSERT_TRUE(waitUntil([&] { return presenter.errors.size() > errors; }));
        EXPECT_FALSE(closed());
        EXPECT_EQ(form->textView()->toPlainText(), "Please add timers.");
        EXPECT_FALSE(form->textView()->isReadOnly());
        EXPECT_TRUE(form->submitButton()->isEnabled());
    }
    // Sent once the service answers.
    JRFeedbackController::sharedController()->submitAction();
    ASSERT_TRUE(waitUntil(closed));
}

TEST_F(JRFeedbackControllerTest, WithoutAnAddressNothingIsSentAndTheTextKept)
{
    // A file address is unusable; the check happens at submit without any request, which is why
    // the error count is read at once without waiting.
    defaults.defaults().setObject(QStringLiteral("file:///etc/passwd"), JRFeedbackURL);
    JRFeedbackController* form = openForm();
    form->textView()->setPlainText("Hello");
    form->submitAction();
    ASSERT_EQ(presenter.errors.size(), 1);
    const QString why = presenter.errors.first().localizedDescription;
    EXPECT_TRUE(why.contains("cannot be sent yet")) << why.toStdString();
    // The message must not mention the defaults key.
    EXPECT_FALSE(why.contains("JRFeedbackURL")) << "the user is told no internal key";
    EXPECT_FALSE(closed());
    EXPECT_EQ(form->textView()->toPlainText(), "Hello");
    EXPECT_TRUE(stub.requests().isEmpty());
}

TEST_F(JRFeedbackControllerTest, EachKindKeepsItsTextAndSupportIncludesTheAddress)
{
    JRFeedbackController* form = openForm();
    form->textView()->setPlainText("bug text");
    // Each section keeps its own text: changing section replaces the text view's content, and
    // changing back restores it.
    form->sectionControl()->setCurrentIndex(JRFeedbackController::Feature);
    EXPECT_NE(form->textView()->toPlainText(), "bug text");
    form->textView()->setPlainText("feature text");
    form->sectionControl()->setCurrentIndex(JRFeedbackController::Support);
    // Choosing Support checks the email box, and it stays checked after moving to other sections,
    // which is why the address appears in the fields below.
    EXPECT_TRUE(form->includeEmailAddressCheckbox()->isChecked());
    form->sectionControl()->setCurrentIndex(JRFeedbackController::Bug);
    EXPECT_EQ(form->textView()->toPlainText(), "bug text");
    form->sectionControl()->setCurrentIndex(JRFeedbackController::Feature);
    EXPECT_EQ(form->textView()->toPlainText(), "feature text");
    form->emailAddressComboBox()->setEditText("cook@example.org");
    // Fields in order: type, text, email.
    const postForm::Fields fields = form->formFields("profile");
    EXPECT_EQ(fields.at(0).second.toString(), "FEATURE");
    EXPECT_EQ(fields.at(1).second.toString(), "feature text");
    EXPECT_EQ(fields.at(2).second.toString(), "cook@example.org");
}

TEST_F(JRFeedbackControllerTest, ALateReplyCannotCloseANewerForm)
{
    WebServiceStub::Reply held = WebServiceStub::Reply::text("thanks");
    // The stub holds the reply until released, so the first form can be cancelled and replaced
    // while its request is still open.
    held.hold = true;
    stub.route("POST", "/feedback", held);
    JRFeedbackController* first = openForm();
    first->submitAction();
    ASSERT_TRUE(waitUntil([&] { return stub.heldCount() == 1; }));
    first->cancelAction();
    // Deletes the cancelled form now, so the next openForm makes a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    JRFeedbackController* second = openForm();
    second->textView()->setPlainText("second");
    // The first form's late reply must neither close the second form nor change its text.
    stub.releaseHeld();
    stub.settle();
    EXPECT_EQ(JRFeedbackController::sharedController(), second);
    EXPECT_EQ(second->textView()->toPlainText(), "second");
}

TEST_F(JRFeedbackControllerTest, TheSystemProfileIsReadAndSentWhenAllowed)
{
    JRFeedbackController* form = openForm();
    // With the box checked, the system profile is read and sent in place of the placeholder; it
    // must contain kernel and uname lines.
    form->includeHardwareDetailsCheckbox()->setChecked(true);
    form->submitAction();
    ASSERT_TRUE(waitUntil(closed));
    ASSERT_EQ(stub.requests().size(), 1);
    const QString profile = partValue(stub.requests().first().body, "systemProfile");
    EXPECT_TRUE(profile.contains("Kernel: ")) << profile.toStdString();
    EXPECT_TRUE(profile.contains("uname: ")) << profile.toStdString();
}

} // namespace

TEST_F(JRFeedbackControllerTest, WithoutAnAddressTheFormSaysSoBeforeTheUserTypes)
{
    // An empty address and an unusable file address must both be flagged as soon as the form
    // opens.
    for (const char* address : { "", "file:///etc/passwd" }) {
        SCOPED_TRACE(address);
        defaults.defaults().setObject(QString::fromUtf8(address), JRFeedbackURL);
        JRFeedbackController* form = openForm();
        EXPECT_FALSE(form->noAddressNotice()->isHidden());
        // Both the notice and the submit button's tooltip must say why nothing can be sent,
        // without naming the defaults key.
        for (const QString& said : { form->noAddressNotice()->text(), form->submitButton()->toolTip() }) {
            EXPECT_TRUE(said.contains("Feedback cannot be sent yet")) << said.toStdString();
            EXPECT_FALSE(said.contains("JRFeedbackURL")) << said.toStdString();
        }
        EXPECT_FALSE(form->submitButton()->isEnabled());
        // Closed and deleted each round, so the next openForm builds a form that reads the address
        // again.
        form->closeFeedback();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // With the stub's address back in place, a new form hides the notice and enables submit.
    defaults.defaults().setObject(stub.baseURL().resolved(QUrl("feedback")).toString(), JRFeedbackURL);
    JRFeedbackController* form = openForm();
    EXPECT_TRUE(form->noAddressNotice()->isHidden());
    EXPECT_TRUE(form->submitButton()->isEnabled());
}
