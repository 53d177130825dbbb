/*
 * Joins the schema, lookup rows and generated session rows into one SQL script.
 */
#include "rack_import/template_3_2/template_script.h"

#include "rack_import/template_3_2/template_parts.h"

namespace TCPRD9i {

const std::string& MixerSessionTemplateScript() {
  // Built on the first call only; later calls return the same string.
  static const std::string script = std::string(mixer_template::kSchemaSql) + "\n" +
                                    mixer_template::kFixedRowsSql + "\n" +
                                    mixer_template::TemplateSessionRowsSql() + "--COMMIT;\n";
  return script;
}

}  // namespace TCPRD9i
