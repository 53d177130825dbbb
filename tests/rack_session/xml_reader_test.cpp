// The streaming XML reader: line feeding and progress, dispatch by path to
// handlers and subtree listeners, handler failures, boolean texts, and the
// writer's output checked by an independent XML parser.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/lexical_cast.hpp>

#include "rack_session/tcxs/tcxs_file.h"
#include "rack_session/xml/value_handler.h"
#include "rack_session/xml/xml_parser.h"
#include "rack_session/xml/xml_writer.h"
#include "rack_test_util.h"
#include "support/fifo_watch.h"
#include "support/scratch.h"

using namespace tc_session;

namespace {

// Records every event it receives as one text line.
class Recorder : public IXmlHanlder {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string tag) : log(log), tag(std::move(tag)) {}
  void start_element(const char* name, const char**) override { log->push_back(tag + " <" + name); }
  void end_element(const char* name) override { log->push_back(tag + " >" + name); }
  void character_data(const char* text, int length) override {
    const std::string t(text, static_cast<size_t>(length));
    if (t.find_first_not_of(" \n") != std::string::npos) log->push_back(tag + " " + t);
  }

 private:
  std::vector<std::string>* log;
  std::string tag;
};

class Thrower : public IXmlHanlder {
 public:
  void start_element(const char*, const char**) override {}
  void end_element(const char*) override { throw std::runtime_error("handler failed"); }
  void character_data(const char*, int) override {}
};

// Runs python3 with a script on stdin-free command line; returns its output.
std::string RunPython(const std::string& script_path, const std::string& arg) {
  const std::string command = "python3 '" + script_path + "' '" + arg + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace

TEST(XmlReader, ProgressCountsLineReads) {
  const std::string dir = ko_test::ScratchDir();
  const struct {
    const char* text;
    std::vector<int32_t> calls;
  } cases[] = {
      {"<a>\n<b/>\n</a>\n", {1, 2, 3, 4}},
      {"<a>\n<b/>\n</a>", {1, 2, 3}},
      {"", {1}},  // no root element: the final chunk fails after the one read
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/doc.xml";
    rack_test::WriteFile(path, c.text);
    const TcxsFile file = TcxsFile::Read(path);
    std::vector<int32_t> calls;
    XmlParser parser;
    try {
      parser.parse_xml_text(file.text(), file.path(), [&](int32_t n) { calls.push_back(n); });
    } catch (const xml_parser_error& error) {
      EXPECT_STREQ(c.text, "");
      const std::string* named = boost::get_error_info<tag_errinfo_xml_file_path>(error);
      ASSERT_NE(named, nullptr);
      EXPECT_EQ(*named, path);
    }
    EXPECT_EQ(calls, c.calls);
    // The import's step count is sized by the same reads.
    EXPECT_EQ(file.line_reads(), c.calls.size()) << c.text;
  }
}

// The one read of a tcxs file: a missing file names its path and cause; a
// folder or FIFO at the name is refused at once, the FIFO never waited on.
TEST(XmlReader, ATcxsFileIsReadOnceFromARegularFileOnly) {
  const std::string dir = ko_test::ScratchDir();
  try {
    TcxsFile::Read(dir + "/missing.tcxs");
    ADD_FAILURE() << "a missing file was read";
  } catch (const xml_parser_failed_to_open_file& error) {
    const std::string* named = boost::get_error_info<tag_errinfo_xml_file_path>(error);
    const int* cause = boost::get_error_info<boost::errinfo_errno>(error);
    ASSERT_TRUE(named && cause);
    EXPECT_EQ(*named, dir + "/missing.tcxs");
    EXPECT_EQ(*cause, ENOENT);
  }
  ASSERT_EQ(::mkfifo((dir + "/fifo.tcxs").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder.tcxs").c_str(), 0700), 0);
  const struct {
    const char* leaf;
    const char* said;
  } refused[] = {{"fifo.tcxs", "something other than a regular file (a FIFO, device or socket)"},
                 {"folder.tcxs", "a folder"}};
  // A reader that opened the FIFO would be let go, not left waiting.
  ko_test::FifoReaderWatch watch(dir + "/fifo.tcxs");
  for (const auto& c : refused) {
    try {
      TcxsFile::Read(dir + "/" + c.leaf);
      ADD_FAILURE() << c.leaf << " was read";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()),
                std::string("Cannot read session - the source path names ") + c.said + ": \"" + dir + "/" +
                    c.leaf + "\"");
    }
  }
  EXPECT_FALSE(watch.ReaderCame());
}

TEST(XmlReader, DispatchToExactHandlersAndSubtreeListeners) {
  std::vector<std::string> log;
  XmlParser parser;
  parser.register_handler("/A/B", new Recorder(&log, "B"), 1);
  parser.register_handler("/A/B/C/D", new Recorder(&log, "D"), 0);
  parser.parse_xml_text("<A><B><C>t<D>u</D></C></B><BX><C/></BX></A>");
  const std::vector<std::string> expected = {"B <B", "B <C", "B t", "D <D", "B <D", "D u", "B u",
                                             "D >D", "B >D", "B >C", "B >B"};
  EXPECT_EQ(log, expected);
}

TEST(XmlReader, HandlerFailureAbortsWithNestedCause) {
  XmlParser parser;
  parser.register_handler("/A", new Thrower(), 0);
  try {
    parser.parse_xml_text("<A>\n</A>\n");
    FAIL();
  } catch (const xml_parser_aborted& e) {
    const boost::exception_ptr* nested = boost::get_error_info<tag_errinfo_xml_nested_error>(e);
    ASSERT_TRUE(nested && *nested);
    try {
      boost::rethrow_exception(*nested);
    } catch (const std::runtime_error& cause) {
      EXPECT_STREQ(cause.what(), "handler failed");
    }
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_xml_err_code>(e), 35);
  }
  XmlParser malformed;
  try {
    malformed.parse_xml_text("<A>\n<B></A>\n");
    FAIL();
  } catch (const xml_parser_error& e) {
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_xml_line>(e), 2);
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_xml_file_path>(e), ":memory:");
  }
}

TEST(XmlReader, BoolTexts) {
  const struct {
    const char* text;
    bool value;
  } cases[] = {{" yes ", true}, {"OK", true}, {"True", true}, {"1", true}, {"007", true},
               {"okay", false}, {"0", false}, {"", false}, {"-1", false}, {"+1", false},
               {"false", false}, {"no", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_bool_text(c.text), c.value) << '"' << c.text << '"';
  EXPECT_THROW(parse_bool_text("1.5"), boost::bad_lexical_cast);
  EXPECT_THROW(parse_bool_text("1x"), boost::bad_lexical_cast);
  EXPECT_THROW(parse_bool_text("99999999999"), boost::bad_lexical_cast);
}

TEST(XmlReader, ValueHandlersConvertOrThrow) {
  int number = 7;
  double real = 1.0;
  XmlParser parser;
  parser.register_handler("/r/i", new IntValueXmlHanlder(&number), 0);
  parser.register_handler("/r/d", new DoubleValueXmlHanlder(&real), 0);
  EXPECT_EQ(number, 0);
  parser.parse_xml_text("<r><i>-42</i><d>2.5e1</d></r>");
  EXPECT_EQ(number, -42);
  EXPECT_EQ(real, 25.0);
  for (const char* bad : {"<r><i> 4</i></r>", "<r><i>4000000000</i></r>", "<r><d>1e</d></r>"}) {
    int n = 0;
    double d = 0;
    XmlParser p;
    p.register_handler("/r/i", new IntValueXmlHanlder(&n), 0);
    p.register_handler("/r/d", new DoubleValueXmlHanlder(&d), 0);
    EXPECT_THROW(p.parse_xml_text(bad), xml_parser_aborted) << bad;
  }
}

// The writer re-emits what it read: byte for byte when no markup character
// is involved, and as XML whose parsed content equals the original when
// the text held escaped markup characters. Python's own parser is the
// oracle (one run for all cases).
TEST(XmlWriter, OutputReparsesToTheSameContent) {
  const std::string dir = ko_test::ScratchDir();
  struct Case {
    const char* input;
    const char* written;  // nullptr: checked only by re-parsing
  } cases[] = {
      {"<r><W a=\"1\">\n  <c><![CDATA[x < y & z]]></c>\n</W></r>",
       "<W a=\"1\">\n  <c><![CDATA[x < y & z]]></c>\n</W>"},
      {"<r><W/></r>", "<W></W>"},
      {"<r><W a=\"&lt;&amp;&quot;&gt;'\">a &amp; b &lt;c&gt; &quot;q&quot;</W></r>", nullptr},
      {"<r><W>&#x3c;/W&#x3e;&amp;amp;</W></r>", nullptr},
  };
  const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
  for (int k = 0; k < count; ++k) {
    std::string written;
    XmlParser parser;
    parser.register_handler("/r/W", new XmlHanlderWriter(&written), 1);
    parser.parse_xml_text(cases[k].input);
    if (cases[k].written) {
      EXPECT_EQ(written, cases[k].written);
    }
    rack_test::WriteFile(dir + "/in" + std::to_string(k) + ".xml", cases[k].input);
    rack_test::WriteFile(dir + "/out" + std::to_string(k) + ".xml", written);
  }
  const std::string script = dir + "/canon.py";
  rack_test::WriteFile(script,
                       "import sys, xml.etree.ElementTree as ET\n"
                       "def canon(e):\n"
                       "    return (e.tag, sorted(e.attrib.items()), e.text or '',"
                       " [canon(c) + (c.tail or '',) for c in e])\n"
                       "d = sys.argv[1]\n"
                       "for k in range(int(sys.argv[2])):\n"
                       "    original = ET.parse('%s/in%d.xml' % (d, k)).getroot().find('W')\n"
                       "    written = ET.parse('%s/out%d.xml' % (d, k)).getroot()\n"
                       "    print(k, 'same' if canon(original) == canon(written) else 'differ')\n");
  std::string expected;
  for (int k = 0; k < count; ++k) expected += std::to_string(k) + " same\n";
  EXPECT_EQ(RunPython(script, dir + "' '" + std::to_string(count)), expected);
}

// A second registration for a listener's path releases the first handler;
// the released one must never be called again.
TEST(XmlReader, ReplacedListenerIsNotCalled) {
  std::vector<std::string> old_log, new_log;
  XmlParser parser;
  parser.register_handler("/A", new Recorder(&old_log, "old"), 1);
  parser.register_handler("/A", new Recorder(&new_log, "new"), 0);
  parser.parse_xml_text("<A><B/></A>");
  EXPECT_TRUE(old_log.empty());
  EXPECT_EQ(new_log, (std::vector<std::string>{"new <A", "new >A"}));
}
