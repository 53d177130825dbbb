// The utility library's writer and bounded-parse tables against Gimbal's
// own build of it.
#include "utilities/bounded_parse_cases.h"
#include "utilities/xml_writer_cases.h"

namespace {

TEST(GimbalXmlWriterCases, BuiltTreesAreRefusedOrReadBack) { xml_writer_cases::RunTreeCases(); }
TEST(GimbalXmlWriterCases, ParsedDocumentsReadBackAsUtf8) { xml_writer_cases::RunDocumentCases(); }
TEST(GimbalBoundedParseCases, ThirtyTwoBitParsesHoldAtTheirLimits) {
  bounded_parse_cases::RunParseCases();
}

}  // namespace
