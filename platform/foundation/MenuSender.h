#pragma once

#include <QAction>
#include <QMetaType>
#include <QVariant>

// What the sender of a menu command stands for.
namespace MenuSender
{

// The T* the sender is itself, or the one in the data of the QAction that sent the command;
// nullptr when neither holds one.
template <typename T> T* representedObject(const QVariant& sender)
{
    if (sender.metaType() == QMetaType::fromType<T*>())
        return sender.value<T*>();
    if (auto* action = qobject_cast<QAction*>(sender.value<QObject*>())) {
        const QVariant data = action->data();
        if (data.metaType() == QMetaType::fromType<T*>())
            return data.value<T*>();
    }
    return nullptr;
}

} // namespace MenuSender
