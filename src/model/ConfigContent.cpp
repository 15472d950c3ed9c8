/*
 * Takes and restores snapshots of the working configuration, holding its model lock throughout.
 * share reuses the previous snapshot's part when it compares equal and otherwise allocates a new
 * immutable copy. samePart lets equality stop at pointer identity, so comparing snapshots that
 * share parts avoids deep comparisons.
 */
#include "model/ConfigContent.h"

#include "model/WorkingConfig.h"

#include <mutex>

namespace keyvane::model {

namespace {

template <typename T> bool samePart(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b)
{
    // Identical pointers, two nulls included, are equal without comparing contents.
    if (a == b)
        return true;
    // A null part never equals a present one, even one holding empty content.
    if (!a || !b)
        return false;
    return *a == *b;
}

// The part of `previous` when it holds the same value, else a new copy of `value`.
template <typename T> std::shared_ptr<const T> share(const T& value, const std::shared_ptr<const T>* previous)
{
    if (previous != nullptr && *previous && **previous == value)
        return *previous;
    return std::make_shared<const T>(value);
}

} // namespace

bool operator==(const ConfigContent& a, const ConfigContent& b)
{
    return samePart(a.block, b.block) && samePart(a.macros, b.macros) && samePart(a.texts, b.texts);
}

ConfigContent CopyConfigContent(const WorkingConfig& config, const ConfigContent* previous)
{
    std::lock_guard lock(config.ModelLock());
    ConfigContent content;
    // Without a block, content.block stays null, and restoring such content releases the block.
    if (const ConfigBlock* block = config.Block())
        content.block = share(*block, previous != nullptr ? &previous->block : nullptr);
    content.macros = share(config.Macros(), previous != nullptr ? &previous->macros : nullptr);
    content.texts = share(config.Texts(), previous != nullptr ? &previous->texts : nullptr);
    return content;
}

void RestoreConfigContent(WorkingConfig& config, const ConfigContent& content)
{
    std::lock_guard lock(config.ModelLock());
    if (content.block)
        config.InstallBlock(std::make_unique<ConfigBlock>(*content.block));
    else
        config.ReleaseBlock();
    config.InstallMacros(content.macros ? *content.macros : std::vector<MacroRecord>{});
    if (content.texts)
        config.Texts() = *content.texts;
    else
        config.ReleaseTexts();
    config.MarkChanged();
}

} // namespace keyvane::model
