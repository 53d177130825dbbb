// The pieces the 3.2 template script is put together from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TCPRD9i {
namespace mixer_template {

extern const char* const kSchemaSql;     // pragmas, tables, indexes, views, triggers
extern const char* const kFixedRowsSql;  // lookup tables, settings and bookkeeping rows

// One row of `plugin_preset` of the template session.
struct TemplatePreset {
  int32_t id;
  std::string text;
  int32_t ref_count;  // the template snapshot plug-ins that refer to it
};

// Presets 0 to 31: empty, channel presets and control-track presets.
std::vector<TemplatePreset> TemplatePresets();

// The channel preset (version-2 chunk) of a built-in mixer component.
std::string ChannelPresetText(const std::string& sub_comp, bool reset, bool with_selected_slot);
// The control-track preset (version-3 chunk) of a group chainer.
std::string ControlPresetText(const std::string& name, int32_t cluster_type, int32_t group_index);

// Chainers, plugs, the routes row, snapshot chainers, presets and snapshot
// plug-ins of the template session, as SQL.
std::string TemplateSessionRowsSql();

// A text as an SQL literal; line feeds are spelled "\n" inside
// replace(..., '\n', char(10)), so the stored text holds real line feeds.
std::string SqlTextLiteral(const std::string& text);

}  // namespace mixer_template
}  // namespace TCPRD9i
