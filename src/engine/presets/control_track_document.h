// The control-track preset document (root "PresetChunkXMLTree" version "3"
// with a "Name", one "Preset", whose first child "Mixer_Controls" holds the
// Base64 of the Mixer_Controls blob), and the load and save shared by every
// control-track form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/presets/control_tables.h"
#include "engine/presets/mixer_controls_blob.h"
#include "engine/presets/preset_base.h"

namespace PresetConverter {

// 0 with the decoded blob (never empty); kPresetTreeInvalid when the text
// builds no valid tree; -1 for any other mismatch. Sets the flag from
// "HaveInternalAssignments" as soon as "Preset" is found.
int ReadControlTrackDocument(const std::string& text, const char* expected_name,
                             bool& has_internal_assignments, std::vector<uint8_t>& blob);

// The document text of a blob (an empty blob gives an empty Mixer_Controls):
// 0, or the writer's code and an empty text for a name XML cannot carry.
int WriteControlTrackDocument(const char* name, bool has_internal_assignments,
                              const std::vector<uint8_t>& blob, std::string& text);

// Parameter-list forms: every value record's control must have a row in the
// table whose parameter id is in the preset's list, and every listed
// parameter must be set. IndexParameters runs whenever the blob was not empty.
int LoadParameterControls(CPresetBase& preset, const std::string& text, const char* name,
                          MixerControlsForm form, ControlTable table);
// One control per listed parameter, in list order; cached per track index.
int SaveParameterControls(CPresetBase& preset, std::string& text, const char* name, MixerControlsForm form,
                          ControlTable table);

// ControlId-map forms: each value record's header copy must name the control
// of the header record before it; a later duplicate overwrites.
int LoadMapControls(WCControlTrackPresetBase& preset, const std::string& text, MixerControlsForm form);
// One control per map entry in ascending ControlId order; cached per track index.
int SaveMapControls(WCControlTrackPresetBase& preset, std::string& text, MixerControlsForm form);

}  // namespace PresetConverter
