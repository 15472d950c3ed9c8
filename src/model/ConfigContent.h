#pragma once

// A copy of what the working configuration holds (the assignment block of all profiles, the macro library and the
// assignment texts), kept to put it back later (undo and redo). The parts are immutable and shared: a copy taken
// with an earlier one at hand shares every part that did not change, so a history of copies costs one part per
// edit, not one configuration.

#include "model/AssignmentTexts.h"
#include "model/ConfigBlock.h"
#include "model/MacroRecord.h"

#include <memory>
#include <vector>

namespace keyvane::model {

class WorkingConfig;

struct ConfigContent {
    std::shared_ptr<const ConfigBlock> block; // null: the configuration had no block
    std::shared_ptr<const std::vector<MacroRecord>> macros;
    std::shared_ptr<const AssignmentTexts> texts;

    // Same content, part by part (shared parts compare without looking inside).
    friend bool operator==(const ConfigContent& a, const ConfigContent& b);
};

// Copies the content under the model lock. Parts equal to those of `previous` (when given) are shared with it.
ConfigContent CopyConfigContent(const WorkingConfig& config, const ConfigContent* previous = nullptr);

// Puts the content back under the model lock and marks the configuration changed (the revision moves on, so an
// Apply that ran before no longer counts for it). Parts missing from `content` (a default-made one) install
// nothing: an empty library, no texts, no block.
void RestoreConfigContent(WorkingConfig& config, const ConfigContent& content);

} // namespace keyvane::model
