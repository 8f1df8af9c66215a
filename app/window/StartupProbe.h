#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class QWidget;

// Measures the program's own start and quit for the start-up benchmark: when the environment
// names a file in KITCHORA_STARTUP_PROBE, the first paint of the watched window is timed from the
// probe's construction (the top of main), the window is then closed as the user would quit, and
// the quit is timed until the probe is destroyed (after everything else in main). The window is
// responsive when the event loop has done the work queued by the first paint; the resident memory
// is read then, with its private (anonymous) and file-backed parts: the store's file, mapped for
// reading, counts as resident where the kernel maps it, though the kernel may drop those pages
// at any time. The figures go to the file as one line: "shown_ms=<ms> quit_ms=<ms>
// responsive_ms=<ms> resident_mb=<MB> anon_mb=<MB> file_mb=<MB>". With
// KITCHORA_STARTUP_PROBE_KEEPS_WINDOW=1 the window stays open for whoever drives it (the
// side-by-side script), and the quit is timed from the window's close. Inactive otherwise. Main
// thread only.
class StartupProbe : public QObject
{
public:
    // nullptr when KITCHORA_STARTUP_PROBE is unset or empty.
    static std::unique_ptr<StartupProbe> fromEnvironment();

    explicit StartupProbe(const QString& reportPath, bool keepsWindow = false);
    ~StartupProbe() override;

    // Watches `window` for its first paint; then closes it from the next event-loop pass.
    void watch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Clock = std::chrono::steady_clock;

    QString m_reportPath;
    QPointer<QWidget> m_window;
    Clock::time_point m_start;
    double m_shownMs = -1;
    double m_responsiveMs = -1;
    double m_residentMb = -1;
    double m_anonMb = -1;
    double m_fileMb = -1;
    std::chrono::steady_clock::time_point m_quitStart;
    bool m_quitting = false;
    bool m_keepsWindow = false;
};
