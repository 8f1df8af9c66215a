/*
 * Builds a mailto: address that carries a subject and a body, then has the desktop open it in a
 * mail program. When xdg-open is on the PATH, it runs as a child process owned by context. A
 * failure to start, a crash or a nonzero exit reaches the failure handler later, with a short
 * reason. Without xdg-open, Qt's desktop services open the address, and the handler runs at once
 * if they cannot. Success is never reported.
 */
#include "MailComposer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

QUrl MailComposer::mailtoURL(const QString& subject, const QString& body)
{
    // Both parts are percent-encoded, so an '&', '=' or '#' in the body cannot cut the body short
    // or start another field. The bytes are then parsed strictly as already encoded.
    const QByteArray encoded
        = "mailto:?subject=" + QUrl::toPercentEncoding(subject) + "&body=" + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void MailComposer::composeMail(
    const QString& subject, const QString& body, FailureHandler failed, QObject* context)
{
    const QUrl address = mailtoURL(subject, body);
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (!QDesktopServices::openUrl(address))
            failed(QCoreApplication::translate("MailComposer", "no program opens mailto: addresses"));
        return;
    }
    const QString argument = address.toString(QUrl::FullyEncoded);
    // Owned by context, so an unfinished process goes when context does. It is deleted once it
    // fails to start or once it finishes.
    auto* process = new QProcess(context);
    process->setProgram(xdgOpen);
    process->setArguments({ argument });
    // Standard output is thrown away; standard error is kept to build the failure message.
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::errorOccurred, context, [process, failed](QProcess::ProcessError error) {
            // A crash also raises finished with a CrashExit status, so it is reported there rather
            // than here.
            if (error != QProcess::FailedToStart)
                return;
            failed(process->errorString());
            process->deleteLater();
        });
    QObject::connect(process, &QProcess::finished, context,
        [process, failed, argument](int exitCode, QProcess::ExitStatus status) {
            // xdg-open names what it failed to open: the whole message, no reason to show.
            const QString errors = QString::fromLocal8Bit(process->readAllStandardError())
                                       .trimmed()
                                       .replace(argument, QStringLiteral("mailto:"));
            process->deleteLater();
            // A crash gets a fixed message. A nonzero exit shows the last line of standard error,
            // with the long address already shortened to "mailto:". When nothing was written, the
            // message carries the exit status number instead.
            if (status != QProcess::NormalExit)
                failed(QCoreApplication::translate("MailComposer", "xdg-open stopped unexpectedly"));
            else if (exitCode != 0)
                failed(errors.isEmpty()
                        ? QCoreApplication::translate("MailComposer", "xdg-open ended with status %1")
                              .arg(exitCode)
                        : errors.section(u'\n', -1));
        });
    process->start();
}
