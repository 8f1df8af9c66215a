#pragma once

// Journeys of a second `kitchora` launch beside a running program on a private session bus.
#include "Journey.h"
#include "PrivateSessionBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <optional>

class HandOverJourney : public Journey
{
protected:
    void SetUp() override
    {
        Journey::SetUp();
        ASSERT_TRUE(m_cards.isValid());
        if (!m_sessionBus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed: launches beside a running program are not tried";
        bus = m_sessionBus.connect(QStringLiteral("program"));
    }

    // A small card file of one recipe, named after it.
    QString writeCard(const QString& name)
    {
        const QString path = m_cards.filePath(name + QStringLiteral(".vrc"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VRECIPECARD\nVERSION:1.0\nNAME:" + name.toUtf8()
            + "\nING:1:500;g;(null);flour;500 g flour\nDIR:1:Mix and bake.\nEND:VRECIPECARD\n");
        return path;
    }

    // Another `kitchora FILE…` on the same bus, as its main() runs it: the exit status it ends with,
    // or nullopt when it found no program to hand over to and would open the library itself.
    std::optional<int> launchAgainWith(const QStringList& files)
    {
        KitchoraProgram::Options options;
        options.files = files;
        options.bus = m_sessionBus.connect(QStringLiteral("second launch"));
        options.presenter = std::make_unique<RecordingPresenter>();
        KitchoraProgram second(std::move(options));
        return second.handOffToRunningProgram();
    }

    PrivateSessionBus m_sessionBus;
    QTemporaryDir m_cards;
};
