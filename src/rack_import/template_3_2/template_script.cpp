#include "rack_import/template_3_2/template_script.h"

#include <stdexcept>

namespace TCPRD9i {

const std::string& MixerSessionTemplateScript() {
  throw std::logic_error("TCPRD9i::MixerSessionTemplateScript() - the 3.2 template is not built yet");
}

}  // namespace TCPRD9i
