/*
 * Keeps a table of constant groups: each group key maps to a ConstantGroup of constant keys and
 * string values, held in m_constants and usually reached through the single instance from
 * defaultManager. importRecipeViewingConstants creates the recipe card's groups, with value key
 * paths, placeholders, labels and headings. importRecipeImportConstants then adds a choice string,
 * but only to groups that already exist, so it must run after the viewing import. Lookups go
 * forward, from a group and constant key to a value, or backward, from a value to the group that
 * holds it; the backward lookup scans every group.
 */
#include "ConstantManager.h"

#include "Localized.h"

ConstantManager& ConstantManager::defaultManager()
{
    // A function-local static is built on the first call; every later caller gets the same
    // instance and the same m_constants.
    static ConstantManager manager;
    return manager;
}

QString ConstantManager::constantForKey(const QString& constantKey, const QString& groupKey) const
{
    const ConstantGroup* group = constantGroupForGroupKey(groupKey);
    // A missing group gives a null QString, so callers can test the result with isNull as well as
    // isEmpty.
    return group ? group->value(constantKey) : QString();
}

ConstantGroup* ConstantManager::constantGroupForGroupKey(const QString& groupKey)
{
    const auto found = m_constants.find(groupKey);
    // Returns a pointer to the stored group itself, so edits through it (as setConstant makes)
    // change the table; null when the key is absent.
    return found == m_constants.end() ? nullptr : &found->second;
}

const ConstantGroup* ConstantManager::constantGroupForGroupKey(const QString& groupKey) const
{
    const auto found = m_constants.find(groupKey);
    return found == m_constants.end() ? nullptr : &found->second;
}

// Collects this constant key's value from every group that has it, keyed by group key; groups
// without the key are skipped, so an unknown key yields an empty map.
QMap<QString, QString> ConstantManager::constantsByGroupWithConstantKey(const QString& constantKey) const
{
    QMap<QString, QString> constants;
    for (const auto& [groupKey, group] : m_constants) {
        const auto found = group.constFind(constantKey);
        if (found != group.constEnd())
            constants.insert(groupKey, *found);
    }
    return constants;
}

const ConstantGroup* ConstantManager::constantGroupForConstant(const QString& value) const
{
    // groupKeyForConstant signals "not found" with a null string, which is why the test is isNull
    // and not isEmpty.
    const QString key = groupKeyForConstant(value);
    return key.isNull() ? nullptr : constantGroupForGroupKey(key);
}

// Searches every value of every group and returns the first match in m_constants' iteration order;
// if two groups held the same value, only one of them could be reported. Example: "name" is the
// name group's value key path, so it yields KRNameConstantGroup.
QString ConstantManager::groupKeyForConstant(const QString& value) const
{
    for (const auto& [groupKey, group] : m_constants) {
        for (const QString& constant : group) {
            if (constant == value)
                return groupKey;
        }
    }
    return QString();
}

void ConstantManager::addConstantGroupFromDictionary(const ConstantGroup& dictionary, const QString& groupKey)
{
    // operator[] creates the group when absent; keys in the dictionary overwrite equal keys and
    // other keys already in the group are kept, so repeated calls merge rather than replace.
    ConstantGroup& group = m_constants[groupKey];
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
        group.insert(it.key(), it.value());
}

void ConstantManager::addConstantGroup(
    const QString& groupKey, const QString& constant, const QString& constantKey)
{
    // Stores one constant and creates the group if needed; its argument order (group, value, key)
    // differs from setConstant's (value, key, group).
    m_constants[groupKey].insert(constantKey, constant);
}

void ConstantManager::setConstant(
    const QString& constant, const QString& constantKey, const QString& groupKey)
{
    // Only existing groups are updated; an unknown groupKey is ignored without creating anything,
    // unlike addConstantGroup.
    if (ConstantGroup* group = constantGroupForGroupKey(groupKey))
        group->insert(constantKey, constant);
}

void ConstantManager::importRecipeViewingConstants()
{
    ConstantManager& manager = defaultManager();
    manager.addConstantGroupFromDictionary(
        {
            { RVValueConstantKey, QStringLiteral("name") },
            { RVPlaceholderConstantKey, localized("Untitled Recipe") },
        },
        KRNameConstantGroup);
    manager.addConstantGroupFromDictionary(
        {
            { RVValueConstantKey, QStringLiteral("recipeDescription") },
            { RVPlaceholderConstantKey, localized("Description") },
        },
        KRDescriptionConstantGroup);

    // One row per labelled short field; each row becomes a group with a label (localized), a label
    // value (used as is), a value key path and a localized placeholder.
    const struct {
        const QString& group;
        const char* label;
        const QString& labelValue;
        const char* value;
        const char* placeholder;
    } labelled[] = {
        { KRYieldConstantGroup, "yield", RVYieldLabelAttribute, "yield", "Yield" },
        { KRTotalTimeConstantGroup, "time", RVTotalTimeLabelAttribute, "totalTime", "Cook Time" },
        { KRKitchenConstantGroup, "from", RVKitchenLabelAttribute, "kitchen.name", "Chef's Name" },
        { KRCategoryConstantGroup, "category", RVCategoryLabelAttribute, "category.name", "Category" },
        { KRCuisineConstantGroup, "cuisine", RVCuisineLabelAttribute, "cuisine.name", "Cuisine" },
    };
    for (const auto& field : labelled) {
        manager.addConstantGroupFromDictionary(
            {
                { RVLabelConstantKey, localized(field.label) },
                { RVLabelValueConstantKey, field.labelValue },
                { RVValueConstantKey, QString::fromLatin1(field.value) },
                { RVPlaceholderConstantKey, localized(field.placeholder) },
            },
            field.group);
    }

    // The three list sections each get an item key path, an item placeholder and a heading; the
    // heading text is later mapped back to its group to find a section on an edited card.
    const struct {
        const QString& group;
        const char* value;
        const char* placeholder;
        const char* heading;
    } lists[] = {
        { KRIngredientConstantGroup, "baseIngredient.name", "Ingredient", "ingredients" },
        { KRDirectionConstantGroup, "directions.text", "Direction", "directions" },
        { KRNoteConstantGroup, "notes.text", "Note", "notes:" },
    };
    for (const auto& list : lists) {
        manager.addConstantGroupFromDictionary(
            {
                { RVValueConstantKey, QString::fromLatin1(list.value) },
                { RVPlaceholderConstantKey, localized(list.placeholder) },
                { RVHeadingConstantKey, localized(list.heading) },
            },
            list.group);
    }

    // The online ID group holds only its value key path.
    manager.addConstantGroup(KROnlineIDConstantGroup, QStringLiteral("onlineID"), RVValueConstantKey);
}

void ConstantManager::importRecipeImportConstants()
{
    ConstantManager& manager = defaultManager();
    const struct {
        const QString& group;
        const char* choice;
    } choices[] = {
        { KRDescriptionConstantGroup, "Description" },
        { KRIngredientConstantGroup, "Ingredients" },
        { KRDirectionConstantGroup, "Directions" },
        { KRNoteConstantGroup, "Notes" },
        { KRNameConstantGroup, "Name" },
        { KRTotalTimeConstantGroup, "Time" },
        { KRYieldConstantGroup, "Yield" },
        { KRCategoryConstantGroup, "Category" },
        { KRCuisineConstantGroup, "Cuisine" },
        { KRKitchenConstantGroup, "From" },
    };
    // Each choice goes into an existing group; any group not yet created by
    // importRecipeViewingConstants drops its choice without notice.
    for (const auto& choice : choices)
        manager.setConstant(localized(choice.choice), RIChoiceConstantKey, choice.group);
}
