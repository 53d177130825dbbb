// The writer and bounded-parse tables against Ferrule's build of the utility
// library; tests/legacy runs them against Gimbal's.
#include "bounded_parse_cases.h"
#include "xml_writer_cases.h"

namespace {

TEST(XmlWriterCases, BuiltTreesAreRefusedOrReadBack) { xml_writer_cases::RunTreeCases(); }
TEST(XmlWriterCases, ParsedDocumentsReadBackAsUtf8) { xml_writer_cases::RunDocumentCases(); }
TEST(BoundedParseCases, ThirtyTwoBitParsesHoldAtTheirLimits) { bounded_parse_cases::RunParseCases(); }

}  // namespace
