#pragma once

#include "Error.h"

#include <QList>
#include <QString>
#include <functional>

class ManagedObject;
class ManagedObjectContext;

// The store's one repair policy for a save that validation refuses: the objects the error names
// as missing a mandatory property are deleted, and when nothing else stood in the way the save is
// tried again, at most kMaximumRepairs times. What a caller does when that is not enough (ask the
// user, drop a recipe, stop an import) stays the caller's.
namespace RepairingSave
{

constexpr int kMaximumRepairs = 100;

using Save = std::function<bool(ManagedObjectContext&, Error*)>;

// The objects of the context's that `error` names as missing a mandatory property (a single
// error or the details of several), and whether it names nothing else.
struct Invalid {
    QList<ManagedObject*> objects;
    bool onlyMissingProperties = false;
};
Invalid invalidObjects(const Error& error, const ManagedObjectContext& context);

// Saves through `save` (none: the context's own save), repairing as above. True once the context
// has nothing left to save; false with the last save error in `error`. Each failed save is logged
// under `who`.
bool save(ManagedObjectContext& context, const QString& who, Error* error = nullptr, const Save& save = {});

// "description (domain code)", as the log writes an error.
QString describe(const Error& error);

} // namespace RepairingSave
