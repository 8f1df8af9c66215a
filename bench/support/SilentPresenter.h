#pragma once

#include "Presenter.h"

// The first run takes the library given (the sample one unless told); nothing else is asked. What
// would have been told to the user is counted; an alert is answered with its first button.
class SilentPresenter : public Presenter
{
public:
    explicit SilentPresenter(LibraryChoice start = LibraryChoice::Sample)
        : m_start(start)
    {
    }
    void presentError(const Error&) override { ++errors; }
    void showMessage(const QString&) override { ++errors; }
    int runAlert(const QString&, const QStringList&) override
    {
        ++alerts;
        return 0;
    }
    LibraryChoice chooseStartingLibrary() override { return m_start; }
    bool runPrintPanel(QPrinter&) override { return false; }
    QStringList runOpenPanel(const OpenPanel&) override { return {}; }
    QString runExportPanel(const ExportPanel&) override { return {}; }
    UsernameSheetAnswer runEditUsernameSheet(const QString&) override { return {}; }
    UsernameSheetAnswer runFirstSubmitUsernameSheet() override { return {}; }
    std::optional<QString> runAddIngredientSheet(
        const std::function<std::optional<QString>(const QString&)>&) override
    {
        return std::nullopt;
    }
    void beep() override { }
    int runSuppressibleAlert(const QString&, const QString&, const QStringList&, bool*) override { return 0; }
    int errors = 0;
    int alerts = 0; // answered with their first button

private:
    LibraryChoice m_start;
};
