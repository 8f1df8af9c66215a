#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// A transparent view with a busy indicator kept in its centre, shown over the import window
// while an import runs or a document is read; below the indicator, what it waits for and a
// Cancel button when given.
class ProgressOverlayView : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressOverlayView(QWidget* parent = nullptr);

    QWidget* progressIndicator() const;
    void setMessage(const QString& message);
    QString message() const;
    // Shows a Cancel button that runs `cancel`.
    void setCancelAction(std::function<void()> cancel);
    QPushButton* cancelButton() const { return m_cancel; }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_animating; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Keeps the indicator in the centre of the view.
    void frameDidChange();

    QProgressBar* m_progressIndicator = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_animating = false;
};
